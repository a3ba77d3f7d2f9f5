// The whole program with the real mouse and keyboard: the markup bar opens (Ctrl+Shift+A), the
// highlight tool turns a drag over a line of text into a highlight, the box tool draws a
// rectangle, the text tool's click opens the in-place editor where two typed lines become a text
// box, and Ctrl+Z and Ctrl+Y take the marks away and bring them back. After each step the screen
// shows the marks where they were drawn; the pictures are kept in TESSARO_SHOT_DIR when it is
// set (else in a temporary folder) to be looked at.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "commands/ToolbarLayout.h"
#include "shell/Translate.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"
#include "view/PageLayout.h"

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;

std::wstring ShotFolder() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"TESSARO_SHOT_DIR", buffer, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return buffer;
  return MakeTestFolder(L"markup-run");
}

std::wstring Lang() { return Translate(L"好") == L"OK" ? L"en" : L"zh"; }

void Tap(WORD vk) {
  SendKey(vk, false, 30);
  SendKey(vk, true, 30);
}

void Drag(POINT from, POINT to) {
  SetCursorPos(from.x, from.y);
  Sleep(80);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  for (int step = 1; step <= 10; ++step) {
    SetCursorPos(from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10);
    SendMouse(MOUSEEVENTF_MOVE);
  }
  SendMouse(MOUSEEVENTF_LEFTUP);
  Sleep(300);
}

void ClickAt(POINT p) {
  SetCursorPos(p.x, p.y);
  Sleep(80);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
  Sleep(300);
}

bool Yellowish(unsigned c) {
  const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  return r > 200 && g > 170 && b < r - 50;
}
bool Red(unsigned c) { return (c >> 16 & 255) > 170 && (c >> 8 & 255) < 100 && (c & 255) < 100; }
bool Dark(unsigned c) { return (c >> 16 & 255) < 90 && (c >> 8 & 255) < 90 && (c & 255) < 90; }
// Print, also under a highlight's tint.
bool Inky(unsigned c) { return (c >> 16 & 255) < 140 && (c >> 8 & 255) < 140; }

// How many pixels of the client rectangle satisfy the test.
int Count(const Screen& s, RECT r, const std::function<bool(unsigned)>& test) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (test(s.Pixel(x, y))) ++n;
  return n;
}

HWND TextEditor(HWND window) {
  for (int i = 0; i < 40; ++i) {
    if (HWND edit = GetDlgItem(window, 904))
      if (IsWindowVisible(edit)) return edit;
    Sleep(50);
  }
  return nullptr;
}

