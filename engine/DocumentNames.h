// Names and sources of the window's working document (UI thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// The base name of the document: the stem of its path, else the display name of the source of
// its first page, else empty.
std::wstring GetCurrentBaseName();

// The source of the document with that id, or null (FindSourceIn over the document's sources).
const Source* FindSource(int32_t id);

// The decision of GetCurrentBaseName over plain values.
std::wstring ChooseBaseName(const std::wstring& documentPath, const std::vector<Source>& sources,
                            bool hasPages, int32_t firstPageSourceId);
