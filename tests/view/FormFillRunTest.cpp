// The whole program fills a form: a click on a text field opens its editor, typed text goes in,
// Tab moves on to the check box after it, Space sets it, Tab on to the drop-down and Down chooses
// its next option, Ctrl+S saves the copy in a temporary folder; the saved file holds the values.
// A second run shows two combined files in the outline panel (Ctrl+3). Screenshots of the filled
// form and of the outline panel go to TESSARO_SHOT_DIR when it is set (kept for a look), else to
// the temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>

#include "shell/AppState.h"
#include "shell/Translate.h"
#include "output/TextUtf8.h"
#include "support/FormPdf.h"
#include "support/FullDocumentPdf.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

std::wstring Lang() { return Translate(L"好") == L"OK" ? L"en" : L"zh"; }

// Reads a screenshot, waiting while the program may still be writing it.
bool ReadShot(const std::wstring& path, Png* png) {
  return WaitUntil([&] { return ReadPng(path, png); });
}


// The in-place field editor (control 905) while it shows.
HWND ShownFieldEditor(HWND window) {
  HWND edit = GetDlgItem(window, 905);
  return edit && IsWindowVisible(edit) ? edit : nullptr;
}

// The in-place field editor, once it shows.
HWND FieldEditor(HWND window) {
  HWND edit = nullptr;
  WaitUntil([&] { return (edit = ShownFieldEditor(window)) != nullptr; });
  return edit;
}

// The client rectangle of a widget of the first page, as the program lays the page out in a
// client area of this size (the test's own copy of the view's layout).
RECT WidgetOnScreen(const RECT& client, float pageWidthPt, float pageHeightPt, const FloatRect& widget) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  gDoc = Document();
  PageItem page;
  page.id = 1;
  page.aspect = pageWidthPt / pageHeightPt;
  page.widthPt = pageWidthPt;
  page.heightPt = pageHeightPt;
  gDoc.pages = {page, page};
  gDoc.pages[1].id = 2;
  LayoutViewAreas(client.right, client.bottom);
  PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), 0);
  D2D1_RECT_F r = PageRectToScreen(D2D1::RectF(frame.x0, frame.y0, frame.x1, frame.y1), 0, widget);
  return RECT{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
              static_cast<LONG>(r.bottom)};
}

