// Placeholders until the PDFium worker lands: no thread runs, so there is nothing to stop or
// clear.
#include "engine/Worker.h"

void StartWorker() {}
void StopWorker() {}
void ClearRenderRequests() {}
