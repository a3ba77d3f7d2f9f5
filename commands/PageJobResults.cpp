// Applying the result of a background page operation to the document: blank pages removed, pages
// replaced by the laid-out sheets, or pages pointed at their cropped copy, each as one undo step;
// failures reported. The busy flag is cleared here, and the open results held back while the
// operation ran are let through afterwards.
#include <d2d1.h>

#include "commands/PageEditRules.h"
#include "commands/PageOperations.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/PageCaches.h"
#include "view/TextSelection.h"
#include "view/ViewState.h"
#include "view/WorkerResults.h"

namespace {

void ApplyBlankScan(const LoadResult& result) {
  gToast.visible = false;
  std::set<int32_t> remove = BlankPagesToRemove(result.pageIds, gDoc.pages);
  // Returns ahead of PushUndo, so a scan without a find leaves no undo step behind.
  if (remove.empty()) {
    ShowBusyToast(L"没有找到空白页", false);
    return;
  }
  PushUndo();
  std::vector<PageItem> kept;
  for (const PageItem& p : gDoc.pages)
    if (!remove.count(p.id)) kept.push_back(p);
  gDoc.pages = std::move(kept);
  // Only the removed ids leave the selection; other selected pages stay selected.
  for (int32_t id : remove) gSelection.erase(id);
  UpdateEditedFlag();
  ShowBusyToast(L"已删除 " + std::to_wstring(remove.size()) + L" 张空白页 · Ctrl+Z 撤销", false);
}

// Needs at least one source in the result, which ApplyPageJobResult checks first. The parent id is
// what OriginSourceId follows from the new file back to the one it was made from.
Source NewSource(const LoadResult& result, const CropOp& op) {
  Source s = result.sources.front();
  s.parentId = op.originSourceId;
  return s;
}

// The pages of the first files a page shows.
std::vector<std::pair<int32_t, int32_t>> OriginsOf(const PageItem& page) {
  return PageOrigins(gDoc.sources, page.sourceId, page.pageIndex);
}

// The sheets' origins, so that bookmarks follow their pages onto the sheets; bookmarks of the
// other pages of a sheet are moved to the sheet's origin of the same file. Nothing is recorded
// when the sheets do not match the pages sent (a page left out of the layout).
void RecordSheetOrigins(Source& source, const CropOp& op) {
  // The numeric value of the mode is the number of pages per sheet, so the enum values of the
  // layout modes cannot be renumbered freely.
  const int perSheet = static_cast<int>(op.opMode);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> laidOut;
  for (int32_t id : op.pageIds) {
    int i = FindPageIndex(id);
    if (i < 0) return;
    laidOut.push_back(OriginsOf(gDoc.pages[static_cast<size_t>(i)]));
  }
  const size_t n = static_cast<size_t>(perSheet);
  // Five pages at two per sheet must have come back as three sheets. With any other count, sheet s
  // could not be matched to its pages, so origins and bookmarks stay untouched.
  if (laidOut.empty() || (laidOut.size() + n - 1) / n != static_cast<size_t>(source.pageCount)) return;
  const std::set<int32_t> ids(op.pageIds.begin(), op.pageIds.end());
  std::set<std::pair<int32_t, int32_t>> kept;
  // Origins still shown by pages outside the layout. Bookmarks to them keep their target, as the
  // page is still there to go to.
  for (const PageItem& p : gDoc.pages)
    if (!ids.count(p.id))
      for (const std::pair<int32_t, int32_t>& origin : OriginsOf(p)) kept.insert(origin);
  // This call also rewrites the bookmarks in gDoc.outline, which is why the caller pushes the undo
  // step first.
  for (std::vector<std::pair<int32_t, int32_t>>& sheet : FollowPagesOntoSheets(laidOut, perSheet, kept, gDoc.outline)) {
    source.origins.push_back(sheet.front());
    source.moreOrigins.emplace_back(sheet.begin() + 1, sheet.end());
  }
}

void ApplyLayout(const LoadResult& result, const CropOp& op) {
  Source source = NewSource(result, op);
  PushUndo();
  // Must run after PushUndo, so that undo brings the old bookmarks back, and before gDoc.pages is
  // replaced below, since it looks up the laid-out pages there.
  RecordSheetOrigins(source, op);
  gDoc.sources.push_back(source);
  const std::vector<float>* aspects = result.aspects.empty() ? nullptr : &result.aspects.front();
  const std::vector<std::pair<float, float>>* sizes = result.sizes.empty() ? nullptr : &result.sizes.front();
  std::vector<PageItem> sheets;
  for (int32_t i = 0; i < source.pageCount; ++i) {
    PageItem p;
    // Sheets get new ids rather than those of the pages they replace, so nothing stored under an
    // old page id is taken for a sheet's.
    p.id = gNextPageId++;
    p.sourceId = source.id;
    p.pageIndex = i;
    size_t k = static_cast<size_t>(i);
    // Where the result brings no measurement for a sheet, it counts as A4 portrait: 595 x 842
    // points, ratio 0.7071.
    p.aspect = aspects && k < aspects->size() ? (*aspects)[k] : 0.7071f;
    p.widthPt = sizes && k < sizes->size() ? (*sizes)[k].first : 595.0f;
    p.heightPt = sizes && k < sizes->size() ? (*sizes)[k].second : 842.0f;
    sheets.push_back(p);
  }
  std::set<int32_t> laidOut(op.pageIds.begin(), op.pageIds.end());
  gDoc.pages = PlaceSheets(gDoc.pages, laidOut, sheets);
  std::vector<MarkupObject> marks;
  // Marks of laid-out pages leave the list, as their page ids are gone from the document. Undo
  // restores them together with the pages.
  for (MarkupObject& m : gDoc.marks)
    if (!laidOut.count(m.pageId)) marks.push_back(std::move(m));
  gDoc.marks = std::move(marks);
  gSelection.clear();
  gSelectedMark = -1;
  UpdateEditedFlag();
  gToast.visible = false;
  std::wstring count = std::to_wstring(sheets.size());
  ShowBusyToast(op.opMode == PageOpMode::UnifyA4 ? L"已统一成 A4，共 " + count + L" 页 · Ctrl+Z 撤销"
                                                 : L"已排成 " + count + L" 页 · Ctrl+Z 撤销",
                false);
}

void ApplyCrop(const LoadResult& result, const CropOp& op) {
  Source source = NewSource(result, op);
  // Holds positions in gDoc.pages. They stay valid through the whole function because a crop
  // changes pages in place and neither adds, removes nor moves any.
  const std::unordered_map<int32_t, size_t> index = PageIndexById();
  for (int32_t id : op.pageIds) {
    auto i = index.find(id);
    if (i == index.end()) {
      // The placeholder keeps origins in step with the page indexes of the cropped file. Skipping
      // the entry would give every later page its neighbour's origin.
      source.origins.emplace_back(-1, -1);
      source.moreOrigins.emplace_back();
      continue;
    }
    // Read before the loop below overwrites sourceId and pageIndex; afterwards the page would lead
    // to the cropped copy itself.
    std::vector<std::pair<int32_t, int32_t>> origins = OriginsOf(gDoc.pages[i->second]);
    source.origins.push_back(origins.front());
    source.moreOrigins.emplace_back(origins.begin() + 1, origins.end());
  }
  PushUndo();
  gDoc.sources.push_back(source);
  const std::vector<float>* aspects = result.aspects.empty() ? nullptr : &result.aspects.front();
  const std::vector<std::pair<float, float>>* sizes = result.sizes.empty() ? nullptr : &result.sizes.front();
  int count = 0;
  // Grouped once, so that each cropped page need not search all marks. The pointers go into
  // gDoc.marks, which must not grow or shrink until the loop is done.
  std::unordered_map<int32_t, std::vector<MarkupObject*>> marksOf;
  for (MarkupObject& m : gDoc.marks) marksOf[m.pageId].push_back(&m);
  // The index in op.pageIds is also the page's index in the cropped file, so a page that is gone
  // is skipped without moving the rest. With ids 4, 9, 6 and 9 gone, page 6 still gets pageIndex
  // 2.
  for (size_t i = 0; i < op.pageIds.size() && i < op.boxes.size(); ++i) {
    auto at = index.find(op.pageIds[i]);
    if (at == index.end()) continue;
    PageItem& page = gDoc.pages[at->second];
    auto marks = marksOf.find(page.id);
    if (marks != marksOf.end())
      for (MarkupObject* m : marks->second) ReexpressMarkInCrop(*m, op.boxes[i]);
    page.sourceId = source.id;
    page.pageIndex = static_cast<int32_t>(i);
    if (aspects && i < aspects->size()) page.aspect = (*aspects)[i];
    if (sizes && i < sizes->size()) {
      page.widthPt = (*sizes)[i].first;
      page.heightPt = (*sizes)[i].second;
    }
    // The page keeps its id while its content changes, so whatever is cached under that id shows
    // the uncropped page. UndoRedo does the same for pages found by PagesWithNewOrigin.
    InvalidatePageCaches(page);
    ++count;
  }
  UpdateEditedFlag();
  gToast.visible = false;
  ShowBusyToast(op.trim ? L"已裁掉 " + std::to_wstring(count) + L" 页的白边 · Ctrl+Z 撤销"
                        : std::wstring(L"已裁剪 · Ctrl+Z 撤销"),
                false);
}

void ReportFailure(const LoadResult& result, const CropOp& op) {
  gToast.visible = false;
  std::wstring message = result.messages.empty() ? std::wstring() : result.messages.front();
  // "-" is the code CropWorker sends when there is no page to crop. It is an ordinary outcome, so
  // it gets a toast and not the failure dialog.
  if (message == L"-") {
    ShowBusyToast(L"没有找到能裁掉的白边", false);
    return;
  }
  ShowMessage(op.opMode == PageOpMode::Crop ? L"没能裁剪" : L"没能排版", message);
}

}  // namespace

