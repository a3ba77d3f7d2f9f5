// The whole program with the real mouse and keyboard: the markup bar opens (Ctrl+Shift+A), the
// highlight tool turns a drag over a line of text into a highlight, the box tool draws a
// rectangle, the text tool's click opens the in-place editor where two typed lines become a text
// box, and Ctrl+Z and Ctrl+Y take the marks away and bring them back. After each step the screen
// shows the marks where they were drawn; the pictures are kept in TESSARO_SHOT_DIR when it is
// set (else in a temporary folder) to be looked at.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "commands/ToolbarLayout.h"
#include "output/TextUtf8.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;

// A document of one white page, written into a new folder of the test's: its path, empty when it
// could not be written.
std::wstring WriteWhitePage(const wchar_t* folderTag, const wchar_t* name) {
  TestPage page;
  page.fill = "1 1 1";
  TestPdfOptions options;
  options.pages = {page};
  const std::wstring pdf = MakeTestFolder(folderTag) + L"\\" + name + L".pdf";
  return WriteTestFile(pdf, MakeTestPdf(options)) ? pdf : std::wstring();
}

void Tap(WORD vk) {
  SendKey(vk, false, 30);
  SendKey(vk, true, 30);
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
  const std::wstring shots = ShotFolder(L"markup-run");

  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForDocument(run, L"marks")) << "the document did not open";
  const float aspect = static_cast<float>(kPageWidth / kPageHeight);
  {
    const D2D1_RECT_F plain = PageViewOf(window, {aspect}).page;
    POINT from = PointOnPage(plain, kPageWidth, kPageHeight, 66, 706);
    POINT to = PointOnPage(plain, kPageWidth, kPageHeight, 400, 706);
    ClientToScreen(window, &from);
    ClientToScreen(window, &to);
    // The page's characters have arrived when a drag across the first line copies it; Esc clears
    // the selection again.
    const std::wstring copied = DragAndCopy(window, from, to, [](const std::wstring& text) { return !text.empty(); }, 10);
    Tap(VK_ESCAPE);
    ASSERT_FALSE(copied.empty()) << "the page's characters did not arrive";
  }

  // The markup bar: its tool buttons, and the page below the taller top bar, as the program lays
  // them out for this client size (one tab, thumbnail strip, zoom 100 %, not scrolled).
  ASSERT_TRUE(ShowMarkupRow(window, shots)) << "Ctrl+Shift+A showed no markup row";
  auto button = [&](Cmd cmd) { return MarkupToolButton(window, cmd); };
  const D2D1_RECT_F r = PageViewOf(window, {aspect}, true).page;
  auto inClient = [&](double xPt, double yFromBottomPt) {
    return PointOnPage(r, kPageWidth, kPageHeight, xPt, yFromBottomPt);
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
  // Captures the window once the screen shows what `done` looks for and is at rest (the program
  // has taken the whole gesture; with `steady` false, as soon as it shows it: a blinking caret
  // never rests), or the last capture when it never does (the checks then say what is missing), in
  // a folder named for the step.
  int shot = 0;
  auto capture = [&](const wchar_t* name, Screen* out, const std::function<bool(const Screen&)>& done,
                     bool steady = true) {
    std::wstring folder = LanguageShot(shots, L"markup-run", std::to_wstring(++shot) + L"-" + name);
    folder.resize(folder.size() - 4);  // no ".png": a folder
    CreateDirectoryW(folder.c_str(), nullptr);
    const bool shown = steady ? CaptureSteady(window, folder, kStateWaitMs, out, done)
                              : CaptureUntil(window, folder, kStateWaitMs, out, done);
    return shown || CaptureClient(window, folder, out);
  };

  // 1. The highlight tool and a drag over the first line.
  const RECT firstLine = band(72, 718, 330, 696);
  ClickScreenAt(button(Cmd::HighlightTool));
  DragScreen(onScreen(66, 706), onScreen(400, 706));
  Screen s;
  ASSERT_TRUE(capture(L"highlight", &s, [&](const Screen& c) { return Count(c, firstLine, Yellowish) > 500; }));
  EXPECT_GT(Count(s, firstLine, Yellowish), 500) << "no highlight over the first line";
  EXPECT_GT(Count(s, firstLine, Inky), 100) << "the highlight hides the text under it";
  const RECT secondLine = band(72, 688, 330, 666);
  EXPECT_LT(Count(s, secondLine, Yellowish), 20);

  // 2. The box tool from the shapes popup (its second item), and a drag below the text.
  // The popup takes the keys once it is on the screen at rest.
  Screen closed;
  CaptureClient(window, shots, &closed);
  ClickScreenAt(button(Cmd::ShapesPopup));
  CaptureUntil(window, shots, kStateWaitMs, &s, [&](const Screen& c) {
    return !SameRegion(closed, c, RECT{0, 0, static_cast<LONG>(c.picture.width), static_cast<LONG>(c.picture.height)});
  });
  CaptureSteady(window, shots, kStateWaitMs, &s);
  Tap(VK_DOWN);
  Tap(VK_DOWN);
  Tap(VK_RETURN);
  DragScreen(onScreen(100, 560), onScreen(300, 460));
  const RECT topEdge = band(120, 562, 280, 556);
  const RECT inside = band(120, 540, 280, 480);
  ASSERT_TRUE(capture(L"rectangle", &s, [&](const Screen& c) { return Count(c, topEdge, Red) > 150; }));
  EXPECT_GT(Count(s, topEdge, Red), 150) << "no rectangle where it was drawn";
  EXPECT_LT(Count(s, inside, Red), 20) << "the rectangle is filled";

  // 3. The text tool: a click opens the editor; two lines typed (Shift+Enter between them), Enter
  // commits them as a text box.
  ClickScreenAt(button(Cmd::TextTool));
  ClickScreenAt(onScreen(100, 420));
  HWND edit = WaitForVisibleControl(window, 904);
  if (!edit) capture(L"no-editor", &s, [](const Screen&) { return true; }, false);
  ASSERT_TRUE(edit) << "the click with the text tool opened no editor";
  TapKeys(L"HELLO");
  SendKey(VK_SHIFT, false, 30);
  Tap(VK_RETURN);
  SendKey(VK_SHIFT, true, 30);
  TapKeys(L"WORLD");
  WaitUntil([&] { return ControlText(edit) == L"hello\r\nworld"; });
  const POINT click = inClient(100, 420);
  const RECT placed = WaitForChildPlace(window, edit, [&](const RECT& r) { return std::abs(r.left - click.x) <= 2; });
  // The editor's text drawn: dark letters on the editor's light ground (a child window just shown
  // may be black for a moment).
  const int area = (placed.right - placed.left) * (placed.bottom - placed.top);
  ASSERT_TRUE(capture(L"typing", &s, [&](const Screen& c) {
    const int dark = Count(c, placed, Dark);
    return dark > 40 && dark < area / 2;
  }, false));
  EXPECT_TRUE(Answers(window)) << "the window hangs";
  EXPECT_EQ(ControlText(edit), L"hello\r\nworld");
  EXPECT_NEAR(placed.left, click.x, 2);
  EXPECT_GT(Count(s, placed, Dark), 40) << "the editor's text is not on the screen";
  Tap(VK_RETURN);
  WaitUntil([&] { return !(IsWindow(edit) && IsWindowVisible(edit)); });
  EXPECT_FALSE(IsWindow(edit) && IsWindowVisible(edit)) << "Enter left the editor open";
  const RECT textBox = band(100, 440, 200, 395);
  ASSERT_TRUE(capture(L"textbox", &s, [&](const Screen& c) { return Count(c, textBox, Dark) > 40; }));
  EXPECT_GT(Count(s, textBox, Dark), 40) << "no text box where the text was typed";

  // 4. Undo twice takes the text box and the rectangle away; redo twice brings them back.
  auto chord = [&](WORD key) { PressKeysIn(window, {VK_CONTROL, key}); };
  chord('Z');
  ASSERT_TRUE(capture(L"undo1", &s, [&](const Screen& c) {
    return Count(c, textBox, Dark) < 5 && Count(c, topEdge, Red) > 150;
  }));
  EXPECT_LT(Count(s, textBox, Dark), 5);
  EXPECT_GT(Count(s, topEdge, Red), 150);
  chord('Z');
  ASSERT_TRUE(capture(L"undo2", &s, [&](const Screen& c) {
    return Count(c, topEdge, Red) < 5 && Count(c, firstLine, Yellowish) > 500;
  }));
  EXPECT_LT(Count(s, topEdge, Red), 5);
  EXPECT_GT(Count(s, firstLine, Yellowish), 500);
  chord('Y');
  chord('Y');
  ASSERT_TRUE(capture(L"redo", &s, [&](const Screen& c) {
    return Count(c, topEdge, Red) > 150 && Count(c, textBox, Dark) > 40;
  }));
  EXPECT_GT(Count(s, topEdge, Red), 150);
  EXPECT_GT(Count(s, textBox, Dark), 40);

  // The edited document asks whether to save: the test leaves without saving.
  EndProgram(run, 0);
}

