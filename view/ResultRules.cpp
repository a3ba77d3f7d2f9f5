/*
 * Turns what the worker reports about opened, saved and later measured sources into page lists,
 * marks and outlines. The functions keep no state of their own: the caller passes in the lists and
 * the id counters, which are advanced by reference so that ids do not repeat from call to call.
 * For a fresh open, MakePagesFromResult builds the pages, and the SetLater functions and
 * MakeLaterMarks fill in what arrives afterwards, finding pages by source id and page index. For a
 * reload after a save, ChooseReloadBranch picks the way, and RepointPages and
 * MarksOfReopenedSource then match by position in the list instead.
 */
#include "view/ResultRules.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace {

// The result's per-source lists may be shorter than its source list, so a missing entry comes back
// as null and the caller falls back. The pointer leads into v and holds only while v is unchanged.
template <typename T>
const T* At(const std::vector<T>& v, size_t i) {
  return i < v.size() ? &v[i] : nullptr;
}

// A page's size as the worker measured it: a page PDFium could not measure takes A4, and a
// missing aspect the size's.
void SetPageSize(PageItem& p, const std::pair<float, float>* size, const float* aspect) {
  if (size && size->first > 0 && size->second > 0) {
    p.widthPt = size->first;
    p.heightPt = size->second;
  } else {
    p.widthPt = 595;
    p.heightPt = 842;
  }
  // Comes after the size is set, since the fallback divides the two sides, which are positive by
  // now: an A4 page gets 595 / 842, about 0.71.
  p.aspect = (aspect && *aspect > 0) ? *aspect : p.widthPt / p.heightPt;
}

}  // namespace

LoadRoute RouteLoadResult(const LoadResult& result, bool busy) {
  if (result.opId != 0) return LoadRoute::PageOperation;
  if (result.reloadAfterSave) return LoadRoute::Reload;
  if (busy) return LoadRoute::Defer;
  return LoadRoute::Open;
}

AdoptedPages MakePagesFromResult(const LoadResult& result, int32_t& nextPageId, int32_t& nextMarkId) {
  AdoptedPages out;
  for (size_t s = 0; s < result.sources.size(); ++s) {
    const Source& src = result.sources[s];
    const auto* aspects = At(result.aspects, s);
    const auto* sizes = At(result.sizes, s);
    // Stored marks count pages within their own source, so the start of this source's pages is
    // kept as an offset. After a first source of 3 pages, a mark on page index 1 of the second
    // belongs to out.pages[3 + 1].
    size_t first = out.pages.size();
    for (int32_t j = 0; j < src.pageCount; ++j) {
      PageItem p;
      p.id = nextPageId++;
      p.sourceId = src.id;
      p.pageIndex = j;
      SetPageSize(p, sizes ? At(*sizes, j) : nullptr, aspects ? At(*aspects, j) : nullptr);
      out.pages.push_back(p);
    }
    if (const auto* stored = At(result.marks, s)) {
      for (const StoredMarkup& sm : *stored) {
        // Also guards the index into out.pages below; a dropped mark uses up no id.
        if (sm.pageIndex < 0 || sm.pageIndex >= src.pageCount) continue;
        MarkupObject m = sm.markup;
        m.id = nextMarkId++;
        m.pageId = out.pages[first + sm.pageIndex].id;
        out.marks.push_back(std::move(m));
      }
    }
  }
  return out;
}

void SetLaterPageSizes(std::vector<PageItem>& pages, int32_t sourceId, const std::vector<float>& aspects,
                       const std::vector<std::pair<float, float>>& sizes) {
  // The shorter list sets the limit, so both lists can be indexed for each page that passes the
  // check below.
  const size_t n = std::min(aspects.size(), sizes.size());
  for (PageItem& p : pages) {
    if (p.sourceId != sourceId || p.pageIndex < 0 || static_cast<size_t>(p.pageIndex) >= n) continue;
    SetPageSize(p, &sizes[static_cast<size_t>(p.pageIndex)], &aspects[static_cast<size_t>(p.pageIndex)]);
  }
}

void SetLaterOutline(OutlineMap& outline, int32_t sourceId, const std::vector<OutlineItem>& items) {
  auto entry = outline.find(sourceId);
  // An empty entry means "not filled yet". Once it holds items, a second call changes nothing.
  if (entry != outline.end() && entry->second.empty()) entry->second = items;
}

