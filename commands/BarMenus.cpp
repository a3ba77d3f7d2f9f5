// The six menus of the menu bar as data: every entry's label, shortcut text, enabling, check mark
// and action, built afresh from the state each time a menu opens.
#include <algorithm>

#include "commands/DocumentCommands.h"
#include "commands/MenuBar.h"
#include "engine/Worker.h"
#include "install/Install.h"
#include "shell/AppState.h"
#include "shell/TabGroups.h"
#include "shell/Toast.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupEditing.h"
#include "view/Panels.h"
#include "view/TextSelection.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

// Builds the entry lists of the menu bar from a snapshot of the state. BarMenu takes the snapshot
// through ReadMenuContext and passes it to BarMenuFor, which picks one builder by index; the
// builders read only that MenuContext, so they work with any state given to them. Labels, enabling
// and check marks are therefore fixed when the menu is built, while the actions run later, when an
// entry is chosen, and act on the state of that moment. This helper fills one entry.
MenuItem Item(std::wstring label, std::wstring shortcut, bool enabled, std::function<void()> action,
              bool checked = false) {
  MenuItem item;
  item.label = std::move(label);
  item.shortcut = std::move(shortcut);
  item.action = std::move(action);
  item.enabled = enabled;
  item.checked = checked;
  return item;
}

// Posting queues WM_CLOSE, so the window handles it from the message loop after the menu action
// has returned. Closing the window and quitting both come through here.
void CloseMainWindow() { PostMessageW(gMainWnd, WM_CLOSE, 0, 0); }

// Cmd::MarkupBar is a toggle, hence the test: without it a call with the row already visible would
// hide it and reset the tool. That command opens no popup, so an empty rectangle will do.
void ShowMarkupBar() {
  if (!gMarkupBar) RunCmd(Cmd::MarkupBar, D2D1::RectF(0, 0, 0, 0));
}

// Choosing this twice leaves the text tool on, since the tool is set and not toggled. Showing the
// row does not touch gTool; only hiding it does.
void AddTextCommand() {
  ShowMarkupBar();
  gTool = ToolKind::Text;
  ShowBusyToast(L"在页面上点一下，就在那里打字", false);
  gNeedsRepaint = true;
}

// The signature popup hangs under its toolbar button, but a menu entry has no button rectangle to
// pass on. The row is therefore shown and laid out first, then the button is looked up in
// gToolButtons. If the layout holds no such button, no popup opens.
void SignatureCommand() {
  ShowMarkupBar();
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  LayoutToolbar(w, h);  // so that the signature button exists at once
  for (const ToolButton& button : gToolButtons) {
    if (button.cmd != Cmd::SignaturePopup) continue;
    // Calls OpenToolPopup directly because RunCmd with Cmd::SignaturePopup would close the popup
    // if it were already open.
    OpenToolPopup(1, D2D1::RectF(button.l, button.t, button.r, button.b));
    return;
  }
}

// The toast confirms success only; when the call returns false nothing is shown from here.
void SetDefaultPdfApp() {
  if (SetAsDefaultPdfApp(gMainWnd)) ShowBusyToast(L"设好了：以后双击 PDF 就用 Tessaro 打开", false);
}

// Needs no context: these entries stay enabled without a document and while a job is running.
std::vector<MenuItem> AppMenu() {
  return {
      Item(L"关于 Tessaro", L"", true, CmdAbout),
      MenuSeparator(),
      Item(L"设为默认 PDF 软件…", L"", true, SetDefaultPdfApp),
      MenuSeparator(),
      Item(L"退出 Tessaro", L"Ctrl+Q", true, CloseMainWindow),
  };
}

