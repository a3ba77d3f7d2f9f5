// The right-click menus and the bookmark actions.
#include "view/ContextMenu.h"

#include "commands/DocumentCommands.h"
#include "commands/MenuBar.h"
#include "commands/SaveCommands.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupEditing.h"
#include "view/OutlinePanel.h"
#include "view/Panels.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

MenuItem Item(const std::wstring& label, const std::wstring& shortcut, std::function<void()> action, bool enabled) {
  MenuItem item;
  item.label = label;
  item.shortcut = shortcut;
  item.action = std::move(action);
  item.enabled = enabled;
  return item;
}

MenuItem Separator() {
  MenuItem item;
  item.separator = true;
  return item;
}

// Null when the source has no entry in gDoc.outline. The pointer leads into the map's own vector,
// so it holds only while that entry stays in place.
std::vector<OutlineItem>* OutlineOf(int32_t sourceId) {
  auto found = gDoc.outline.find(sourceId);
  return found == gDoc.outline.end() ? nullptr : &found->second;
}

}  // namespace

// Adding files needs only an idle program and selecting all needs only pages, even during a job;
// the saving and exporting items need both.
std::vector<MenuItem> EmptySpaceMenuItems(bool hasPages, bool busy) {
  const bool canSave = hasPages && !busy;
  return {Item(L"添加文件…", L"Ctrl+O", AddFilesCommand, !busy),
          Item(L"全选", L"Ctrl+A", SelectAllPages, hasPages),
          Separator(),
          Item(L"存储…", L"Ctrl+S", SaveDocument, canSave),
          Item(L"压缩…", L"", CompressDocumentAs, canSave),
          Item(L"每一页存成单独的 PDF…", L"", SplitToFolder, canSave),
          Item(L"导出为图片…", L"", [] { ExportPageImages(false); }, canSave)};
}

// The wording depends on the count: 1 gives "这一页", while 3 gives "选中的 " followed by
// FormatPageCount(3).
std::vector<MenuItem> PageMenuItems(int selected, bool busy) {
  const std::wstring phrase = selected == 1 ? std::wstring(L"这一页") : L"选中的 " + FormatPageCount(selected);
  return {Item(L"向左转", L"Ctrl+L", [] { RotatePages(-1); }, !busy),
          Item(L"向右转", L"Ctrl+R", [] { RotatePages(+1); }, !busy),
          Separator(),
          Item(L"把" + phrase + L"存为新 PDF…", L"", SaveSelectedPagesAs, !busy),
          Item(L"把" + phrase + L"导出为图片…", L"", [] { ExportPageImages(true); }, !busy),
          Separator(),
          Item(L"在后面插入空白页", L"", InsertBlankPage, !busy),
          Item(L"删除", L"Delete", DeletePages, !busy)};
}

// A negative itemIndex means the click hit no bookmark, so only the add item is offered. The
// actions capture the two numbers rather than a pointer into the outline, and the functions they
// call check them again when the item is chosen.
std::vector<MenuItem> OutlineMenuItems(bool hasPages, bool busy, int32_t sourceId, int32_t itemIndex) {
  std::vector<MenuItem> items = {Item(L"添加书签", L"Ctrl+D", CmdAddBookmark, hasPages && !busy)};
  if (itemIndex >= 0) {
    items.push_back(Item(L"改名…", L"", [sourceId, itemIndex] { RenameBookmark(sourceId, itemIndex); }, !busy));
    items.push_back(Item(L"删除书签", L"", [sourceId, itemIndex] { DeleteBookmark(sourceId, itemIndex); }, !busy));
  }
  return items;
}

// The edit action carries markId, but DeleteSelectedMark takes no id, so the caller has to make
// this mark the selected one before showing the menu.
std::vector<MenuItem> MarkMenuItems(int32_t markId, MarkupKind kind, bool busy) {
  std::vector<MenuItem> items;
  if (kind == MarkupKind::FreeText)
    items.push_back(Item(L"编辑文字", L"", [markId] { BeginAnnotEdit(markId, false); }, !busy));
  items.push_back(Item(L"删除标记", L"Delete", DeleteSelectedMark, !busy));
  return items;
}

std::vector<MenuItem> TextSelectionMenuItems(bool busy) {
  return {Item(L"拷贝", L"Ctrl+C", CopySelection, true), Item(L"高亮", L"", HighlightSelection, !busy)};
}