// The ink points of the first Ink annotation of the saved file's first page (x, y in points);
// empty when there is none or the file cannot be read.
std::vector<std::pair<double, double>> SavedInkPoints(const std::string& bytes) {
  std::vector<std::pair<double, double>> points;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("saved", bytes.data(), bytes.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) return points;
    QPDFObjectHandle annots = pages[0].getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) return points;
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
      QPDFObjectHandle a = annots.getArrayItem(i);
      if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Ink")) continue;
      QPDFObjectHandle list = a.getKey("/InkList");
      if (!list.isArray() || list.getArrayNItems() < 1) continue;
      QPDFObjectHandle stroke = list.getArrayItem(0);
      for (int k = 0; k + 1 < stroke.getArrayNItems(); k += 2)
        points.emplace_back(stroke.getArrayItem(k).getNumericValue(), stroke.getArrayItem(k + 1).getNumericValue());
      break;
    }
  } catch (std::exception&) {
    points.clear();
  }
  return points;
}

// A fast zigzag with the pen: the press, thirty moves through six corners and the release reach
// the program in one go, as they do from a quick hand while a frame is drawn, so the system
// merges the waiting moves into one message. The saved stroke still passes through every corner.
TEST(MarkupRun, FastZigzagStrokeKeepsItsCorners) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring pdf = WriteWhitePage(L"markup-ink-doc", L"ink");
  ASSERT_FALSE(pdf.empty());

  std::string before;
  ASSERT_TRUE(ReadTestFile(pdf, before));

  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  const std::wstring folder = LanguageShot(ShotFolder(L"markup-run"), L"markup-run", L"zigzag");
  const std::wstring screens = folder.substr(0, folder.size() - 4);  // no ".png": a folder
  CreateDirectoryW(screens.c_str(), nullptr);
  RECT client{};
  GetClientRect(window, &client);
  Screen s;
  // The page (white all over) is on the screen, drawn for a client size that stays, before the
  // keys go.
  const int midX = static_cast<int>(client.right * 0.6), midY = static_cast<int>(client.bottom * 0.6);
  RECT last{};
  const bool shown = CaptureUntil(window, screens, kProgramWaitMs, &s, [&](const Screen& c) {
    GetClientRect(window, &client);
    const bool steady = EqualRect(&client, &last) != FALSE;
    last = client;
    return steady && c.Pixel(midX, midY) == 0xFFFFFFu;
  });
  ASSERT_TRUE(shown) << "the page never showed";
  GetClientRect(window, &client);  // the size the page was drawn for
  ASSERT_TRUE(ShowMarkupRow(window, screens)) << "Ctrl+Shift+A showed no markup row";
  ClickScreenAt(MarkupToolButton(window, Cmd::PenTool));

  const D2D1_RECT_F r = PageViewOf(window, {static_cast<float>(kPageWidth / kPageHeight)}, true).page;
  auto onScreen = [&](double xPt, double yFromBottomPt) {
    POINT p = PointOnPage(r, kPageWidth, kPageHeight, xPt, yFromBottomPt);
    ClientToScreen(window, &p);
    return p;
  };
  // Corners 40 pt apart across and 100 pt up and down, five moves from one to the next.
  std::vector<std::pair<double, double>> corners;
  for (int k = 0; k <= 6; ++k) corners.emplace_back(100.0 + 40 * k, k % 2 ? 500.0 : 600.0);
  std::vector<INPUT> inputs = {MouseInputAt(onScreen(corners[0].first, corners[0].second), 0),
                               MouseInputAt(onScreen(corners[0].first, corners[0].second), MOUSEEVENTF_LEFTDOWN)};
  for (size_t k = 1; k < corners.size(); ++k)
    for (int step = 1; step <= 5; ++step) {
      const double x = corners[k - 1].first + (corners[k].first - corners[k - 1].first) * step / 5;
      const double y = corners[k - 1].second + (corners[k].second - corners[k - 1].second) * step / 5;
      inputs.push_back(MouseInputAt(onScreen(x, y), 0));
    }
  inputs.push_back(MouseInputAt(onScreen(corners.back().first, corners.back().second), MOUSEEVENTF_LEFTUP));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // The stroke shows (for a look at its corners).
  POINT corner = onScreen(corners[1].first, corners[1].second);
  ScreenToClient(window, &corner);
  CaptureUntil(window, screens, kStateWaitMs, &s, [&](const Screen& c) {
    return Count(c, RECT{corner.x - 6, corner.y - 6, corner.x + 6, corner.y + 6},
                 [](unsigned p) { return p != 0xFFFFFFu; }) > 3;
  });

  // The saved file is read once the save replaced it (reading it while the program moves the new
  // file over it would make the save fail).
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(run, pdf, L"ink", before, &saved)) << "Ctrl+S did not write the file";
  std::vector<std::pair<double, double>> ink = SavedInkPoints(saved);
  ASSERT_FALSE(ink.empty()) << "Ctrl+S saved no ink stroke";
  EXPECT_GE(ink.size(), 25u) << "the stroke kept " << ink.size() << " of 31 points";
  for (const auto& corner : corners) {
    double nearest = 1e9;
    for (const auto& p : ink) nearest = std::min(nearest, std::hypot(p.first - corner.first, p.second - corner.second));
    EXPECT_LT(nearest, 3.0) << "no point of the saved stroke near the corner (" << corner.first << ", "
                            << corner.second << ")";
  }
  EndProgram(run);
  CoUninitialize();
}

