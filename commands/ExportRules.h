// The page choices of the export and print commands, as plain functions.
#pragma once

#include <windows.h>
#include <objbase.h>  // before commdlg.h: the print dialog's structures need the COM macros
#include <commdlg.h>

#include <cstdint>
#include <vector>

#include "view/DocumentRecords.h"

// Word, Excel and image extraction: the selected pages when two or more are selected, else all.
std::vector<PageItem> PagesForOfficeExport(const std::vector<PageItem>& all, const std::vector<PageItem>& selected);

// The pages the print dialog's answer names. flags: the dialog's PD_SELECTION, PD_CURRENTPAGE or
// PD_PAGENUMS; ranges 1-based and inclusive, cut at the page count, a reversed range skipped,
// overlapping ranges printed as often as named. Empty when nothing is to be printed.
std::vector<PageItem> PagesToPrint(DWORD flags, const std::vector<PRINTPAGERANGE>& ranges,
                                   const std::vector<PageItem>& pages, const std::vector<PageItem>& selected,
                                   int currentPage);

// The dialog's copy count for the print job: 1..99.
int32_t ClampCopies(DWORD copies);

// Whether the print dialog offers the selection: some but not all pages selected.
bool OfferPrintSelection(size_t selectedCount, size_t pageCount);