TEST(FormFillRun, ClickTypeTabSpaceAndSave) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = ShotFolder(L"tess-forms");
  std::wstring work = MakeTestFolder(L"form-run");
  std::wstring pdf = work + L"\\form.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeFormPdf()));
  const std::wstring start = folder + L"\\form-" + Lang() + L"-start.png";
  const std::wstring filled = folder + L"\\form-" + Lang() + L"-filled.png";
  const std::wstring typed = work + L"\\typed";
  for (const std::wstring& f : {start, filled, typed}) DeleteFileW(f.c_str());

  // The first shot comes once the document is drawn and the window at rest, the second once the
  // test has filled the fields and the window has drawn what the program made of them.
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:1200,900;settled;shot:" + start + L";waitfile:" + typed +
                                                          L";settled;shot:" + filled + L";wait:240000;quit",
                                                      {pdf})))
      << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForFile(start, kProgramWaitMs));
  RECT client{};
  GetClientRect(window, &client);
  // "twice" (annotation 2 of page 1) is followed by the check box "agree".
  RECT field = WidgetOnScreen(client, 612, 792, FloatRect{72.0f / 612, 152.0f / 792, 272.0f / 612, 172.0f / 792});
  PostClick(window, POINT{(field.left + field.right) / 2, (field.top + field.bottom) / 2});
  HWND edit = FieldEditor(window);
  ASSERT_TRUE(edit) << "the click on the text field opened no editor";
  // The program lays the editor over the field from a posted message, after showing it.
  const RECT placed = WaitForChildPlace(window, edit, CornerNear(field, 3));
  EXPECT_NEAR(placed.left, field.left, 3);
  EXPECT_NEAR(placed.top, field.top, 3);

  for (wchar_t c : std::wstring(L"Hello")) PostMessageW(edit, WM_CHAR, c, 0);
  PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(WaitUntil([&] { return ShownFieldEditor(window) == nullptr; }))
      << "Tab onto the check box left an editor open";
  PostMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
  // Tab past the two radio buttons onto the drop-down "city" (Rome): Down chooses Tokyo, after it.
  for (int i = 0; i < 3; ++i) PostMessageW(window, WM_KEYDOWN, VK_TAB, 0);
  PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(TellScript(typed));
  ASSERT_TRUE(WaitForFile(filled, kStateWaitMs));

  // Where the program's keys go when Ctrl+S is pressed (for the message of a failed save).
  auto keysAt = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    wchar_t cls[64] = L"none";
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
      GetClassNameW(info.hwndFocus, cls, 64);
    return ToUtf8(cls) + (info.hwndFocus == window ? " (the window)" : "") +
           (GetForegroundWindow() == window ? ", foreground" : ", not foreground");
  };
  const std::string keysBefore = keysAt();
  // Read before the save and then only once the save has replaced it: a reader holding it open
  // while the program moves the new file into place makes that save fail.
  std::string unsaved;
  FileWatch watch;
  ASSERT_EQ(LookAtFile(watch, pdf, unsaved), FileLook::Read);
  PressKeysIn(window, {VK_CONTROL, 'S'});
  WaitForChangedFile(pdf, unsaved, nullptr, kStateWaitMs, &watch);
  std::string saved;
  std::map<std::string, std::string> values;
  if (ReadTestFile(pdf, saved)) values = SavedFormValues(saved);
  if (values["twice"] != "Hello") ADD_FAILURE() << "Ctrl+S saved nothing; keys went to " << keysBefore << " / " << keysAt();
  EXPECT_EQ(values["twice"], "Hello");
  EXPECT_EQ(values["agree"], "/Yes");
  EXPECT_EQ(values["city"], "Tokyo") << "Down on the focused drop-down did not choose the next option";
  EXPECT_EQ(values["name"], "Alice");  // untouched fields keep their values

  // The filled values are painted over the page: the widget's area changed from the start.
  Png before, after;
  ASSERT_TRUE(ReadShot(start, &before));
  ASSERT_TRUE(ReadShot(filled, &after));
  ASSERT_EQ(before.width, after.width);
  int changed = 0;
  for (LONG y = field.top + 2; y < field.bottom - 2; ++y)
    for (LONG x = field.left + 2; x < field.right - 2; ++x) {
      size_t at = (static_cast<size_t>(y) * before.width + static_cast<size_t>(x)) * 4;
      if (before.bgra[at] != after.bgra[at] || before.bgra[at + 2] != after.bgra[at + 2]) ++changed;
    }
  EXPECT_GT(changed, 50) << "the typed value is not drawn over the field";
  CoUninitialize();
}

TEST(FormFillRun, OutlinePanelOfCombinedFiles) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = ShotFolder(L"tess-forms");
  std::wstring work = MakeTestFolder(L"outline-run");
  TestPdfOptions other;
  other.pages = {{612, 792, "Other"}, {612, 792, "Other 2"}};
  other.outline = {{"Other start", 0}, {"Other end", 1}};
  std::wstring first = work + L"\\Keepsake.pdf", second = work + L"\\Appendix.pdf";
  ASSERT_TRUE(WriteTestFile(first, MakeFullDocumentPdf()));
  ASSERT_TRUE(WriteTestFile(second, MakeTestPdf(other)));
  const std::wstring shot = folder + L"\\outline-" + Lang() + L".png", pressed = work + L"\\pressed";
  for (const std::wstring& f : {shot, pressed}) DeleteFileW(f.c_str());

  // The shot waits for the test to have pressed Ctrl+3 on the opened files.
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(
      run, ScriptArguments(L"size:1200,800;waitfile:" + pressed + L";wait:3000;shot:" + shot + L";wait:60000;quit",
                           {first, second})));
  WaitForDocument(run, L"Keepsake");
  WaitForWindowSize(run, static_cast<int>(1200 * gScale), static_cast<int>(800 * gScale));
  PressKeysIn(run.window, {VK_CONTROL, '3'});
  ASSERT_TRUE(TellScript(pressed));
  ASSERT_TRUE(WaitForFile(shot, kStateWaitMs));
  Png png;
  ASSERT_TRUE(ReadShot(shot, &png));
  // The panel at the left holds the highlighted row of the current page (blue) and light text.
  int blue = 0, light = 0;
  const UINT right = static_cast<UINT>(240 * gScale);
  for (UINT y = 0; y < png.height; ++y)
    for (UINT x = 0; x < right && x < png.width; ++x) {
      const BYTE* p = &png.bgra[(static_cast<size_t>(y) * png.width + x) * 4];
      if (p[0] > 200 && p[1] > 100 && p[1] < 160 && p[2] < 40) ++blue;
      if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++light;
    }
  EXPECT_GT(blue, 500) << "no current row";
  EXPECT_GT(light, 100) << "no row text";
  CoUninitialize();
}

