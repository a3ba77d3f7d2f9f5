// The least body of reading the program's own markup back until it is built: nothing is found,
// and such annotations stay in the document as PDFium draws them.
#include "engine/StoredMarkupReader.h"

void ImportStoredMarkups(WorkerDoc&, int32_t, std::vector<StoredMarkup>&) {}