void ApplyPageJobResult(const LoadResult& result) {
  auto found = gPageJobs.find(result.opId);
  // A result whose id is not pending is ignored and leaves gBusy alone, since it may not end an
  // operation that is still running.
  if (found == gPageJobs.end()) return;
  std::shared_ptr<CropOp> op = found->second;
  // The local shared_ptr keeps the operation alive past this line. With the entry gone, a second
  // result under the same id would be ignored.
  gPageJobs.erase(found);
  gBusy = false;

  // Tested before the sources: a blank scan returns page ids and no source, so the next branch
  // would report it as a failure.
  if (op->opMode == PageOpMode::BlankScan) {
    ApplyBlankScan(result);
  } else if (result.sources.empty()) {
    ReportFailure(result, *op);
  } else if (op->opMode == PageOpMode::Crop) {
    ApplyCrop(result, *op);
  } else {
    ApplyLayout(result, *op);
  }
  // Comes after the change is applied, so the results held back meet the finished page list, with
  // gBusy already false.
  DrainDeferredResults();
  gNeedsRepaint = true;
}

// Drops what is stored under the page's id, for callers that give a page other content while its
// id stays. The page record itself keeps its source, size and rotation; only thumbTurns is reset.
void InvalidatePageCaches(PageItem& page) {
  auto thumb = gDoc.thumbs.find(page.id);
  if (thumb != gDoc.thumbs.end()) {
    // The map holds a plain COM pointer, so erasing the entry alone would leak the bitmap.
    if (thumb->second.bitmap) thumb->second.bitmap->Release();
    gDoc.thumbs.erase(thumb);
  }
  gPageAspects.erase(page.id);
  ++gPageAspectsRevision;
  ForgetThumbnail(page.id);
  DropPageRender(page.id);
  ForgetPageRender(page.id);
  gPageChars.erase(page.id);
  gPageFields.erase(page.id);
  gPageLinks.erase(page.id);
  gInfoRequested.erase(page.id);
  gSearchHits.erase(page.id);
  page.thumbTurns = 0;
  gLastRenderWish.clear();
}
