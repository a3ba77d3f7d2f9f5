/*
 * Works out new page lists, selections, bookmarks and marks from the records passed in, and reads
 * or writes nothing of the window. The commands and the job results own the rest: they push the
 * undo step, store the outcome in gDoc and refresh the view. Pages are matched by id and never by
 * position, so a selection or a job's id list may name pages the list no longer has. Sources are
 * matched by id too, and an origin is a pair of source id and page index.
 */
#include "commands/PageEditRules.h"

#include <algorithm>
#include <map>
#include <utility>

void RotateSelectedPages(std::vector<PageItem>& pages, const std::set<int32_t>& selection, int quarterTurns) {
  // Masking with 3 also wraps turns to the left: rotation 0 with -1 gives -1 & 3 = 3, and 3 with 1
  // gives 0.
  for (PageItem& p : pages)
    if (selection.count(p.id)) p.rotation = (p.rotation + quarterTurns) & 3;
}

DeleteOutcome DeleteSelectedPages(std::vector<PageItem>& pages, const std::set<int32_t>& selection) {
  DeleteOutcome out;
  // Decided before anything is changed, so a refusal leaves the list as it was. An empty list is
  // not refused; it falls through to the return with removed 0.
  bool all = !pages.empty() && std::all_of(pages.begin(), pages.end(),
                                           [&](const PageItem& p) { return selection.count(p.id) != 0; });
  if (all) {
    out.refused = true;
    return out;
  }
  std::vector<PageItem> kept;
  int first = -1;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (selection.count(pages[i].id)) {
      if (first < 0) first = static_cast<int>(i);
      ++out.removed;
    } else {
      kept.push_back(pages[i]);
    }
  }
  if (out.removed == 0) return out;
  pages = std::move(kept);
  // Of five pages, removing indexes 1 and 3 gives first = 1, where old page 2 now stands. Removing
  // 3 and 4 gives min(3, 2) = 2, the new last page. The refusal above guarantees that at least one
  // page is left here.
  out.selectIndex = std::min(first, static_cast<int>(pages.size()) - 1);
  return out;
}

void BlankPageSizeAfter(const PageItem& anchor, float& widthPt, float& heightPt) {
  // The quarter turn goes into the size, since InsertBlankPage copies no rotation: an anchor of
  // 595 x 842 with rotation 1 gives a blank page of 842 x 595.
  bool odd = (anchor.rotation & 1) != 0;
  widthPt = odd ? anchor.heightPt : anchor.widthPt;
  heightPt = odd ? anchor.widthPt : anchor.heightPt;
}

std::vector<int32_t> PagesWithNewOrigin(const std::vector<PageItem>& before, const std::vector<PageItem>& after) {
  std::map<int32_t, std::pair<int32_t, int32_t>> origin;
  for (const PageItem& p : before) origin[p.id] = {p.sourceId, p.pageIndex};
  std::vector<int32_t> changed;
  for (const PageItem& p : after) {
    auto it = origin.find(p.id);
    // Pages missing from `before` are not reported, and a change of rotation or place in the list
    // does not count. Undoing a crop does, because the page returns from the cropped copy to its
    // earlier source under the same id.
    if (it != origin.end() && it->second != std::make_pair(p.sourceId, p.pageIndex)) changed.push_back(p.id);
  }
  return changed;
}

void KeepSelectionOnPages(std::set<int32_t>& selection, const std::vector<PageItem>& pages) {
  if (selection.empty()) return;
  std::vector<int32_t> ids;
  ids.reserve(pages.size());
  for (const PageItem& p : pages) ids.push_back(p.id);
  std::sort(ids.begin(), ids.end());
  for (auto it = selection.begin(); it != selection.end();)
    it = std::binary_search(ids.begin(), ids.end(), *it) ? std::next(it) : selection.erase(it);
}

int32_t OriginSourceId(const PageItem& page, const std::vector<Source>& sources) {
  const Source* s = FindSourceIn(sources, page.sourceId);
  if (!s) return 0;
  // One step up is enough to answer; the parent's own parentId is not followed.
  if (s->parentId == 0) return s->id;
  const Source* parent = FindSourceIn(sources, s->parentId);
  return parent ? parent->id : 0;
}

int32_t CommonOriginId(const std::vector<PageItem>& pages, const std::vector<Source>& sources) {
  int32_t common = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    int32_t origin = OriginSourceId(pages[i], sources);
    // 0 doubles as "not found", so it ends the search at once instead of matching another page's
    // 0. The i > 0 test lets the first page set the value the others are compared with.
    if (origin == 0 || (i > 0 && origin != common)) return 0;
    common = origin;
  }
  return common;
}