int ClampInsertPosition(int insertAt, int pageCount) {
  if (insertAt < 0) return pageCount;
  return std::min(insertAt, pageCount);
}

std::wstring AddedPagesToast(int count) {
  return L"已加入 " + std::to_wstring(count) + L" 页 · Ctrl+Z 撤销";
}

std::wstring PasswordDialogTitle(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // Searched in the name, not the path, so a dot in a folder name cuts nothing. Only the last
  // extension goes: "a.v2.pdf" becomes "a.v2".
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return L"「" + name + L"」设了密码";
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  size_t length = folder.size();
  while (length > 0 && separator(folder[length - 1])) --length;  // "C:\temp\" is "C:\temp"
  // The folder must be a whole leading part of the path: the next character starts a component.
  if (length == 0 || path.size() <= length + 1 || !separator(path[length])) return false;
  // With the folder "C:\temp\", length is 7: "C:\temp\a.pdf" has a separator at index 7 and gets
  // here, while "C:\temporary\a.pdf" has an "o" there and was turned away above. The lengths are
  // passed because neither string ends where the comparison does.
  return CompareStringOrdinal(path.c_str(), static_cast<int>(length), folder.c_str(), static_cast<int>(length),
                              TRUE) == CSTR_EQUAL;
}

bool ClosesAfterFailedOpen(bool startedForFiles, bool scripted, bool windowEmpty, bool passwordsAsked) {
  return startedForFiles && !scripted && windowEmpty && !passwordsAsked;
}

ReloadBranch ChooseReloadBranch(const LoadResult& result, const EditSnapshot& current, const EditSnapshot& savedState,
                                bool saveReplacedSource) {
  bool sourceFits = result.sources.size() == 1 &&
                    result.sources[0].pageCount == static_cast<int32_t>(current.pages.size());
  bool pagesKept = SamePageLists(current.pages, savedState.pages);
  bool restKept = SameMarks(current.marks, savedState.marks) && SameSettings(current.settings, savedState.settings) &&
                  SameOutline(current.outline, savedState.outline);
  if (sourceFits && pagesKept && restKept) return ReloadBranch::InPlace;
  // Reached when the pages differ, something else differs, or the source does not fit. Unchanged
  // pages with changed marks, settings or outline keep their sources even after an overwrite. If
  // nothing was edited but the file came back with 4 pages for a list of 5, an overwritten source
  // leads to ClearAndReopen, any other save to KeepSources.
  if (saveReplacedSource && !(pagesKept && !restKept)) return ReloadBranch::ClearAndReopen;
  return ReloadBranch::KeepSources;
}

void RepointPages(std::vector<PageItem>& pages, const LoadResult& result, const std::vector<bool>& hasThumb,
                  std::vector<int32_t>& forgetAspect) {
  forgetAspect.clear();
  if (result.sources.empty()) return;
  const int32_t newId = result.sources[0].id;
  const auto* aspects = At(result.aspects, 0);
  const auto* sizes = At(result.sizes, 0);
  const bool laterPagesFollow =
      std::find(result.pagesFollow.begin(), result.pagesFollow.end(), newId) != result.pagesFollow.end();
  for (size_t i = 0; i < pages.size(); ++i) {
    PageItem& p = pages[i];
    // While later pages are still to come, only entry 0 of the result's lists is used.
    const bool measured = i == 0 || !laterPagesFollow;
    // Rotation counts quarter turns, so an odd value means the page lies on its side and its width
    // and height trade places.
    const bool turned = (p.rotation & 1) != 0;
    bool thumb = i < hasThumb.size() && hasThumb[i];
    if (thumb) {
      // The cached picture was made before the rotation went into the file, so the turn moves over
      // to it. Turns wrap at four: 1 already there plus a rotation of 3 gives 0.
      p.thumbTurns = (p.thumbTurns + p.rotation) & 3;
    } else {
      p.thumbTurns = 0;
      const float* aspect = aspects && measured ? At(*aspects, i) : nullptr;
      if (aspect && *aspect > 0)
        p.aspect = *aspect;
      else if (!measured && turned && p.aspect > 0)
        p.aspect = 1 / p.aspect;
      forgetAspect.push_back(p.id);
    }
    // Unlike the aspect, the size is also updated for pages that keep a thumbnail.
    const auto* size = sizes && measured ? At(*sizes, i) : nullptr;
    if (size && size->first > 0 && size->second > 0) {
      p.widthPt = size->first;
      p.heightPt = size->second;
    } else if (!measured && turned) {
      std::swap(p.widthPt, p.heightPt);
    }
    // Cleared only here, as the steps above still need the old rotation. The page id stays as it
    // was, so whatever is keyed by it still finds the page.
    p.rotation = 0;
    p.sourceId = newId;
    p.pageIndex = static_cast<int32_t>(i);
  }
}