TEST(MarkupRun, HighlightRectangleTextBoxUndoAndRedoWithTheMouse) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const char* lines[] = {"A line of text to highlight", "and a second line below it"};
  TestPage page;
  page.texts.push_back({72, 700, 20, lines[0]});
  page.texts.push_back({72, 670, 20, lines[1]});
  TestPdfOptions options;
  options.pages = {page};
  const std::wstring work = MakeTestFolder(L"markup-run-doc");
  const std::wstring pdf = work + L"\\marks.pdf";
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));
  const std::wstring shots = ShotFolder();

  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"wait:240000;quit\" \"" + pdf + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId);
  if (!window) TerminateProcess(pi.hProcess, 99);
  ASSERT_TRUE(window) << "no visible main window";
  Sleep(2500);  // the document opens and the page's characters arrive
  SetForegroundWindow(window);
  Sleep(200);

  // The markup bar: its tool buttons, and the page below the taller top bar, as the program lays
  // them out for this client size (one tab, thumbnail strip, zoom 100 %, not scrolled).
  SendKey(VK_CONTROL, false, 30);
  SendKey(VK_SHIFT, false, 30);
  Tap('A');
  SendKey(VK_SHIFT, true, 30);
  SendKey(VK_CONTROL, true, 30);
  Sleep(500);
  RECT client{};
  GetClientRect(window, &client);
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.hasPages = true;
  in.selected = 1;
  in.markupBar = true;
  ToolbarLayout bar = LayoutToolbarFor(in, [](const std::wstring& text, int) { return 8.0f * text.size(); });
  auto button = [&](Cmd cmd) {
    for (const ToolButton& b : bar.buttons) {
      if (b.cmd == cmd) {
        POINT p{static_cast<LONG>((b.l + b.r) / 2), static_cast<LONG>((b.t + b.b) / 2)};
        ClientToScreen(window, &p);
        return p;
      }
    }
    ADD_FAILURE() << "no button " << static_cast<int>(cmd);
    return POINT{0, 0};
  };
  D2D1_RECT_F content{};
  ThumbArea strip, sheet;
  LayoutAreasFor(ViewMode::Thumbnails, static_cast<float>(client.right), static_cast<float>(client.bottom),
                 TopBarHeightFor(1, 1, true, true), 1, content, strip, sheet);
  ViewGeometry g;
  g.content = content;
  PageLayout layout = LayoutPagesFor({static_cast<float>(kPageWidth / kPageHeight)}, g);
  D2D1_RECT_F r = PageRectFor(layout, 0, g);
  auto inClient = [&](double xPt, double yFromBottomPt) {
    return POINT{static_cast<LONG>(r.left + (r.right - r.left) * xPt / kPageWidth),
                 static_cast<LONG>(r.top + (r.bottom - r.top) * (kPageHeight - yFromBottomPt) / kPageHeight)};
  };
  auto onScreen = [&](double xPt, double yFromBottomPt) {
    POINT p = inClient(xPt, yFromBottomPt);
    ClientToScreen(window, &p);
    return p;
  };
  auto band = [&](double x0, double top, double x1, double bottom) {  // points, y from the bottom
    POINT a = inClient(x0, top), b = inClient(x1, bottom);
    return RECT{a.x, a.y, b.x, b.y};
  };
  int shot = 0;
  auto capture = [&](const wchar_t* name, Screen* out) {
    std::wstring folder = shots + L"\\markup-run-" + Lang() + L"-" + std::to_wstring(++shot) + L"-" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    Sleep(400);
    return CaptureClient(window, folder, out);
  };

  // 1. The highlight tool and a drag over the first line.
  const RECT firstLine = band(72, 718, 330, 696);
  ClickAt(button(Cmd::HighlightTool));
  Drag(onScreen(66, 706), onScreen(400, 706));
  Screen s;
  ASSERT_TRUE(capture(L"highlight", &s));
  EXPECT_GT(Count(s, firstLine, Yellowish), 500) << "no highlight over the first line";
  EXPECT_GT(Count(s, firstLine, Inky), 100) << "the highlight hides the text under it";
  const RECT secondLine = band(72, 688, 330, 666);
  EXPECT_LT(Count(s, secondLine, Yellowish), 20);

  // 2. The box tool from the shapes popup (its second item), and a drag below the text.
  ClickAt(button(Cmd::ShapesPopup));
  Tap(VK_DOWN);
  Tap(VK_DOWN);
  Tap(VK_RETURN);
  Sleep(300);
  Drag(onScreen(100, 560), onScreen(300, 460));
  ASSERT_TRUE(capture(L"rectangle", &s));
  const RECT topEdge = band(120, 562, 280, 556);
  const RECT inside = band(120, 540, 280, 480);
  EXPECT_GT(Count(s, topEdge, Red), 150) << "no rectangle where it was drawn";
  EXPECT_LT(Count(s, inside, Red), 20) << "the rectangle is filled";

  // 3. The text tool: a click opens the editor; two lines typed (Shift+Enter between them), Enter
  // commits them as a text box.
  ClickAt(button(Cmd::TextTool));
  ClickAt(onScreen(100, 420));
  HWND edit = TextEditor(window);
  if (!edit) capture(L"no-editor", &s);
  ASSERT_TRUE(edit) << "the click with the text tool opened no editor";
  for (char c : std::string("HELLO")) Tap(static_cast<WORD>(c));
  SendKey(VK_SHIFT, false, 30);
  Tap(VK_RETURN);
  SendKey(VK_SHIFT, true, 30);
  for (char c : std::string("WORLD")) Tap(static_cast<WORD>(c));
  Sleep(300);
  ASSERT_TRUE(capture(L"typing", &s));
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer)) << "the window hangs";
  wchar_t typed[64] = {};
  SendMessageTimeoutW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(typed), SMTO_ABORTIFHUNG, 3000, &answer);
  EXPECT_STREQ(typed, L"hello\r\nworld");
  RECT placed{};
  GetWindowRect(edit, &placed);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_NEAR(placed.left, inClient(100, 420).x, 2);
  EXPECT_GT(Count(s, placed, Dark), 40) << "the editor's text is not on the screen";
  Tap(VK_RETURN);
  Sleep(300);
  EXPECT_FALSE(IsWindow(edit) && IsWindowVisible(edit)) << "Enter left the editor open";
  const RECT textBox = band(100, 440, 200, 395);
  ASSERT_TRUE(capture(L"textbox", &s));
  EXPECT_GT(Count(s, textBox, Dark), 40) << "no text box where the text was typed";

  // 4. Undo twice takes the text box and the rectangle away; redo twice brings them back.
  auto chord = [&](WORD key) {
    SetForegroundWindow(window);
    SendKey(VK_CONTROL, false, 30);
    Tap(key);
    SendKey(VK_CONTROL, true, 30);
    Sleep(300);
  };
  chord('Z');
  ASSERT_TRUE(capture(L"undo1", &s));
  EXPECT_LT(Count(s, textBox, Dark), 5);
  EXPECT_GT(Count(s, topEdge, Red), 150);
  chord('Z');
  ASSERT_TRUE(capture(L"undo2", &s));
  EXPECT_LT(Count(s, topEdge, Red), 5);
  EXPECT_GT(Count(s, firstLine, Yellowish), 500);
  chord('Y');
  chord('Y');
  ASSERT_TRUE(capture(L"redo", &s));
  EXPECT_GT(Count(s, topEdge, Red), 150);
  EXPECT_GT(Count(s, textBox, Dark), 40);

  PostMessageW(window, WM_CLOSE, 0, 0);
  Sleep(500);
  // The edited document asks whether to save: the test leaves without saving.
  if (WaitForSingleObject(pi.hProcess, 3000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
}

}  // namespace
