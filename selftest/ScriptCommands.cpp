// The script's UI commands: selection and page list, posted mouse and keyboard input at points of
// the current layout, toolbar and menu-bar buttons, tools, markup, jobs, tabs and files. Words of
// the verb "cmd" are in ScriptCmdWords.cpp, the dump files in ScriptDumps.cpp.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <map>

#include "commands/Commands.h"
#include "commands/DocumentCommands.h"
#include "commands/MenuBar.h"
#include "commands/SaveCommands.h"
#include "commands/ZoomCommands.h"
#include "engine/OpenFiles.h"
#include "output/Job.h"
#include "selftest/ScriptCommands.h"
#include "selftest/ScriptDumps.h"
#include "selftest/ScriptEditorVerbs.h"
#include "selftest/ScriptRules.h"
#include "selftest/SelfTest.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/TabGroups.h"
#include "shell/Toast.h"
#include "shell/UiClock.h"
#include "view/ContextMenu.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/MarkupEditing.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

int PageCount() { return static_cast<int>(gDoc.pages.size()); }

GridGeometry CurrentGrid() {
  ThumbLayout t = ComputeThumbLayout(*gThumbArea);
  GridGeometry g;
  g.w = t.cellWidth;
  g.h = t.cellHeight;
  g.gx = t.columnGap;
  g.gy = t.rowGap;
  g.x0 = t.originX;
  g.y0 = t.originY;
  g.c = t.columns;
  g.s = static_cast<float>(gThumbArea->shownScroll);
  return g;
}

void Post(UINT message, WPARAM wParam, POINT p) {
  PostMessageW(gMainWnd, message, wParam, ScriptPointParam(p.x, p.y));
}

void PostClick(POINT p, WPARAM modifiers) {
  Post(WM_LBUTTONDOWN, MK_LBUTTON | modifiers, p);
  Post(WM_LBUTTONUP, modifiers, p);
}

void PostDrag(POINT a, POINT b, int steps, bool realSteps) {
  Post(WM_LBUTTONDOWN, MK_LBUTTON, a);
  for (POINT p : DragSteps(a, b, steps, realSteps)) Post(WM_MOUSEMOVE, MK_LBUTTON, p);
  Post(WM_LBUTTONUP, 0, b);
}

D2D1_RECT_F FrameRect(const PageScreenFrame& f) { return D2D1::RectF(f.x0, f.y0, f.x1, f.y1); }

POINT RectCentre(const D2D1_RECT_F& r) {
  return {static_cast<LONG>((r.left + r.right) / 2), static_cast<LONG>((r.top + r.bottom) / 2)};
}

// Runs the matching toolbar buttons' commands.
void PressToolbarButtons(Cmd cmd) {
  std::vector<ToolButton> buttons = gToolButtons;
  for (const ToolButton& b : buttons)
    if (b.cmd == cmd) RunCmd(cmd, D2D1::RectF(b.l, b.t, b.r, b.b));
}

// The job verbs: one job at a time, so a verb played while a job runs is dropped (its output
// would otherwise be lost to the running job's end).
void StartScriptJob(JobKind kind, std::vector<PageItem> pages, const std::wstring& output, bool compress,
                    bool outputIsOpenFile, const wchar_t* toast) {
  if (gBusy) return;
  Job job;
  InitJob(job);
  job.kind = kind;
  job.pages = std::move(pages);
  job.output = output;
  job.compress = compress;
  job.outputIsOpenFile = outputIsOpenFile;
  StartJob(std::move(job), toast);
}

std::vector<PageItem> PagesAt(size_t first, size_t last) {
  std::vector<PageItem> pages;
  for (size_t i = first; i <= last && i < gDoc.pages.size(); ++i) pages.push_back(gDoc.pages[i]);
  return pages;
}

void Select(const std::wstring& arg) {
  gSelection.clear();
  for (int n : PagesToSelect(arg, PageCount())) {
    gSelection.insert(gDoc.pages[static_cast<size_t>(n - 1)].id);
    gAnchorPageId = gDoc.pages[static_cast<size_t>(n - 1)].id;
  }
}