// A pen stroke drawn straight across and then straight down (many points on each line) shows
// nothing beyond its ends: no line runs on from it to the window's edge, right of it or below it.
TEST(MarkupRun, AStraightPenStrokeDrawsNoLineToTheWindowsEdge) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring pdf = WriteWhitePage(L"markup-line-doc", L"line");
  ASSERT_FALSE(pdf.empty());

  ProgramRun run;
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForDocument(run, L"line")) << "the document did not open";
  const std::wstring folder = LanguageShot(ShotFolder(L"markup-run"), L"markup-run", L"line");
  const std::wstring screens = folder.substr(0, folder.size() - 4);  // no ".png": a folder
  CreateDirectoryW(screens.c_str(), nullptr);
  ASSERT_TRUE(ShowMarkupRow(window, screens)) << "Ctrl+Shift+A showed no markup row";
  ClickScreenAt(MarkupToolButton(window, Cmd::PenTool));
  const D2D1_RECT_F r = PageViewOf(window, {static_cast<float>(kPageWidth / kPageHeight)}, true).page;
  auto inClient = [&](double xPt, double yFromBottomPt) {
    return PointOnPage(r, kPageWidth, kPageHeight, xPt, yFromBottomPt);
  };
  auto onScreen = [&](double xPt, double yFromBottomPt) {
    POINT p = inClient(xPt, yFromBottomPt);
    ClientToScreen(window, &p);
    return p;
  };
  // Across from (100, 600) to (200, 600), then down to (200, 500), ten moves on each line.
  std::vector<INPUT> inputs = {MouseInputAt(onScreen(100, 600), 0),
                               MouseInputAt(onScreen(100, 600), MOUSEEVENTF_LEFTDOWN)};
  for (int step = 1; step <= 10; ++step) inputs.push_back(MouseInputAt(onScreen(100 + 10 * step, 600), 0));
  for (int step = 1; step <= 10; ++step) inputs.push_back(MouseInputAt(onScreen(200, 600 - 10 * step), 0));
  inputs.push_back(MouseInputAt(onScreen(200, 500), MOUSEEVENTF_LEFTUP));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));

  RECT client{};
  GetClientRect(window, &client);
  const POINT corner = inClient(200, 600), start = inClient(100, 600), end = inClient(200, 500);
  const RECT across{start.x + 10, corner.y - 3, corner.x - 10, corner.y + 4};
  const RECT right{corner.x + 20, corner.y - 3, client.right, corner.y + 4};
  const RECT below{end.x - 3, end.y + 20, end.x + 4, client.bottom};
  Screen s;
  const bool drawn =
      CaptureSteady(window, screens, kStateWaitMs, &s, [&](const Screen& c) { return Count(c, across, Red) > 50; });
  ASSERT_TRUE(drawn) << "the stroke is not drawn";
  EXPECT_EQ(Count(s, right, Red), 0) << "a line runs on right of the stroke";
  EXPECT_EQ(Count(s, below, Red), 0) << "a line runs on below the stroke";
  EndProgram(run, 0);
  CoUninitialize();
}

