/*
 * Works out, from its arguments and without touching the open document, how a set of pages is
 * numbered and labelled, whether a path is a PDF or an open source, and what a save should do.
 * Pages are matched by id, not by their place in the job.
 */
#include "commands/SaveRules.h"

#include <windows.h>

#include <algorithm>
#include <unordered_map>

#include "engine/FileHelpers.h"

std::wstring FolderOfPath(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool HasPdfExtension(const std::wstring& path) {
  // A bare ".pdf" has no name in front of the extension and does not count.
  if (path.size() <= 4) return false;
  return CompareStringOrdinal(path.c_str() + path.size() - 4, 4, L".pdf", 4, TRUE) == CSTR_EQUAL;
}

std::wstring FormatPageRangeLabelOf(const std::vector<PageItem>& document,
                                    const std::vector<PageItem>& pages) {
  std::vector<int> numbers;
  for (const PageItem& page : pages) {
    int number = 0;
    for (size_t i = 0; i < document.size(); ++i)
      if (document[i].id == page.id) {
        number = static_cast<int>(i) + 1;
        break;
      }
    numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  if (numbers.size() == 1) return L"（第 " + std::to_wstring(numbers[0]) + L" 页）";
  // Sorted, distinct numbers form a run when their span equals their count: 2, 3, 4 gives 4 - 2 +
  // 1 = 3, while 2, 5 spans 4 and gets the count label.
  if (!numbers.empty() && numbers.back() - numbers.front() + 1 == static_cast<int>(numbers.size()))
    return L"（第 " + std::to_wstring(numbers.front()) + L"-" + std::to_wstring(numbers.back()) +
           L" 页）";
  return L"（" + std::to_wstring(numbers.size()) + L" 页）";
}

std::vector<int32_t> NumberJobPages(const std::vector<PageItem>& document,
                                    const std::vector<PageItem>& pages) {
  std::unordered_map<int32_t, int32_t> numberOf;  // a page listed twice keeps its last place
  numberOf.reserve(document.size());
  // Ids 7, 9, 7 leave 7 with the number 3, since the later place overwrites the earlier.
  for (size_t i = 0; i < document.size(); ++i) numberOf[document[i].id] = static_cast<int32_t>(i) + 1;
  std::vector<int32_t> numbers;
  numbers.reserve(pages.size());
  for (const PageItem& page : pages) {
    auto found = numberOf.find(page.id);
    numbers.push_back(found != numberOf.end() ? found->second : 0);
  }
  return numbers;
}

bool IsSourcePath(const std::vector<Source>& sources, const std::wstring& path) {
  for (const Source& s : sources)
    if (SamePathIgnoringCase(s.path, path)) return true;
  return false;
}

SaveAction DecideSave(bool busy, bool hasPages, const std::wstring& path, bool edited) {
  if (busy || !hasPages) return SaveAction::Nothing;
  // Tested before the edited flag, so an unchanged document without a PDF path still asks for a
  // name.
  if (path.empty() || !HasPdfExtension(path)) return SaveAction::SaveAs;
  if (!edited) return SaveAction::NothingToSave;
  return SaveAction::Save;
}
