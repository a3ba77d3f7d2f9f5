// The decisions of the save commands and of starting a job, over plain records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "view/DocumentRecords.h"

// The characters before the last "\" or "/"; empty when the path has neither.
std::wstring FolderOfPath(const std::wstring& path);

// Whether the path's last four characters are ".pdf" in any case (a path of four characters or
// fewer is not a PDF path).
bool HasPdfExtension(const std::wstring& path);

// The label of a set of pages in default file names, by their 1-based positions in the document:
// "（第 5 页）", "（第 2-4 页）" for a consecutive run, "（2 页）" otherwise.
std::wstring FormatPageRangeLabelOf(const std::vector<PageItem>& document,
                                    const std::vector<PageItem>& pages);

// Per job page: the 1-based position in the document of the page with the same id (the last one
// when several match), 0 when it is not in the document.
std::vector<int32_t> NumberJobPages(const std::vector<PageItem>& document,
                                    const std::vector<PageItem>& pages);

// Whether a source's path equals the given one, by an ordinal comparison that ignores case.
bool IsSourcePath(const std::vector<Source>& sources, const std::wstring& path);

// What the save command does with the document as it is.
enum class SaveAction { Nothing, SaveAs, NothingToSave, Save };
SaveAction DecideSave(bool busy, bool hasPages, const std::wstring& path, bool edited);