std::vector<MenuItem> FileMenu(const MenuContext& c) {
  // The shorthand shared by the builders: b means not busy, p means the document has pages, bp
  // means both. Entries that only look something up, such as the document information, ask for p
  // alone and stay usable during a job.
  const bool b = !c.busy, p = c.pageCount > 0, bp = b && p;
  // With 3 pages selected the label reads 把选中的 3 页存为新 PDF…; with none it drops the number, and the
  // entry is disabled below.
  std::wstring saveSelection = c.selected >= 1 ? L"把选中的 " + FormatPageCount(c.selected) + L"存为新 PDF…"
                                               : L"把选中的页存为新 PDF…";
  return {
      Item(L"打开…", L"Ctrl+O", b, OpenCommand),
      Item(L"添加文件…", L"", bp, AddFilesCommand),
      MenuSeparator(),
      Item(L"存储", L"Ctrl+S", bp, SaveDocument),
      Item(L"存储为…", L"Ctrl+Shift+S", bp, SaveDocumentAs),
      Item(L"压缩…", L"", bp, CompressDocumentAs),
      MenuSeparator(),
      Item(c.hasPassword ? L"更改密码…" : L"设置密码…", L"", bp, CmdSetPassword),
      Item(L"去掉密码…", L"", bp && c.hasPassword, CmdRemovePassword),
      MenuSeparator(),
      Item(L"导出为图片…", L"", bp, [] { ExportPageImages(false); }),
      Item(L"导出为长图…", L"", bp, ExportLongImage),
      Item(L"取出全部图片…", L"", bp, ExtractAllImages),
      Item(L"导出为 Word…", L"", bp, [] { ExportWordOrExcel(false); }),
      Item(L"导出为 Excel…", L"", bp, [] { ExportWordOrExcel(true); }),
      Item(saveSelection, L"", b && c.selected >= 1, SaveSelectedPagesAs),
      Item(L"每一页存成单独的 PDF…", L"", bp, SplitToFolder),
      MenuSeparator(),
      Item(L"文稿信息…", L"Ctrl+I", p, CmdDocInfo),
      MenuSeparator(),
      Item(L"打印…", L"Ctrl+P", bp, PrintDocument),
      MenuSeparator(),
      Item(L"关闭窗口", L"Ctrl+W", true, CloseMainWindow),
  };
}

std::vector<MenuItem> EditMenu(const MenuContext& c) {
  const bool b = !c.busy, p = c.pageCount > 0, bp = b && p;
  // Speaking is tested first, so the entry offers to stop even when text is selected. Otherwise a
  // selection takes precedence over the whole page.
  const wchar_t* readAloud = c.speaking ? L"停止朗读" : c.textSelection ? L"朗读选中的文字" : L"朗读这一页";
  return {
      Item(L"撤销", L"Ctrl+Z", b && c.canUndo, [] { UndoRedo(false); }),
      Item(L"重做", L"Ctrl+Y", b && c.canRedo, [] { UndoRedo(true); }),
      MenuSeparator(),
      Item(L"拷贝", L"Ctrl+C", c.textSelection, CopySelection),
      Item(L"全选页面", L"Ctrl+A", p, SelectAllPages),
      MenuSeparator(),
      Item(L"插入空白页", L"", bp, InsertBlankPage),
      Item(L"删除页面", L"Delete", b && c.selected >= 1, DeletePages),
      MenuSeparator(),
      Item(readAloud, L"", p, ReadAloud),
      MenuSeparator(),
      Item(L"查找…", L"Ctrl+F", p, OpenSearchBox),
      Item(L"查找下一个", L"Ctrl+G", p && c.searchHits, [] { GoToSearchHit(+1); }),
      Item(L"查找上一个", L"Ctrl+Shift+G", p && c.searchHits, [] { GoToSearchHit(-1); }),
  };
}