// The areas are tried in turn: outline panel, thumbnails, then page view, where a mark under the
// pointer wins over a text selection, and that over the page menu. Nothing opens over the top bar
// or while gPress is nonzero.
void ShowRightClickMenu(POINT at) {
  if (static_cast<float>(at.y) < GetTopBarHeight() || gPress != 0) return;
  if (IsInOutlinePanel(at)) {
    std::vector<OutlineRow> rows = BuildOutline();
    int row = OutlineRowAtPoint(at);
    // A row outside the list becomes null, which passes -1 for both numbers and leaves only the
    // add item.
    const OutlineRow* r = row >= 0 && row < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(row)] : nullptr;
    ShowPopupMenu(at, OutlineMenuItems(!gDoc.pages.empty(), gBusy, r ? r->sourceId : -1, r ? r->itemIndex : -1));
    gNeedsRepaint = true;
    return;
  }
  if (IsInThumbnailPanel(at)) {
    ContextMenu(at, ThumbPageAt(ComputeThumbLayout(*gThumbArea), at));
    return;
  }
  if (!IsInPageView(at)) return;
  PageLayout layout = ComputePageLayout();
  bool onHandle = false;
  const int32_t id = MarkAtPoint(layout, at, onHandle);
  if (const MarkupObject* mark = id >= 0 ? FindMark(id) : nullptr) {
    // Selected before the menu opens, because its delete item works on the selection.
    gSelectedMark = id;
    ShowPopupMenu(at, MarkMenuItems(id, mark->kind, gBusy));
  } else if (HasTextSelection()) {
    ShowPopupMenu(at, TextSelectionMenuItems(gBusy));
  } else {
    ContextMenu(at, PageAtPoint(layout, at));
    return;
  }
  gNeedsRepaint = true;
}

// A negative pageIndex stands for a click beside the pages.
void ContextMenu(POINT at, int pageIndex) {
  std::vector<MenuItem> items;
  if (pageIndex < 0) {
    items = EmptySpaceMenuItems(!gDoc.pages.empty(), gBusy);
  } else {
    // A click on a page outside the selection selects that page alone; one inside keeps the whole
    // selection. With pages 2 and 3 selected, clicking 3 gives a menu for two pages, clicking 5 a
    // menu for one.
    if (static_cast<size_t>(pageIndex) < gDoc.pages.size() && !gSelection.count(gDoc.pages[pageIndex].id))
      SelectOnlyPage(pageIndex);
    items = PageMenuItems(static_cast<int>(gSelection.size()), gBusy);
  }
  ShowPopupMenu(at, std::move(items));
  gNeedsRepaint = true;
}

// Counts a bookmark together with its descendants, the run of deeper items right after it. For
// depths 0, 1, 2, 1, 0, index 0 gives 4, index 1 gives 2 and index 3 gives 1. An index past the
// end gives 0.
size_t BookmarkSpan(const std::vector<OutlineItem>& items, size_t index) {
  if (index >= items.size()) return 0;
  size_t end = index + 1;
  while (end < items.size() && items[end].depth > items[index].depth) ++end;
  return end - index;
}

// Removes the bookmark with everything nested below it as one undo step; numbers that no longer
// match an item change nothing.
void DeleteBookmark(int32_t sourceId, int32_t itemIndex) {
  std::vector<OutlineItem>* items = OutlineOf(sourceId);
  if (!items || itemIndex < 0 || static_cast<size_t>(itemIndex) >= items->size()) return;
  PushUndo();
  // Fetched again so that the erase does not rely on a pointer taken before PushUndo.
  items = OutlineOf(sourceId);
  size_t span = BookmarkSpan(*items, static_cast<size_t>(itemIndex));
  items->erase(items->begin() + itemIndex, items->begin() + itemIndex + static_cast<std::ptrdiff_t>(span));
  UpdateEditedFlag();
  ShowBusyToast(L"已删除书签 · Ctrl+Z 撤销", false);
  gNeedsRepaint = true;
}

// An empty or unchanged title returns before PushUndo, so it leaves no undo step.
void ApplyBookmarkRename(int32_t sourceId, int32_t itemIndex, const std::wstring& text) {
  std::vector<OutlineItem>* items = OutlineOf(sourceId);
  if (!items || itemIndex < 0 || static_cast<size_t>(itemIndex) >= items->size()) return;
  if (text.empty() || (*items)[static_cast<size_t>(itemIndex)].title == text) return;
  PushUndo();
  (*OutlineOf(sourceId))[static_cast<size_t>(itemIndex)].title = text;
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

void RenameBookmark(int32_t sourceId, int32_t itemIndex) {
  std::vector<OutlineItem>* items = OutlineOf(sourceId);
  if (!items || itemIndex < 0 || static_cast<size_t>(itemIndex) >= items->size()) return;
  DialogSpec spec;
  spec.title = L"书签改名";
  spec.buttons = {L"取消", L"更改"};
  spec.cancelIndex = 0;
  spec.hasEdit = true;
  spec.editText = (*items)[static_cast<size_t>(itemIndex)].title;
  // Button 1 is "更改"; any other result drops the text. The item is looked up afresh on closing,
  // since the outline may differ by then.
  spec.onClose = [sourceId, itemIndex](int32_t button) {
    if (button == 1) ApplyBookmarkRename(sourceId, itemIndex, gDialogs.input);
  };
  ShowDialog(std::move(spec));
}