bool ThumbnailWanted(const PageItem& page, const std::map<int32_t, ThumbEntry>& thumbs) {
  auto found = thumbs.find(page.id);
  // RepointPages keeps the page id but changes sourceId, so a thumbnail from before the reload is
  // found here and still counts as wanted.
  return found == thumbs.end() || found->second.sourceId != page.sourceId;
}

std::vector<MarkupObject> MarksOfReopenedSource(const LoadResult& result, const std::vector<PageItem>& pages,
                                                int32_t& nextMarkId) {
  std::vector<MarkupObject> marks;
  const auto* stored = At(result.marks, 0);
  if (!stored) return marks;
  for (const StoredMarkup& sm : *stored) {
    // Position in the list stands for the page index here, so the list must be in the order of the
    // reopened file.
    if (sm.pageIndex < 0 || static_cast<size_t>(sm.pageIndex) >= pages.size()) continue;
    MarkupObject m = sm.markup;
    m.id = nextMarkId++;
    m.pageId = pages[sm.pageIndex].id;
    marks.push_back(std::move(m));
  }
  return marks;
}

std::vector<MarkupObject> MakeLaterMarks(const std::vector<StoredMarkup>& stored, int32_t sourceId,
                                         const std::vector<PageItem>& pages, int32_t& nextMarkId) {
  std::vector<MarkupObject> marks;
  for (const StoredMarkup& sm : stored) {
    for (const PageItem& p : pages) {
      // Every page item showing the stored page takes a copy: a page that is in the list twice
      // gets two marks, each with its own id.
      if (p.sourceId != sourceId || p.pageIndex != sm.pageIndex) continue;
      MarkupObject m = sm.markup;
      m.id = nextMarkId++;
      m.pageId = p.id;
      marks.push_back(std::move(m));
    }
  }
  return marks;
}

void InsertMarksInPageOrder(std::vector<MarkupObject>& list, const std::vector<PageItem>& pages,
                            const std::vector<MarkupObject>& marks) {
  std::map<int32_t, size_t> position;
  for (size_t i = 0; i < pages.size(); ++i) position[pages[i].id] = i;
  for (const MarkupObject& m : marks) {
    auto page = position.find(m.pageId);
    if (page == position.end()) continue;
    size_t at = 0;
    // Walks back from the end to the last mark on the same or an earlier page; a mark whose page
    // is not in the list also stops the walk. With marks on positions 0, 2 and 5, a new one for
    // position 2 goes in at index 2. If all are on later pages, it goes to the front.
    for (size_t i = list.size(); i-- > 0;) {
      auto other = position.find(list[i].pageId);
      if (other == position.end() || other->second <= page->second) {
        at = i + 1;
        break;
      }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), m);
  }
}

BitmapVerdict JudgeBitmap(bool nightBitmap, bool nightNow, int pageIndex, int32_t pageSourceId,
                          int32_t bitmapSourceId) {
  // The mode is checked first, so a bitmap that is both in the wrong mode and stale is reported as
  // WrongMode.
  if (nightBitmap != nightNow) return BitmapVerdict::WrongMode;
  if (pageIndex < 0 || pageSourceId != bitmapSourceId) return BitmapVerdict::Stale;
  return BitmapVerdict::Accept;
}

bool UndoStackHoldsPage(const std::vector<EditSnapshot>& undo, int32_t pageId, int32_t sourceId) {
  for (const EditSnapshot& s : undo) {
    for (const PageItem& p : s.pages) {
      // The id alone is not enough, because RepointPages can give a page a new source under the
      // same id.
      if (p.id == pageId && p.sourceId == sourceId) return true;
    }
  }
  return false;
}

// On equal size the newer render wins.
bool ReplacesCachedRender(int32_t newSide, int32_t cachedSide) { return newSide >= cachedSide; }