std::vector<MenuItem> ShowMenu(const MenuContext& c) {
  const bool p = c.pageCount > 0;
  const bool sheet = c.viewMode == ViewMode::Sheet;
  // The contact sheet has no zoom entries enabled, and below neither single nor double page is
  // checked there, whatever twoUp says.
  const bool zoom = p && !sheet;
  // Switching tabs or moving one out needs a second tab; merging windows does not depend on this
  // count.
  const bool tabs = c.tabCount >= 2;
  return {
      Item(L"仅内容", L"Ctrl+1", p, [] { SetViewMode(ViewMode::Content); }, c.viewMode == ViewMode::Content),
      Item(L"缩略图", L"Ctrl+2", p, [] { SetViewMode(ViewMode::Thumbnails); }, c.viewMode == ViewMode::Thumbnails),
      Item(L"目录", L"Ctrl+3", p, [] { SetViewMode(ViewMode::Toc); }, c.viewMode == ViewMode::Toc),
      Item(L"联系表", L"Ctrl+4", p, [] { SetViewMode(ViewMode::Sheet); }, sheet),
      MenuSeparator(),
      Item(L"单页", L"", p, [] { SetTwoPage(false); }, !sheet && !c.twoUp),
      Item(L"双页", L"", p, [] { SetTwoPage(true); }, !sheet && c.twoUp),
      MenuSeparator(),
      Item(L"放大", L"Ctrl+=", zoom, [] { StepZoom(+1); }),
      Item(L"缩小", L"Ctrl+-", zoom, [] { StepZoom(-1); }),
      Item(L"适合页宽", L"Ctrl+0", zoom, FitWidth),
      Item(L"适合整页", L"", zoom, FitWholePage),
      Item(L"实际大小", L"", zoom, [] { SetZoom(100); }),
      MenuSeparator(),
      Item(L"夜间模式", L"", true, [] { SetNightMode(!gNightMode.load()); }, c.nightMode),
      Item(c.fullScreen ? L"退出全屏幕" : L"进入全屏幕", L"F11", true, ToggleFullScreen),
      MenuSeparator(),
      Item(L"显示上一个标签", L"Ctrl+Shift+Tab", tabs, [] { SwitchTabBy(-1); }),
      Item(L"显示下一个标签", L"Ctrl+Tab", tabs, [] { SwitchTabBy(+1); }),
      Item(L"把标签移到新窗口", L"", tabs, MoveTabToNewWindow),
      Item(L"合并所有窗口", L"", true, MergeAllWindows),
  };
}

std::vector<MenuItem> GoMenu(const MenuContext& c) {
  const bool p = c.pageCount > 0;
  // Page indexes start at 0. With count 5 and current 4, 4 + 1 < 5 is false, so the next-page
  // entry is disabled, and the last-page entry goes to 4. Both numbers are captured by value
  // because the actions outlive this call; they refer to the page that was current when the menu
  // was built.
  const int current = c.currentPage, count = c.pageCount;
  return {
      Item(L"上一页", L"←", p && current >= 1, [current] { GoToPage(current - 1); }),
      Item(L"下一页", L"→", p && current + 1 < count, [current] { GoToPage(current + 1); }),
      MenuSeparator(),
      Item(L"第一页", L"Home", p, [] { GoToPage(0); }),
      Item(L"最后一页", L"End", p, [count] { GoToPage(count - 1); }),
      MenuSeparator(),
      Item(L"前往页面…", L"Ctrl+Alt+G", p, CmdGoToPage),
      MenuSeparator(),
      Item(L"添加书签", L"Ctrl+D", !c.busy && p, CmdAddBookmark),
  };
}

