// Looking up the markup that lies on a page of a job (its source: FindSourceIn).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"

// Whether any markup lies on the page.
bool PageHasMarks(const std::vector<MarkupObject>& marks, int32_t pageId);

// Whether a redaction box lies on the page.
bool PageHasRedaction(const std::vector<MarkupObject>& marks, int32_t pageId);
