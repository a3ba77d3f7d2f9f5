/*
 * Holds the globals of the working document and the rules for undo and for the edited flag. An
 * edit first goes through PushUndo, which copies pages, marks, settings and outline onto the undo
 * stack and empties the redo stack. The caller then changes gDoc and calls UpdateEditedFlag, which
 * compares the result with gSavedState. Since the flag is recomputed from content, undoing back to
 * the saved state turns it off again. Sources and thumbnails stay outside the snapshots.
 */
#include "view/Document.h"

#include <d2d1.h>

#include <algorithm>
#include <cstring>

#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"

Document gDoc;
std::vector<EditSnapshot> gUndo;
std::vector<EditSnapshot> gRedo;
EditSnapshot gSavedState;
int32_t gNextPageId = 1;
int32_t gNextMarkId = 1;

namespace {

// Compares the bytes, not the numbers: 0.0f and -0.0f count as different, while a NaN equals an
// identical NaN and so does not make an untouched mark look edited.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameRectBits(const FloatRect& a, const FloatRect& b) {
  return SameBits(a.x0, b.x0) && SameBits(a.y0, b.y0) && SameBits(a.x1, b.x1) && SameBits(a.y1, b.y1);
}

bool SameMark(const MarkupObject& a, const MarkupObject& b) {
  if (a.kind != b.kind || a.id != b.id || a.pageId != b.pageId || a.rotation != b.rotation) return false;
  if (a.text != b.text || !(a.textSize == b.textSize) || a.imagePath != b.imagePath) return false;
  // The equal sizes checked here and for points below keep the index loops further down inside
  // both vectors.
  if (a.rects.size() != b.rects.size() || a.filled != b.filled) return false;
  for (int c = 0; c < 4; ++c) {
    if (!SameBits(a.color[c], b.color[c])) return false;
  }
  if (!(a.strokeWidth == b.strokeWidth) || a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.rects.size(); ++i) {
    if (!SameRectBits(a.rects[i], b.rects[i])) return false;
  }
  for (size_t i = 0; i < a.points.size(); ++i) {
    if (!(a.points[i].first == b.points[i].first) || !(a.points[i].second == b.points[i].second)) return false;
  }
  return true;
}

}  // namespace

void TakeCurrentPageSizes(std::vector<PageItem>& copies) {
  // One index for the whole loop avoids a search through gDoc.pages per copy. A copy whose page is
  // no longer in the list keeps the sizes it has.
  const std::unordered_map<int32_t, size_t> index = PageIndexById();
  for (PageItem& copy : copies) {
    auto at = index.find(copy.id);
    if (at == index.end()) continue;
    const PageItem& now = gDoc.pages[at->second];
    copy.aspect = now.aspect;
    copy.widthPt = now.widthPt;
    copy.heightPt = now.heightPt;
  }
}

EditSnapshot CaptureEditSnapshot() {
  TakeLaterOpenFactsNow();  // a snapshot without them would lose them
  EditSnapshot s;
  s.pages = gDoc.pages;
  s.marks = gDoc.marks;
  s.settings = gDoc.settings;
  s.outline = gDoc.outline;
  return s;
}

void PushSnapshot(std::vector<EditSnapshot>& undo, std::vector<EditSnapshot>& redo, EditSnapshot snapshot) {
  undo.push_back(std::move(snapshot));
  // Drops from the front, where the oldest snapshots lie: with 201 entries one is erased and 200
  // remain.
  if (undo.size() > kMaxUndo) undo.erase(undo.begin(), undo.begin() + (undo.size() - kMaxUndo));
  // The redo states continue from the state before this edit, so they no longer fit once a new
  // edit starts.
  redo.clear();
}

void PushUndo() { PushSnapshot(gUndo, gRedo, CaptureEditSnapshot()); }

bool SamePageLists(const std::vector<PageItem>& a, const std::vector<PageItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Aspect, size in points and thumbTurns are left out, so a page size that is measured later
    // does not mark the document as edited.
    if (a[i].id != b[i].id || a[i].rotation != b[i].rotation || a[i].sourceId != b[i].sourceId ||
        a[i].pageIndex != b[i].pageIndex)
      return false;
  }
  return true;
}

