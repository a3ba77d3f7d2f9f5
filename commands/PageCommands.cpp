// The page commands that change the document directly on the UI thread: rotate, delete, select
// all, insert a blank page, page numbers on or off, undo and redo. Each change is one undo step.
#include <algorithm>
#include <map>

#include "commands/DocumentCommands.h"
#include "commands/PageEditRules.h"
#include "commands/PageOperations.h"
#include "shell/AppState.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/MarkupEditing.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

int ClampedIndex(int i) {
  int n = static_cast<int>(gDoc.pages.size());
  return n == 0 ? 0 : std::clamp(i, 0, n - 1);
}

void CommitOpenEdits() {
  if (gNoteEdit) EndAnnotEdit(false);
  if (gFieldEdit) EndFormEdit(false, 0);
}

}  // namespace

void RotatePages(int quarterTurns) {
  if (gBusy || gDoc.pages.empty()) return;
  if (gSelection.empty()) {
    if (gViewMode == ViewMode::Sheet) return;
    SelectOnlyPage(ClampedIndex(gCurrentPage));
    if (gSelection.empty()) return;
  }
  PushUndo();
  RotateSelectedPages(gDoc.pages, gSelection, quarterTurns);
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

void DeletePages() {
  if (gBusy || gDoc.pages.empty() || gSelection.empty()) return;
  std::vector<PageItem> pages = gDoc.pages;
  DeleteOutcome outcome = DeleteSelectedPages(pages, gSelection);
  if (outcome.refused) {
    ShowBusyToast(L"至少要留一页", false);
    return;
  }
  if (outcome.removed == 0) return;  // the selection names no page of the list
  CommitOpenEdits();
  PushUndo();
  gDoc.pages = std::move(pages);
  gSelection.clear();
  gSelectedMark = -1;
  SelectOnlyPage(outcome.selectIndex);
  UpdateEditedFlag();
  ShowBusyToast(L"已删除 " + std::to_wstring(outcome.removed) + L" 页 · Ctrl+Z 撤销", false);
  gNeedsRepaint = true;
}

void SelectAllPages() {
  for (const PageItem& p : gDoc.pages) gSelection.insert(p.id);
  gNeedsRepaint = true;
}

void InsertBlankPage() {
  if (gBusy || gDoc.pages.empty()) return;
  int anchor = -1;
  for (size_t i = 0; i < gDoc.pages.size(); ++i)
    if (gSelection.count(gDoc.pages[i].id)) anchor = static_cast<int>(i);
  anchor = ClampedIndex(anchor < 0 ? gCurrentPage : anchor);
  TakeLaterOpenFactsNow();  // the blank page takes the anchor's own size

  Source blank;
  blank.id = TakeSourceId();
  blank.displayName = L"空白页";
  blank.pageCount = 1;
  blank.blank = true;
  BlankPageSizeAfter(gDoc.pages[static_cast<size_t>(anchor)], blank.widthPt, blank.heightPt);

  PushUndo();
  gDoc.sources.push_back(blank);
  PageItem page;
  page.id = gNextPageId++;
  page.sourceId = blank.id;
  page.aspect = blank.heightPt > 0 ? blank.widthPt / blank.heightPt : 1.0f;
  page.widthPt = blank.widthPt;
  page.heightPt = blank.heightPt;
  gDoc.pages.insert(gDoc.pages.begin() + anchor + 1, page);

  SelectOnlyPage(anchor + 1);
  UpdateEditedFlag();
  if (gViewMode != ViewMode::Sheet) ScrollToPage(anchor + 1, false);
  ScrollThumbsToPage(anchor + 1);
  gNeedsRepaint = true;
}

void TogglePageNumbers() {
  if (gBusy || gDoc.pages.empty()) return;
  PushUndo();
  gDoc.settings.pageNumbers = !gDoc.settings.pageNumbers;
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

void UndoRedo(bool redo) {
  if (gBusy) return;
  if (gFieldEdit) EndFormEdit(false, 0);
  if (gNoteEdit) {
    // Undo while a text box is edited takes the edit back as one step, the box with it when the
    // edit made it, and redo brings both again; an edit that changed nothing just ends.
    const bool stepped = EndAnnotEdit(false);
    gNeedsRepaint = true;
    if (!stepped && !redo) return;
  }
  std::vector<EditSnapshot>& from = redo ? gRedo : gUndo;
  std::vector<EditSnapshot>& to = redo ? gUndo : gRedo;
  if (from.empty()) return;
  to.push_back(CaptureEditSnapshot());
  std::vector<PageItem> before = gDoc.pages;
  EditSnapshot& top = from.back();
  gDoc.pages = std::move(top.pages);
  gDoc.marks = std::move(top.marks);
  gDoc.settings = std::move(top.settings);
  gDoc.outline = std::move(top.outline);
  from.pop_back();
  const std::vector<int32_t> moved = PagesWithNewOrigin(before, gDoc.pages);
  if (!moved.empty()) {
    const std::set<int32_t> movedIds(moved.begin(), moved.end());
    for (PageItem& page : gDoc.pages)
      if (movedIds.count(page.id)) InvalidatePageCaches(page);
  }
  gSelectedMark = -1;
  KeepSelectionOnPages(gSelection, gDoc.pages);
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

void SetPasswordState(PasswordMode mode, const std::string& password) {
  PushUndo();
  gDoc.settings.passwordMode = mode;
  gDoc.settings.newPassword = mode == PasswordMode::Set ? password : std::string();
  UpdateEditedFlag();
  gNeedsRepaint = true;
}
