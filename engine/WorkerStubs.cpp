// Placeholders until the worker thread itself lands: no thread runs, so there is nothing to stop.
#include "engine/Worker.h"

void StartWorker() {}
void StopWorker() {}