// The texts of the saved file's text boxes (/FreeText annotations) on its first page.
std::vector<std::string> SavedTextBoxes(const std::string& bytes) {
  std::vector<std::string> texts;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("saved", bytes.data(), bytes.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle annots =
        pages.empty() ? QPDFObjectHandle::newNull() : pages[0].getObjectHandle().getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
      QPDFObjectHandle a = annots.getArrayItem(i);
      if (a.isDictionary() && a.getKey("/Subtype").isNameAndEquals("/FreeText") && a.getKey("/Contents").isString())
        texts.push_back(a.getKey("/Contents").getUTF8Value());
    }
  } catch (std::exception&) {
    texts.clear();
  }
  return texts;
}

// A white page open in the program with a new text box typed "keep" 100 pt in and 600 pt up.
struct TypedBox {
  std::wstring pdf;
  std::string before;   // the file as written, before any save
  std::wstring screens;  // the folder of this test's screenshots
  HWND edit = nullptr;
  RECT placed{};  // the editor, in the window's client
  POINT click{};  // where the text tool clicked, on the screen
};

::testing::AssertionResult OpenAndTypeNewBox(ProgramRun& run, const wchar_t* doc, const wchar_t* name,
                                             TypedBox& typed) {
  typed.pdf = WriteWhitePage(doc, name);
  if (typed.pdf.empty() || !ReadTestFile(typed.pdf, typed.before))
    return ::testing::AssertionFailure() << "the test page was not written";
  if (!StartProgramWindow(run, ScriptArguments(L"wait:240000;quit", {typed.pdf})))
    return ::testing::AssertionFailure() << "no visible main window";
  HWND window = run.window;
  if (!WaitForDocument(run, name)) return ::testing::AssertionFailure() << "the document did not open";
  const std::wstring folder = LanguageShot(ShotFolder(L"markup-run"), L"markup-run", name);
  typed.screens = folder.substr(0, folder.size() - 4);  // no ".png": a folder
  CreateDirectoryW(typed.screens.c_str(), nullptr);
  if (!ShowMarkupRow(window, typed.screens)) return ::testing::AssertionFailure() << "Ctrl+Shift+A showed no markup row";
  const D2D1_RECT_F r = PageViewOf(window, {static_cast<float>(kPageWidth / kPageHeight)}, true).page;
  typed.click = PointOnPage(r, kPageWidth, kPageHeight, 100, 600);
  const POINT clickInClient = typed.click;
  ClientToScreen(window, &typed.click);

  ClickScreenAt(MarkupToolButton(window, Cmd::TextTool));
  ClickScreenAt(typed.click);
  typed.edit = WaitForVisibleControl(window, 904);
  if (!typed.edit) return ::testing::AssertionFailure() << "the click with the text tool opened no editor";
  TapKeys(L"KEEP");
  if (!WaitUntil([&] { return ControlText(typed.edit) == L"keep"; }))
    return ::testing::AssertionFailure() << "the editor holds " << ToUtf8(ControlText(typed.edit));
  typed.placed = WaitForChildPlace(window, typed.edit,
                                   [&](const RECT& e) { return std::abs(e.left - clickInClient.x) <= 2; });
  return ::testing::AssertionSuccess();
}

