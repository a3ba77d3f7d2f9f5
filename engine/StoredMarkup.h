// A markup item read back from a PDF that this program saved.
#pragma once

#include <cstdint>

#include "engine/MarkupObject.h"

struct StoredMarkup {
  int32_t pageIndex = 0;  // zero-based page of the source
  MarkupObject markup;    // id and pageId stay 0; the view assigns them
};