std::vector<PageItem> PlaceSheets(const std::vector<PageItem>& pages, const std::set<int32_t>& laidOut,
                                  const std::vector<PageItem>& sheets) {
  std::vector<PageItem> kept;
  size_t at = 0;
  bool seenLaidOut = false;
  for (const PageItem& p : pages) {
    if (laidOut.count(p.id)) {
      seenLaidOut = true;
      continue;
    }
    kept.push_back(p);
    // Stops moving at the first laid-out page, so it counts the kept pages before it. With A B C D
    // and B, D laid out, at stays 1 and the result is A, sheets, C. If no page was laid out, the
    // sheets go to the end.
    if (!seenLaidOut) at = kept.size();
  }
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), sheets.begin(), sheets.end());
  return kept;
}

std::vector<std::vector<std::pair<int32_t, int32_t>>> FollowPagesOntoSheets(
    const std::vector<std::vector<std::pair<int32_t, int32_t>>>& laidOut, int perSheet,
    const std::set<std::pair<int32_t, int32_t>>& kept, std::map<int32_t, std::vector<OutlineItem>>& outline) {
  using Origin = std::pair<int32_t, int32_t>;
  const size_t n = static_cast<size_t>(std::max(perSheet, 1));
  auto ofSource = [](const std::vector<Origin>& origins, int32_t sourceId) {
    return std::find_if(origins.begin(), origins.end(), [&](const Origin& o) { return o.first == sourceId; });
  };
  // Rounds up so that a partly filled last sheet counts: 5 pages at 2 per sheet give (5 + 1) / 2 =
  // 3.
  std::vector<std::vector<Origin>> sheets((laidOut.size() + n - 1) / n);
  std::set<Origin> ownSheet;
  for (size_t i = 0; i < laidOut.size(); ++i)
    for (const Origin& page : laidOut[i]) {
      std::vector<Origin>& sheet = sheets[i / n];
      if (ofSource(sheet, page.first) != sheet.end()) continue;
      sheet.push_back(page);
      ownSheet.insert(page);
    }
  // Needs a second pass, because ownSheet must be complete before a page can be judged. With pages
  // 0 to 3 of one source at 2 per sheet, the sheets take pages 0 and 2, so 1 moves to 0 and 3 to
  // 2. The lookup cannot miss: the first pass gave each sheet an origin for every source on it.
  // For an origin laid out twice, emplace keeps the first target.
  std::map<Origin, int32_t> moved;  // origin -> page index of its sheet's origin of the same source
  for (size_t i = 0; i < laidOut.size(); ++i)
    for (const Origin& page : laidOut[i])
      if (!ownSheet.count(page) && !kept.count(page)) moved.emplace(page, ofSource(sheets[i / n], page.first)->second);
  if (moved.empty()) return sheets;
  for (auto& [sourceId, items] : outline)
    for (OutlineItem& item : items) {
      // Only the page number is rewritten. The bookmark can stay under its source id because the
      // target belongs to the same source.
      auto to = moved.find({sourceId, item.page});
      if (to != moved.end()) item.page = to->second;
    }
  return sheets;
}

void ReexpressMarkInCrop(MarkupObject& mark, const FloatRect& box) {
  // The lower limit keeps an empty or inverted box from causing a division by zero or a mirrored
  // mark.
  const float w = std::max(box.x1 - box.x0, 0.0001f);
  const float h = std::max(box.y1 - box.y0, 0.0001f);
  for (FloatRect& r : mark.rects) {
    // In a box from 0.2 to 0.7, x = 0.3 becomes 0.1 / 0.5 = 0.2, while x = 0.1 becomes -0.2 and
    // stays outside the page.
    r.x0 = (r.x0 - box.x0) / w;
    r.x1 = (r.x1 - box.x0) / w;
    r.y0 = (r.y0 - box.y0) / h;
    r.y1 = (r.y1 - box.y0) / h;
  }
  for (auto& [x, y] : mark.points) {
    x = (x - box.x0) / w;
    y = (y - box.y0) / h;
  }
  mark.strokeWidth /= h;
  mark.textSize /= h;
}

std::set<int32_t> BlankPagesToRemove(const std::vector<int32_t>& found, const std::vector<PageItem>& pages) {
  std::set<int32_t> ids(found.begin(), found.end());
  // Keeps a document from losing its last page. A document of a single blank page ends with an
  // empty set, which ApplyBlankScan reports as nothing found.
  if (!pages.empty() && ids.size() >= pages.size()) ids.erase(pages.front().id);
  return ids;
}