// Esc while typing into a new text box with the colour palette open closes the palette alone: the
// editor stays with the typed text. A second Esc ends the edit keeping the text: the box shows on
// the page and the saved file holds it.
TEST(MarkupRun, EscapeClosesThePaletteAndKeepsTheTypedText) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ProgramRun run;
  TypedBox typed;
  ASSERT_TRUE(OpenAndTypeNewBox(run, L"markup-escape-doc", L"escape", typed));
  HWND window = run.window;
  HWND edit = typed.edit;
  const std::wstring& pdf = typed.pdf;
  const std::wstring& screens = typed.screens;
  const RECT placed = typed.placed;
  const POINT click = typed.click;

  // The palette: what changes on the screen outside the editor (whose caret blinks) when it opens.
  Screen closed, open;
  ASSERT_TRUE(CaptureSteady(window, screens, kStateWaitMs, &closed)) << "the window never came to rest";
  ClickScreenAt(MarkupToolButton(window, Cmd::ColorPopup));
  RECT palette{};
  auto changed = [&](const Screen& a, const Screen& b) {
    RECT box{LONG_MAX, LONG_MAX, -1, -1};
    for (int y = 0; y < static_cast<int>(a.picture.height); ++y)
      for (int x = 0; x < static_cast<int>(a.picture.width); ++x) {
        if (x >= placed.left - 4 && x < placed.right + 4 && y >= placed.top - 4 && y < placed.bottom + 4) continue;
        if (a.Pixel(x, y) == b.Pixel(x, y)) continue;
        box = RECT{std::min(box.left, static_cast<LONG>(x)), std::min(box.top, static_cast<LONG>(y)),
                   std::max(box.right, static_cast<LONG>(x + 1)), std::max(box.bottom, static_cast<LONG>(y + 1))};
      }
    return box;
  };
  ASSERT_TRUE(CaptureUntil(window, screens, kStateWaitMs, &open, [&](const Screen& c) {
    palette = changed(closed, c);
    return palette.right - palette.left > 40 && palette.bottom - palette.top > 40;
  })) << "the colour palette did not open";
  // The pointer goes back to where it was (over the editor), so that the button it pressed shows
  // as before, without its hover and tip.
  MoveCursorTo(click);
  CaptureSteady(window, screens, kStateWaitMs, &open);
  palette = changed(closed, open);
  ASSERT_TRUE(palette.right - palette.left > 40 && palette.bottom - palette.top > 40) << "the palette closed";
  ASSERT_TRUE(IsWindow(edit) && FocusOf(window) == edit) << "opening the palette took the keys from the editor";

  // The first Esc closes the palette; the editor stays with its text.
  Tap(VK_ESCAPE);
  Screen after;
  EXPECT_TRUE(CaptureUntil(window, screens, kStateWaitMs, &after,
                           [&](const Screen& c) { return SameRegion(closed, c, palette); }))
      << "Esc did not close the palette";
  EXPECT_TRUE(IsWindow(edit) && IsWindowVisible(edit)) << "Esc to close the palette threw the text box away";
  if (IsWindow(edit)) {
    EXPECT_EQ(ControlText(edit), L"keep");
  }

  // The second Esc ends the edit and keeps the box with its text.
  Tap(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "the second Esc left the editor open";
  const RECT box{placed.left, placed.top, placed.right - 40, placed.bottom};
  EXPECT_TRUE(CaptureSteady(window, screens, kStateWaitMs, &after, [&](const Screen& c) {
    return Count(c, box, Dark) > 20;
  })) << "no text box where the text was typed";
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(run, pdf, L"escape", typed.before, &saved)) << "Ctrl+S did not write the file";
  const std::vector<std::string> boxes = SavedTextBoxes(saved);
  EXPECT_EQ(boxes, std::vector<std::string>{"keep"}) << "the saved file does not hold the typed text box";
  EndProgram(run);
  CoUninitialize();
}

