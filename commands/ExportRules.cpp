/*
 * Works out which pages an export or a print job receives, from the selection and the print
 * dialog's flags. The functions return copies of the page records and leave the document alone;
 * the print command calls them before and after its dialog.
 */
#include "commands/ExportRules.h"

#include <algorithm>

std::vector<PageItem> PagesForOfficeExport(const std::vector<PageItem>& all, const std::vector<PageItem>& selected) {
  return selected.size() >= 2 ? selected : all;
}

std::vector<PageItem> PagesToPrint(DWORD flags, const std::vector<PRINTPAGERANGE>& ranges,
                                   const std::vector<PageItem>& pages, const std::vector<PageItem>& selected,
                                   int currentPage) {
  if (pages.empty()) return {};
  // With none of the three flags set, the whole document is printed.
  if (flags & PD_SELECTION) return selected;
  if (flags & PD_CURRENTPAGE) {
    int index = std::clamp(currentPage, 0, static_cast<int>(pages.size()) - 1);
    return {pages[static_cast<size_t>(index)]};
  }
  if (flags & PD_PAGENUMS) {
    std::vector<PageItem> chosen;
    for (const PRINTPAGERANGE& range : ranges) {
      if (range.nFromPage > range.nToPage) continue;
      // For 5 pages, the range 4 to 9 gives pages 4 and 5, and 0 to 2 starts at 1. The lower bound
      // of 1 also keeps page - 1 from wrapping around.
      for (DWORD page = std::max<DWORD>(range.nFromPage, 1); page <= range.nToPage && page <= pages.size(); ++page)
        chosen.push_back(pages[page - 1]);
    }
    return chosen;
  }
  return pages;
}

int32_t ClampCopies(DWORD copies) { return static_cast<int32_t>(std::clamp<DWORD>(copies, 1, 99)); }

bool OfferPrintSelection(size_t selectedCount, size_t pageCount) {
  return selectedCount >= 1 && selectedCount < pageCount;
}