void MovePages(int n) {
  int drop = ScriptDropIndex(n, PageCount());
  if (drop < 0) return;
  gPageDropIndex = drop;
  gPress = 2;
  LRESULT result = 0;
  ViewHandle(WM_LBUTTONUP, 0, 0, &result);
}

// Any number is taken: below 1 the drag shows with no drop place, past the end the drop place is
// after the last page.
void ShowDrag(int n) {
  if (PageCount() == 0) return;
  gPress = 2;
  gPageDropIndex = ScriptDropIndex(n, PageCount());
  gMousePos = DragShowPoint(CurrentGrid(), n, PageCount());
}

void ClickCell(const std::wstring& arg, WPARAM modifiers) {
  int n = ScriptInt(arg);
  if (n >= 1 && n <= PageCount()) PostClick(GridCellPoint(CurrentGrid(), n - 1), modifiers);
}

void DoubleClickCell(const std::wstring& arg) {
  int n = ScriptInt(arg);
  if (n < 1 || n > PageCount()) return;
  POINT p = GridCellPoint(CurrentGrid(), n - 1);
  Post(WM_LBUTTONDBLCLK, MK_LBUTTON, p);
  Post(WM_LBUTTONUP, 0, p);
}

void DragCells(const std::wstring& arg) {
  int a = 0, b = 0;
  if (!ParseScriptPair(arg, a, b) || a < 1 || a > PageCount()) return;
  GridGeometry g = CurrentGrid();
  PostDrag(GridCellPoint(g, a - 1), DragInsertPoint(g, b, PageCount()), 8, false);
}

void RubberBand(const std::wstring& arg) {
  POINT from{}, to{};
  if (RubberDrag(arg, CurrentGrid(), from, to)) PostDrag(from, to, 6, false);
}

void PageMenu(const std::wstring& arg) {
  int n = ScriptInt(arg);
  if (n > PageCount()) return;
  if (n >= 1) {
    ContextMenu(GridCellPoint(CurrentGrid(), n - 1), n - 1);
    return;
  }
  RECT client{};
  GetClientRect(gMainWnd, &client);
  ContextMenu({static_cast<LONG>(client.right - 60 * gScale), static_cast<LONG>(client.bottom - 60 * gScale)}, -1);
}

void SetMode(const std::wstring& arg) {
  if (arg == L"sheet") SetViewMode(ViewMode::Sheet);
  else if (arg == L"content") SetViewMode(ViewMode::Content);
  else if (arg == L"toc") SetViewMode(ViewMode::Toc);
  else SetViewMode(ViewMode::Thumbnails);
}

void Wheel(const std::wstring& arg, WPARAM modifiers) {
  POINT p = GetViewCenter();
  ClientToScreen(gMainWnd, &p);
  WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(ScriptInt(arg))) << 16) | modifiers;
  PostMessageW(gMainWnd, WM_MOUSEWHEEL, wParam, ScriptPointParam(p.x, p.y));
}

void PageDrag(const std::wstring& arg) {
  std::vector<std::wstring> n = SplitScriptArgument(arg, L',');
  if (n.size() != 5) return;
  int page = ScriptInt(n[0]) - 1;
  PageLayout layout = ComputePageLayout();
  if (page < 0 || page >= static_cast<int>(layout.tops.size()) || page >= PageCount()) return;
  PageScreenFrame frame = GetPageScreenFrame(layout, page);
  float xa = 0, ya = 0, xb = 0, yb = 0;
  PagePointToScreen(FrameRect(frame), frame.rotation, static_cast<float>(ScriptReal(n[1])),
                    static_cast<float>(ScriptReal(n[2])), xa, ya);
  PagePointToScreen(FrameRect(frame), frame.rotation, static_cast<float>(ScriptReal(n[3])),
                    static_cast<float>(ScriptReal(n[4])), xb, yb);
  PostDrag({static_cast<LONG>(xa), static_cast<LONG>(ya)}, {static_cast<LONG>(xb), static_cast<LONG>(yb)}, 6, true);
}

