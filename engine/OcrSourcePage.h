// Recognising the text of one page of a source on the worker, for the OCR text layer of a save
// (blocking call).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/TextRecognition.h"

// True when the page has no text of its own, was recognised, and at least one line came back.
bool OcrSourcePageSync(const Source& source, int32_t pageIndex, std::vector<OcrLineOut>& lines);