// Ctrl+Z while typing into a new text box takes back the typing, and a second Ctrl+Z the box;
// Ctrl+Y brings the box back with its text. In an existing box Ctrl+Z takes back a new text and
// Ctrl+Y brings it again; the saved file holds what the box was left with.
TEST(MarkupRun, UndoWhileTypingTakesTheBoxAwayAndRedoBringsItBack) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ProgramRun run;
  TypedBox typed;
  ASSERT_TRUE(OpenAndTypeNewBox(run, L"markup-undo-typing-doc", L"undotyping", typed));
  HWND window = run.window;
  HWND edit = typed.edit;
  const std::wstring& pdf = typed.pdf;
  const std::wstring& screens = typed.screens;
  const RECT placed = typed.placed;
  const RECT box{placed.left, placed.top, placed.right - 40, placed.bottom};

  PressKeyChord({VK_CONTROL, 'Z'});
  EXPECT_TRUE(WaitUntil([&] { return IsWindow(edit) && ControlText(edit).empty(); }))
      << "Ctrl+Z did not take back the typing in the editor";
  PressKeyChord({VK_CONTROL, 'Z'});
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "a second Ctrl+Z left the editor open";
  Screen shown;
  EXPECT_TRUE(CaptureSteady(window, screens, kStateWaitMs, &shown, [&](const Screen& c) {
    return Count(c, box, Dark) == 0;
  })) << "Ctrl+Z left the text box on the page";
  PressKeyChord({VK_CONTROL, 'Y'});
  EXPECT_TRUE(CaptureSteady(window, screens, kStateWaitMs, &shown, [&](const Screen& c) {
    return Count(c, box, Dark) > 20;
  })) << "Ctrl+Y did not bring the text box back with its text";

  // A new text typed into the box, taken back with Ctrl+Z. (A double click opens the editor; the
  // clicks go again until one pair arrives as a double click.)
  POINT onBox{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  ClientToScreen(window, &onBox);
  HWND again = nullptr;
  WaitUntil([&] {
    ClickScreenAt(onBox);
    ClickScreenAt(onBox);
    return (again = WaitForVisibleControl(window, 904, 2000)) != nullptr;
  });
  ASSERT_TRUE(again) << "a double click on the box opened no editor";
  EXPECT_TRUE(WaitUntil([&] { return ControlText(again) == L"keep"; })) << "the editor does not hold the box's text";
  PressKeyChord({VK_CONTROL, 'A'});
  TapKeys(L"MORE");
  ASSERT_TRUE(WaitUntil([&] { return ControlText(again) == L"more"; }))
      << "the editor holds " << ToUtf8(ControlText(again));
  PressKeyChord({VK_CONTROL, 'Z'});
  EXPECT_TRUE(WaitUntil([&] { return ControlText(again) == L"keep"; })) << "Ctrl+Z did not give back the old text";
  PressKeyChord({VK_CONTROL, 'Y'});
  EXPECT_TRUE(WaitUntil([&] { return ControlText(again) == L"more"; })) << "Ctrl+Y did not bring the new text again";
  TapKeys(std::wstring(1, VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(again); })) << "Enter left the editor open";
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(run, pdf, L"undotyping", typed.before, &saved)) << "Ctrl+S did not write the file";
  EXPECT_EQ(SavedTextBoxes(saved), std::vector<std::string>{"more"}) << "the box does not hold its new text";
  EndProgram(run);
  CoUninitialize();
}

}  // namespace
