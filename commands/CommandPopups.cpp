/*
 * Builds the toolbar popups in two layers. The functions ending in MenuItems turn plain arguments
 * into entry lists without reading the global state; the Show functions read the selection, page
 * count, busy flag or view state and pass them in. The zoom popup goes further and also takes
 * typed percentages through a key hook.
 */
#include "commands/CommandPopups.h"

#include <cmath>
#include <functional>
#include <string>

#include "commands/DocumentCommands.h"
#include "commands/MenuBar.h"
#include "commands/ZoomTyping.h"
#include "shell/AppState.h"
#include "shell/Menus.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

// The parameter order differs from the helper of the same name in the menu bar code: here the
// shortcut comes last and is optional.
MenuItem Item(std::wstring label, bool enabled, std::function<void()> action, bool checked = false,
              std::wstring shortcut = L"") {
  MenuItem item;
  item.label = std::move(label);
  item.shortcut = std::move(shortcut);
  item.action = std::move(action);
  item.enabled = enabled;
  item.checked = checked;
  return item;
}

// The caller decides whether the number appears, because the two popups using this label have
// different conditions for it.
std::wstring SaveSelectionLabel(int n, bool counted) {
  return counted ? L"把选中的 " + FormatPageCount(n) + L"存为新 PDF…" : L"把选中的页存为新 PDF…";
}

void SetTool(ToolKind tool) {
  gTool = tool;
  gNeedsRepaint = true;
}

}  // namespace

// Any selection will do here, even one covering the whole document; the share popup is stricter.
std::vector<MenuItem> SaveSelectionMenuItems(int n, bool busy) {
  return {
      Item(SaveSelectionLabel(n, n >= 1), n >= 1 && !busy, SaveSelectedPagesAs),
      Item(L"每一页存成单独的 PDF…", !busy, SplitToFolder),
  };
}

std::vector<MenuItem> ExportMenuItems(int n, int count, bool busy) {
  return {
      Item(L"导出全部 " + FormatPageCount(count) + L"…", !busy, [] { ExportPageImages(false); }),
      Item(L"只导出选中的 " + FormatPageCount(n) + L"…", !busy, [] { ExportPageImages(true); }),
  };
}

std::vector<MenuItem> ViewMenuItems(ViewMode viewMode, bool twoUp) {
  const bool sheet = viewMode == ViewMode::Sheet;
  return {
      Item(L"仅内容", true, [] { SetViewMode(ViewMode::Content); }, viewMode == ViewMode::Content, L"Ctrl+1"),
      Item(L"缩略图", true, [] { SetViewMode(ViewMode::Thumbnails); }, viewMode == ViewMode::Thumbnails,
           L"Ctrl+2"),
      Item(L"目录", true, [] { SetViewMode(ViewMode::Toc); }, viewMode == ViewMode::Toc, L"Ctrl+3"),
      Item(L"联系表", true, [] { SetViewMode(ViewMode::Sheet); }, sheet, L"Ctrl+4"),
      MenuSeparator(),
      Item(L"单页", true, [] { SetTwoPage(false); }, !sheet && !twoUp),
      Item(L"双页", true, [] { SetTwoPage(true); }, !sheet && twoUp),
  };
}

std::vector<MenuItem> ZoomMenuItems(int percent, double zoom) {
  // A zoom of 1 means the page fits the width, not 100 percent. The comparison allows a tiny
  // difference because zoom is a floating-point value.
  std::vector<MenuItem> items = {
      Item(L"适合页宽", true, FitWidth, std::fabs(zoom - 1) < 0.000001, L"Ctrl+0"),
      Item(L"适合整页", true, FitWholePage),
      MenuSeparator(),
  };
  // The check mark needs an exact match with the rounded percentage: 125 marks the 125% entry, 110
  // marks none.
  for (int preset : kZoomMenuPresets)
    items.push_back(Item(std::to_wstring(preset) + L"%", true, [preset] { SetZoom(preset); }, preset == percent));
  return items;
}

std::vector<MenuItem> ShareMenuItems(int n, int count, bool busy) {
  // Saving the selection is offered only for a real part of the document. With 3 of 10 pages
  // selected the label carries the count and the entry is enabled; with 10 of 10 the count is
  // dropped and it is disabled.
  const bool partial = n > 0 && n < count;
  return {
      Item(L"压缩…", !busy, CompressDocumentAs),
      Item(L"导出为图片…", !busy, [] { ExportPageImages(false); }),
      Item(L"导出为长图…", !busy, ExportLongImage),
      Item(L"取出全部图片…", !busy, ExtractAllImages),
      Item(L"导出为 Word…", !busy, [] { ExportWordOrExcel(false); }),
      Item(L"导出为 Excel…", !busy, [] { ExportWordOrExcel(true); }),
      MenuSeparator(),
      Item(SaveSelectionLabel(n, partial), partial && !busy, SaveSelectedPagesAs),
      Item(L"每一页存成单独的 PDF…", !busy, SplitToFolder),
      MenuSeparator(),
      Item(L"添加文件…", !busy, AddFilesCommand),
  };
}

std::vector<MenuItem> ShapesMenuItems(ToolKind tool) {
  return {
      Item(L"箭头", true, [] { SetTool(ToolKind::Arrow); }, tool == ToolKind::Arrow),
      Item(L"方框", true, [] { SetTool(ToolKind::Box); }, tool == ToolKind::Box),
      Item(L"椭圆", true, [] { SetTool(ToolKind::Oval); }, tool == ToolKind::Oval),
  };
}

void ShowViewMenu(POINT pt) { ShowPopupMenu(pt, ViewMenuItems(gViewMode, gTwoUp)); }

void ShowShareMenu(POINT pt) {
  ShowPopupMenu(pt, ShareMenuItems(static_cast<int>(gSelection.size()), static_cast<int>(gDoc.pages.size()), gBusy));
}

void ShowExportMenu(POINT pt) {
  ShowPopupMenu(pt, ExportMenuItems(static_cast<int>(gSelection.size()), static_cast<int>(gDoc.pages.size()), gBusy));
}

void ShowZoomMenu(POINT pt) {
  // Rounded, not cut off, so 99.6 counts as 100 and checks that preset.
  int percent = static_cast<int>(std::lround(GetZoomPercent()));
  BeginZoomTyping(percent);
  ShowMenuOverlay(static_cast<int32_t>(pt.x), static_cast<int32_t>(pt.y), ZoomMenuItems(percent, gZoom));
  gMenu.keyHook = ZoomPercentKeyHook;  // after showing: opening a menu clears the hooks
}