std::vector<MenuItem> ToolsMenu(const MenuContext& c) {
  const bool b = !c.busy, p = c.pageCount > 0, bp = b && p;
  const bool sheet = c.viewMode == ViewMode::Sheet;
  // In the contact sheet rotation needs at least one selected page; in the other view modes it is
  // enabled without a selection.
  const bool rotate = bp && (c.selected >= 1 || !sheet);
  return {
      Item(L"向左旋转", L"Ctrl+L", rotate, [] { RotatePages(-1); }),
      Item(L"向右旋转", L"Ctrl+R", rotate, [] { RotatePages(1); }),
      MenuSeparator(),
      Item(c.markupBar ? L"隐藏标记工具栏" : L"显示标记工具栏", L"Ctrl+Shift+A", p,
           [] { RunCmd(Cmd::MarkupBar, D2D1::RectF(0, 0, 0, 0)); }),
      Item(L"高亮选中的文字", L"", b && c.textSelection, HighlightSelection),
      MenuSeparator(),
      Item(L"裁剪", L"Ctrl+K", bp && !sheet, CropCommand),
      Item(c.selected > 1 ? L"裁掉选中页的白边" : L"裁掉白边", L"", bp, TrimMargins),
      Item(L"涂黑", L"", bp && !sheet, RedactCommand),
      MenuSeparator(),
      Item(L"两页排一张（横放 A4）", L"", bp, [] { StartLayoutJob(2); }),
      Item(L"四页排一张（A4）", L"", bp, [] { StartLayoutJob(4); }),
      Item(L"统一成 A4 大小", L"", bp, [] { StartLayoutJob(1); }),
      Item(L"删除空白页", L"", bp, StartBlankPageJob),
      Item(L"认字：存储时让扫描页能搜索", L"", bp, ToggleOcrOnSave, c.ocrOnSave),
      MenuSeparator(),
      Item(c.watermark ? L"水印…" : L"加水印…", L"", bp, CmdWatermark),
      Item(L"页码", L"", bp, TogglePageNumbers, c.pageNumbers),
      MenuSeparator(),
      Item(L"身份证复印件…", L"", b, OpenIdCardCopy),
      Item(L"添加文本", L"", bp, AddTextCommand),
      Item(L"签名…", L"", bp, SignatureCommand),
  };
}

}  // namespace

// The order must match the cases of BarMenuFor: title 1 is 文件 and case 1 builds FileMenu. A new
// menu needs a title, a case and a larger kBarMenuCount.
const wchar_t* const kBarTitleTexts[kBarMenuCount] = {L"Tessaro", L"文件", L"编辑", L"显示", L"前往", L"工具"};

// Label, shortcut and action keep their defaults; the separator flag is what tells this apart from
// an ordinary entry.
MenuItem MenuSeparator() {
  MenuItem item;
  item.enabled = true;
  item.separator = true;
  return item;
}

// Also used by the toolbar popups, so a change of wording here shows up in their labels too.
std::wstring FormatPageCount(int count) { return std::to_wstring(count) + L" 页"; }

MenuContext ReadMenuContext() {
  MenuContext c;
  c.busy = gBusy;
  c.pageCount = static_cast<int>(gDoc.pages.size());
  c.selected = static_cast<int>(gSelection.size());
  c.currentPage = gCurrentPage;
  c.viewMode = gViewMode;
  c.twoUp = gTwoUp;
  c.textSelection = HasTextSelection();
  c.canUndo = !gUndo.empty();
  c.canRedo = !gRedo.empty();
  c.speaking = IsSpeaking();
  c.searchHits = !gSearchHits.empty();
  c.nightMode = gNightMode.load();
  c.fullScreen = gFullScreen;
  c.tabCount = gTabCount;
  c.markupBar = gMarkupBar;
  // This is about the file the next save would write, so a password set or removed but not yet
  // saved already changes the menu.
  c.hasPassword = DocumentHasPassword();
  c.ocrOnSave = gDoc.settings.ocrLayer;
  c.pageNumbers = gDoc.settings.pageNumbers;
  c.watermark = !gDoc.settings.watermarkText.empty();
  return c;
}

// An index outside 0..5 gives an empty list.
std::vector<MenuItem> BarMenuFor(int index, const MenuContext& context) {
  switch (index) {
    case 0: return AppMenu();
    case 1: return FileMenu(context);
    case 2: return EditMenu(context);
    case 3: return ShowMenu(context);
    case 4: return GoMenu(context);
    case 5: return ToolsMenu(context);
    default: return {};
  }
}

std::vector<MenuItem> BarMenu(int index) { return BarMenuFor(index, ReadMenuContext()); }
