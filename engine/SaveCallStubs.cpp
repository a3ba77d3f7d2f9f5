// Least bodies of the worker calls that the save pipeline makes and that are not built yet. Each
// is removed from here when its real body is built.
#include "engine/OcrSourcePage.h"

bool OcrSourcePageSync(const Source&, int32_t, std::vector<OcrLineOut>& lines) {
  lines.clear();
  return false;
}
