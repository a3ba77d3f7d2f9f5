// Looking up what belongs to a page of a job: its source and the markup on it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"

// The source with that id among the job's sources; null when there is none.
const Source* FindJobSource(const std::vector<Source>& sources, int32_t sourceId);

// Whether any markup lies on the page.
bool PageHasMarks(const std::vector<MarkupObject>& marks, int32_t pageId);

// Whether a redaction box lies on the page.
bool PageHasRedaction(const std::vector<MarkupObject>& marks, int32_t pageId);