void ClickField(const std::wstring& arg) {
  std::vector<std::wstring> n = SplitScriptArgument(arg, L',');
  if (n.size() < 2) return;
  int page = ScriptInt(n[0]) - 1, widget = ScriptInt(n[1]);
  if (page < 0 || page >= PageCount()) return;
  const std::vector<FormField>* widgets = GetPageWidgets(gDoc.pages[static_cast<size_t>(page)].id);
  if (!widgets || widget < 0 || widget >= static_cast<int>(widgets->size())) return;
  PageLayout layout = ComputePageLayout();
  if (page >= static_cast<int>(layout.tops.size())) return;
  PageScreenFrame frame = GetPageScreenFrame(layout, page);
  const FloatRect& rect = (*widgets)[static_cast<size_t>(widget)].rect;
  PostClick(RectCentre(PageRectToScreen(FrameRect(frame), frame.rotation, rect)), 0);
}

void Key(const std::wstring& arg) {
  HWND target = gFieldEdit && GetFocus() == gFieldEdit ? gFieldEdit : gMainWnd;
  PostMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(ScriptInt(arg)), 0);
}

void TypeChars(const std::wstring& text) {
  for (wchar_t c : text) PostMessageW(gMainWnd, WM_CHAR, c, 0);
}

void SetFieldText(const std::wstring& text, bool commit) {
  if (!gFieldEdit) return;
  SetWindowTextW(gFieldEdit, text.c_str());
  if (commit) EndFormEdit(false, 0);
}

void Search(const std::wstring& text) {
  OpenSearchBox();
  if (gSearchEdit) SetWindowTextW(gSearchEdit, text.c_str());
  KillTimer(gMainWnd, TIMER_SEARCH_DEBOUNCE);
  StartSearch(text);
}

void Hover(const std::wstring& arg) {
  int n = ScriptInt(arg);
  if (n < 1 || n > static_cast<int>(gToolButtons.size())) return;
  gHoverCmd = n - 1;
  gHoverStartMs = GetNowMs() - 2000;
}

void BarMove(const std::wstring& arg) {
  int i = ScriptInt(arg);
  if (i < 0 || i >= CountBarTitles()) return;
  BarTitle t = GetBarTitle(i);
  Post(WM_MOUSEMOVE, 0, {static_cast<LONG>((t.l + t.r) / 2), static_cast<LONG>((t.t + t.b) / 2)});
}

void SetTool(const std::wstring& arg) {
  static const wchar_t* const kTools[] = {L"highlight", L"text", L"pen", L"arrow", L"box",
                                          L"oval",      L"note", L"redact", L"crop"};
  gTool = ToolKind::Select;
  for (int i = 0; i < 9; ++i)
    if (arg == kTools[i]) gTool = static_cast<ToolKind>(i + 1);
}

void DragSelectedMark(const std::wstring& arg) {
  std::vector<std::wstring> n = SplitScriptArgument(arg, L',');
  const MarkupObject* mark = FindMark(gSelectedMark);
  if (!mark || mark->rects.empty() || n.size() < 2) return;
  int page = FindPageIndex(mark->pageId);
  PageLayout layout = ComputePageLayout();
  if (page < 0 || page >= static_cast<int>(layout.tops.size())) return;
  PageScreenFrame frame = GetPageScreenFrame(layout, page);
  POINT a = RectCentre(PageRectToScreen(FrameRect(frame), frame.rotation, mark->rects[0]));
  POINT b{a.x + ScriptInt(n[0]), a.y + ScriptInt(n[1])};
  PostDrag(a, b, 5, false);
}

void EditDocumentSetting(const std::function<void()>& change) {
  PushUndo();
  change();
  UpdateEditedFlag();
}

void OpenWithDialog(const std::wstring& path) {
  OPENASINFO info{};
  info.pcszFile = path.c_str();
  info.oaifInFlags = OAIF_ALLOW_REGISTRATION;
  SHOpenWithDialog(gMainWnd, &info);
}

