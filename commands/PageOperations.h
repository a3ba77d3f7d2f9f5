// Background page operations (crop, page layout, blank-page removal) as the view reaches them.
#pragma once

#include "engine/EngineRecords.h"

// Applies the result of a page operation (its operation id is not 0) to the document with an
// undo step and a toast, clears gBusy and drains the deferred results. The caller keeps and
// frees the result.
void ApplyPageJobResult(const LoadResult& result);