// Text typed into a field shows on the screen while the editor is still open, before Enter or
// Tab puts it into the form: the editor's picture is part of every frame.
TEST(FormFillRun, TypedTextShowsBeforeItIsCommitted) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring work = MakeTestFolder(L"form-typing");
  std::wstring pdf = work + L"\\form.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeFormPdf()));
  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"size:1200,900;wait:120000;quit", {pdf})))
      << "no visible main window";
  HWND window = run.window;
  // Inside the screen (a window larger than the display is resized by the system now and then);
  // it has its size when the size stops changing and its frame shows the page's title line.
  SetWindowPos(window, nullptr, 0, 0, std::min(1200, GetSystemMetrics(SM_CXSCREEN) - 60),
               std::min(900, GetSystemMetrics(SM_CYSCREEN) - 60), SWP_NOZORDER);
  RECT client{}, last{};
  Screen s;
  CaptureUntil(window, work, kStateWaitMs, &s, [&](const Screen& c) {
    GetClientRect(window, &client);
    const bool steady = EqualRect(&client, &last) != FALSE;
    last = client;
    return steady && c.Pixel(client.right - 40, 60) != 0;
  });
  const RECT field = WidgetOnScreen(client, 612, 792, FloatRect{72.0f / 612, 152.0f / 792, 272.0f / 612, 172.0f / 792});
  const RECT inner{field.left + 3, field.top + 3, field.right - 3, field.bottom - 3};
  auto dark = [&](const Screen& s) {
    int n = 0;
    for (LONG y = inner.top; y < inner.bottom; ++y)
      for (LONG x = inner.left; x < inner.right; ++x) {
        const unsigned c = s.Pixel(x, y);
        if ((c >> 16 & 255) < 100 && (c >> 8 & 255) < 100 && (c & 255) < 100) ++n;
      }
    return n;
  };
  // The page is drawn when the field's place is light.
  const bool shown = CaptureUntil(window, work, kStateWaitMs, &s, [&](const Screen& screen) {
    const unsigned c = screen.Pixel((inner.left + inner.right) / 2, inner.top + 2);
    return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) > 200;  // the paper or the field's box
  });
  ASSERT_TRUE(shown) << "the form page never showed";

  POINT at{(field.left + field.right) / 2, (field.top + field.bottom) / 2};
  ClientToScreen(window, &at);
  SetForegroundWindow(window);
  SetCursorPos(at.x, at.y);
  SendMouse(MOUSEEVENTF_MOVE);
  // The click opens the editor once the page's fields have arrived.
  HWND edit = nullptr;
  for (int i = 0; i < 30 && !edit; ++i) {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    edit = FieldEditor(window);
  }
  ASSERT_TRUE(edit) << "the click on the text field opened no editor";
  const RECT placed = WaitForChildPlace(window, edit, CornerNear(field, 3));
  EXPECT_NEAR(placed.top, field.top, 3) << "the editor opened on another field";
  SetForegroundWindow(window);
  // The empty field as the screen shows it once the editor has drawn itself over it (a child
  // window just shown may be black for a moment).
  int before = -1;
  ASSERT_TRUE(WaitUntil([&] { return CaptureClient(window, work, &s) && (before = dark(s)) < 80; }))
      << "the open editor shows no empty field: " << before << " dark pixels";
  for (char c : std::string("WWWWWWWW")) {
    SendKey(static_cast<WORD>(c), false, 20);
    SendKey(static_cast<WORD>(c), true, 20);
  }
  int after = before;
  CaptureUntil(window, work, kStateWaitMs, &s, [&](const Screen& screen) { return (after = dark(screen)) >= before + 80; });
  const std::wstring shots = ShotFolder(L"tess-forms") + L"\\form-typing-" + Lang();
  CreateDirectoryW(shots.c_str(), nullptr);
  Screen kept;
  CaptureClient(window, shots, &kept);  // for a look
  EXPECT_GT(after, before + 80) << "the typed text does not show while the editor is open";
  EXPECT_TRUE(IsWindow(edit) && IsWindowVisible(edit)) << "the editor closed by itself";
  wchar_t typed[32] = {};
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(edit, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(typed), SMTO_ABORTIFHUNG, 3000, &answer);
  EXPECT_STREQ(typed, L"wwwwwwww");
  CoUninitialize();
}

}  // namespace