using VerbHandler = void (*)(const std::wstring&);

const std::map<std::wstring, VerbHandler>& Verbs() {
  static const std::map<std::wstring, VerbHandler> verbs = {
      {L"sel", Select},
      {L"selall", [](const std::wstring&) { SelectAllPages(); }},
      {L"none", [](const std::wstring&) { gSelection.clear(); }},
      {L"rotr", [](const std::wstring&) { RotatePages(1); }},
      {L"rotl", [](const std::wstring&) { RotatePages(-1); }},
      {L"del", [](const std::wstring&) { DeletePages(); }},
      {L"undo", [](const std::wstring&) { UndoRedo(false); }},
      {L"redo", [](const std::wstring&) { UndoRedo(true); }},
      {L"blank", [](const std::wstring&) { InsertBlankPage(); }},
      {L"paste", [](const std::wstring&) { PasteFilesFromClipboard(); }},
      {L"page", [](const std::wstring& a) { GoToPage(ScriptInt(a) - 1); }},
      {L"move", [](const std::wstring& a) { MovePages(ScriptInt(a)); }},
      {L"dragshow", [](const std::wstring& a) { ShowDrag(ScriptInt(a)); }},
      {L"dragend", [](const std::wstring&) { gPress = 0, gPageDropIndex = -1; }},
      {L"click", [](const std::wstring& a) { ClickCell(a, 0); }},
      {L"ctrlclick", [](const std::wstring& a) { ClickCell(a, MK_CONTROL); }},
      {L"shiftclick", [](const std::wstring& a) { ClickCell(a, MK_SHIFT); }},
      {L"dblclick", DoubleClickCell},
      {L"drag", DragCells},
      {L"rubber", RubberBand},
      {L"menu", PageMenu},
      {L"mode", SetMode},
      {L"twoup", [](const std::wstring& a) { SetTwoPage(a == L"1"); }},
      {L"zoom", [](const std::wstring& a) { ScaleContactSheet(static_cast<float>(ScriptReal(a))); }},
      {L"rzoom", [](const std::wstring& a) { ZoomAt(ScriptReal(a), GetViewCenter()); }},
      {L"rscroll",
       [](const std::wstring& a) {
         gScrollTarget = ScriptReal(a) * gScale;
         gPendingPage = -1;
       }},
      {L"cur->sy",
       [](const std::wstring& a) {
         gThumbArea->targetScroll = ScriptReal(a) * gScale;
         gLastThumbScrollMs = GetNowMs();
       }},
      {L"wheel", [](const std::wstring& a) { Wheel(a, 0); }},
      {L"ctrlwheel", [](const std::wstring& a) { Wheel(a, MK_CONTROL); }},
      {L"tdrag", PageDrag},
      {L"pgclick",
       [](const std::wstring&) {
         PostClick({static_cast<LONG>((gPageLabelRect.left + gPageLabelRect.right) / 2),
                    static_cast<LONG>((gPageLabelRect.top + gPageLabelRect.bottom) / 2)},
                   0);
       }},
      {L"fclick", ClickField},
      {L"chars", TypeChars},
      {L"key", Key},
      {L"esc", [](const std::wstring&) { PostMessageW(gMainWnd, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {L"close", [](const std::wstring&) { PostMessageW(gMainWnd, WM_CLOSE, 0, 0); }},
      {L"fset", [](const std::wstring& a) { SetFieldText(a, false); }},
      {L"ftype", [](const std::wstring& a) { SetFieldText(a, true); }},
      {L"textat", ScriptTextAt},
      {L"search", Search},
      {L"next", [](const std::wstring& a) { GoToSearchHit(ScriptInt(a) < 0 ? -1 : 1); }},
      {L"dlg", [](const std::wstring& a) { AcceptDialogWithText(a); }},
      {L"toast", [](const std::wstring& a) { ShowBusyToast(a, false); }},
      {L"markup", [](const std::wstring&) { RunCmd(Cmd::MarkupBar, D2D1::RectF(0, 0, 0, 0)); }},
      {L"split", [](const std::wstring&) { PressToolbarButtons(Cmd::SaveSelection); }},
      {L"zbtn",
       [](const std::wstring& a) {
         PressToolbarButtons(a == L"in"    ? Cmd::ZoomIn
                             : a == L"out" ? Cmd::ZoomOut
                             : a == L"share" ? Cmd::ShareMenu
                                             : Cmd::ZoomMenu);
       }},
      {L"pop",
       [](const std::wstring& a) {
         if (a == L"sign") PressToolbarButtons(Cmd::SignaturePopup);
         else if (a == L"color") PressToolbarButtons(Cmd::ColorPopup);
       }},
      {L"popclose", [](const std::wstring&) { gPopup = 0; }},
      {L"hover", Hover},
      {L"bar",
       [](const std::wstring& a) {
         LayoutMenuBar();
         OpenBarMenu(ScriptInt(a));
       }},
      {L"barmove", BarMove},
      {L"tool", SetTool},
      {L"sig", [](const std::wstring& a) { PlaceImageMarkup(a); }},
      {L"drags", DragSelectedMark},
      {L"sigcap", [](const std::wstring&) { ScriptSignatureStrokes(); }},
      {L"sigdone", [](const std::wstring&) { ScriptSignatureDone(); }},
      {L"idcard", ScriptIdCard},
      {L"idrot", ScriptIdCardTurn},
      {L"idgen", [](const std::wstring&) { ScriptIdCardCreate(); }},
      {L"wm",
       [](const std::wstring& a) { EditDocumentSetting([&] { gDoc.settings.watermarkText = a; }); }},
      {L"pn",
       [](const std::wstring&) {
         EditDocumentSetting([] { gDoc.settings.pageNumbers = !gDoc.settings.pageNumbers; });
       }},
      {L"save",
       [](const std::wstring& a) { StartScriptJob(JobKind::SavePdf, gDoc.pages, a, false, true, L"正在存储…"); }},
      {L"compress",
       [](const std::wstring& a) { StartScriptJob(JobKind::SavePdf, gDoc.pages, a, true, false, L"正在压缩…"); }},
      {L"splitto",
       [](const std::wstring& a) { StartScriptJob(JobKind::Split, gDoc.pages, a, false, false, L"正在拆分…"); }},
      {L"longimg",
       [](const std::wstring& a) { StartScriptJob(JobKind::LongImage, PagesAt(0, 2), a, false, false, L"正在拼长图…"); }},
      {L"longsel",
       [](const std::wstring& a) { StartScriptJob(JobKind::LongImage, PagesAt(1, 2), a, false, false, L"正在拼长图…"); }},
      {L"tab", [](const std::wstring& a) { SwitchToTab(ScriptInt(a) - 1); }},
      {L"opennew", [](const std::wstring& a) { LaunchTabWindow({a}); }},
      {L"owdlg", OpenWithDialog},
      {L"cmd", RunScriptCmdWord},
      {L"dump", DumpPages},
      {L"tabs", DumpTabs},
      {L"adump", DumpMarks},
      {L"ldump", DumpLinks},
      {L"fdump", DumpFields},
      {L"toastdump", DumpToast},
      {L"copy", DumpCopiedText},
      {L"tmppages", DumpPagesFile},
      {L"tdump", DumpDrawnTexts},
  };
  return verbs;
}

}  // namespace

BarTitle GetBarTitle(int i) {
  return i >= 0 && i < CountBarTitles() ? gBarTitles[static_cast<size_t>(i)] : BarTitle{};
}

int CountBarTitles() { return static_cast<int>(gBarTitles.size()); }

bool ScriptWorkUnderWay() { return gBusy || gOpensInFlight.load() > 0; }

void RunScriptCommand(const std::wstring& verb, const std::wstring& argument) {
  RECT client{};
  GetClientRect(gMainWnd, &client);
  LayoutViewAreas(client.right - client.left, client.bottom - client.top);
  auto it = Verbs().find(verb);
  if (it != Verbs().end()) it->second(argument);
  gNeedsRepaint = true;
}