bool SameMarks(const std::vector<MarkupObject>& a, const std::vector<MarkupObject>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameMark(a[i], b[i])) return false;
  }
  return true;
}

bool SameSettings(const SaveSettings& a, const SaveSettings& b) {
  return a.watermarkText == b.watermarkText && a.pageNumbers == b.pageNumbers && a.formValues == b.formValues &&
         a.passwordMode == b.passwordMode && a.newPassword == b.newPassword && a.ocrLayer == b.ocrLayer &&
         a.clearInfo == b.clearInfo && a.title == b.title;
}

bool SameOutline(const OutlineMap& a, const OutlineMap& b) {
  if (a.size() != b.size()) return false;
  // Both maps iterate in ascending source id, so equal outlines line up step by step, and the
  // equal sizes keep ib from running past its end. A source with an empty list still differs from
  // a source without an entry.
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.size() != ib->second.size()) return false;
    for (size_t i = 0; i < ia->second.size(); ++i) {
      const OutlineItem& x = ia->second[i];
      const OutlineItem& y = ib->second[i];
      if (x.title != y.title || x.depth != y.depth || x.page != y.page) return false;
    }
  }
  return true;
}

bool IsEditedAgainst(const std::vector<PageItem>& pages, const std::vector<MarkupObject>& marks,
                     const SaveSettings& settings, const OutlineMap& outline, const EditSnapshot& baseline) {
  if (pages.empty()) return false;
  return !(SameMarks(marks, baseline.marks) && SamePageLists(pages, baseline.pages) &&
           SameSettings(settings, baseline.settings) && SameOutline(outline, baseline.outline));
}

void UpdateEditedFlag() {
  ClearTextSelection();
  gDoc.edited = IsEditedAgainst(gDoc.pages, gDoc.marks, gDoc.settings, gDoc.outline, gSavedState);
  UpdateWindowTitle();
}

int FindPageIndex(int32_t pageId) {
  for (size_t i = 0; i < gDoc.pages.size(); ++i) {
    if (gDoc.pages[i].id == pageId) return static_cast<int>(i);
  }
  return -1;
}

std::unordered_map<int32_t, size_t> PageIndexById() {
  std::unordered_map<int32_t, size_t> index;
  index.reserve(gDoc.pages.size());
  for (size_t i = 0; i < gDoc.pages.size(); ++i) index.emplace(gDoc.pages[i].id, i);  // the first, as FindPageIndex
  return index;
}

MarkupObject* FindMark(int32_t id) {
  // The pointer leads into gDoc.marks, so it must not be kept across an insertion or removal
  // there.
  for (MarkupObject& m : gDoc.marks) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

std::vector<PageItem> GetSelectedPages() {
  std::vector<PageItem> out;
  for (const PageItem& p : gDoc.pages) {
    if (gSelection.count(p.id)) out.push_back(p);
  }
  return out;
}

std::wstring MakeFormFieldKey(int32_t sourceId, const std::wstring& fieldName) {
  return std::to_wstring(sourceId) + L"|" + fieldName;
}

void SetThumbnail(int32_t pageId, ID2D1Bitmap* bitmap, double arrivalMs, int32_t sourceId) {
  // Creates an empty entry when the page has no thumbnail yet; its null bitmap then skips the
  // release.
  ThumbEntry& e = gDoc.thumbs[pageId];
  // Setting the same bitmap again must not release it, or the entry would keep a pointer without a
  // reference.
  if (e.bitmap && e.bitmap != bitmap) e.bitmap->Release();
  e.bitmap = bitmap;
  e.arrivalMs = arrivalMs;
  e.sourceId = sourceId;
}

void DropThumbnail(int32_t pageId) {
  auto it = gDoc.thumbs.find(pageId);
  if (it == gDoc.thumbs.end()) return;
  if (it->second.bitmap) it->second.bitmap->Release();
  gDoc.thumbs.erase(it);
}

void ClearThumbnails() {
  // ThumbEntry has no destructor that releases, so the references must be given back before the
  // map is cleared.
  for (auto& [id, e] : gDoc.thumbs) {
    if (e.bitmap) e.bitmap->Release();
  }
  gDoc.thumbs.clear();
}
