// The whole program: the markup row's colour popup and signature popup open under their buttons,
// the new-signature row opens the pad, two strokes written with the real mouse show in the box,
// and "完成" writes a new transparent PNG into the signatures folder of the test's user profile
// (removed again at the end). Screenshots of each step go to TESSARO_SHOT_DIR when it is set
// (kept for a look), else to a temporary folder.
#include <gtest/gtest.h>

#include <functional>

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shell/AppState.h"
#include "shell/Translate.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"
#include "shell/Graphics.h"
#include "view/SignatureFiles.h"
#include "view/SignatureImages.h"
#include "view/ToolPopupRules.h"

namespace {

std::wstring Lang() { return Translate(L"好") == L"OK" ? L"en" : L"zh"; }

// The program on a new file of `pages` pages in `work` with the markup row shown, once the row is
// on the screen: the keys that show it are real input, which the window takes after any posted
// clicks.
bool StartWithMarkupRow(ProgramRun& run, const std::wstring& work, int pages = 2) {
  const std::wstring pdf = work + L"\\doc.pdf";
  if (!WriteTestFile(pdf, MakeSimplePdf(pages))) return false;
  if (!StartProgramWindow(run, ScriptArguments(L"wait:300000;quit", {pdf}))) return false;
  WaitForDocument(run, L"doc");
  BringToFront(run.window);
  return ShowMarkupRow(run.window, work);
}

void Click(HWND window, float x, float y) { PostClick(window, x, y); }

// A stroke through the client points, with the system's mouse.
void Stroke(HWND window, const std::vector<POINT>& points) {
  auto screen = [&](POINT p) {
    ClientToScreen(window, &p);
    return p;
  };
  POINT first = screen(points.front());
  SetCursorPos(first.x, first.y);
  SendMouse(MOUSEEVENTF_MOVE, 30);
  SendMouse(MOUSEEVENTF_LEFTDOWN, 30);
  for (size_t i = 1; i < points.size(); ++i) {
    POINT from = screen(points[i - 1]), to = screen(points[i]);
    for (int step = 1; step <= 6; ++step) {
      SetCursorPos(from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6);
      SendMouse(MOUSEEVENTF_MOVE, 30);
    }
  }
  SendMouse(MOUSEEVENTF_LEFTUP, 30);
}

// Captures the window once it shows what `drawn` looks for (or the last capture when it never
// does: the checks then say what is missing), keeping a copy under a telling name.
bool Shot(HWND window, const std::wstring& work, const std::wstring& name, Screen* screen,
          const std::function<bool(const Screen&)>& drawn = [](const Screen&) { return true; }) {
  CaptureUntil(window, work, kStateWaitMs, screen, drawn);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (screen->picture.width > 0 || CaptureClient(window, work, screen)) {
      // Keep a copy under a telling name.
      WIN32_FIND_DATAW found;
      std::wstring newest;
      FILETIME best{};
      HANDLE search = FindFirstFileW((work + L"\\screen-*.png").c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        do {
          if (CompareFileTime(&found.ftLastWriteTime, &best) >= 0) {
            best = found.ftLastWriteTime;
            newest = found.cFileName;
          }
        } while (FindNextFileW(search, &found));
        FindClose(search);
      }
      if (!newest.empty())
        CopyFileW((work + L"\\" + newest).c_str(),
                  (ShotFolder(L"tess-sigpad-shots") + L"\\" + name + L"-" + Lang() + L".png").c_str(), FALSE);
      return true;
    }
    Sleep(300);
  }
  return false;
}

// The signature files that came beside `before`, once one came or `waitMs` passed (a signature
// is written whole, under a new name).
std::vector<std::wstring> NewFiles(const std::wstring& folder, const std::vector<std::wstring>& before, DWORD waitMs) {
  std::vector<std::wstring> added;
  WaitUntil(
      [&] {
        for (const std::wstring& path : ListSavedSignatures(folder))
          if (std::find(before.begin(), before.end(), path) == before.end()) added.push_back(path);
        return !added.empty();
      },
      waitMs);
  return added;
}

bool Near(unsigned a, unsigned b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance) return false;
  return true;
}

int InkPixels(const Screen& screen, const UiRect& r) {
  int n = 0;
  for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
    for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
      unsigned p = screen.Pixel(x, y);
      if ((p & 255) > ((p >> 16) & 255) + 20 && ((p >> 16) & 255) < 90) ++n;  // dark blue
    }
  return n;
}

TEST(SignaturePadRun, PopupsPadStrokesAndASavedSignature) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const float s = GetDpiForSystem() / 96.0f;
  const std::wstring work = MakeTestFolder(L"sigpad-run");
  const std::wstring signatures = GetSignaturesDir();
  ASSERT_FALSE(signatures.empty());
  const std::vector<std::wstring> before = ListSavedSignatures(signatures);

  ProgramRun run;
  ASSERT_TRUE(StartWithMarkupRow(run, work)) << "no window with the markup row";
  HWND window = run.window;
  RECT client{};
  GetClientRect(window, &client);

  // The colour popup under its button.
  const UiRect colourButton{322 * s, 82 * s, 358 * s, 112 * s};
  Click(window, (colourButton.left + colourButton.right) / 2, (colourButton.top + colourButton.bottom) / 2);
  ToolPopupLayout colours = LayoutToolPopup(2, colourButton, 0, s, static_cast<float>(client.right));
  auto colourShown = [&](const Screen& screen, int i) {
    const UiRect& item = colours.items[static_cast<size_t>(i)];
    const unsigned got =
        screen.Pixel(static_cast<int>((item.left + item.right) / 2), static_cast<int>((item.top + item.bottom) / 2));
    const float* c = kPopupColors[i];
    const unsigned want = (static_cast<unsigned>(c[0] * 255) << 16) | (static_cast<unsigned>(c[1] * 255) << 8) |
                          static_cast<unsigned>(c[2] * 255);
    return Near(got, want, 6);
  };
  Screen screen;
  ASSERT_TRUE(Shot(window, work, L"run-colour-popup", &screen,
                   [&](const Screen& c) { return colourShown(c, 0) && colourShown(c, 4); }));
  for (int i : {0, 4}) EXPECT_TRUE(colourShown(screen, i)) << "colour " << i;
  // Choosing the red closes it.
  const UiRect& red = colours.items[4];
  Click(window, (red.left + red.right) / 2, (red.top + red.bottom) / 2);
  CaptureUntil(window, work, kStateWaitMs, &screen, [&](const Screen& c) { return !colourShown(c, 0); });

  // The signature popup: one row per saved signature and the new-signature row last.
  const UiRect signatureButton{268 * s, 82 * s, 304 * s, 112 * s};
  Click(window, (signatureButton.left + signatureButton.right) / 2, (signatureButton.top + signatureButton.bottom) / 2);
  ToolPopupLayout rows = LayoutToolPopup(1, signatureButton, before.size(), s, static_cast<float>(client.right));
  const UiRect newRow = rows.items.back();
  ASSERT_TRUE(Shot(window, work, L"run-signature-popup", &screen, [&](const Screen& c) {
    return Near(c.Pixel(static_cast<int>(newRow.left + 8 * s), static_cast<int>(newRow.top + 4 * s)), 0xe1e1e3, 10);
  }));
  ASSERT_LT(newRow.bottom, client.bottom) << "too many saved signatures in the profile to reach the new row";
  const unsigned rowPixel = screen.Pixel(static_cast<int>(newRow.left + 8 * s), static_cast<int>(newRow.top + 4 * s));
  EXPECT_TRUE(Near(rowPixel, 0xe1e1e3, 10)) << std::hex << rowPixel;

  // The new-signature row opens the pad; two strokes with the real mouse.
  Click(window, (newRow.left + newRow.right) / 2, (newRow.top + newRow.bottom) / 2);
  const float left = std::round((client.right - 560 * s) / 2), top = std::round((client.bottom - 368 * s) / 2);
  const UiRect box{left + 24 * s, top + 92 * s, left + 536 * s, top + 292 * s};
  // The pad fades in over a quarter of a second; a loaded machine may show it later.
  ASSERT_TRUE(Shot(window, work, L"run-signature-pad", &screen, [&](const Screen& c) {
    return c.Pixel(static_cast<int>(box.left + 12 * s), static_cast<int>(box.top + 12 * s)) == 0xffffffu &&
           Near(c.Pixel(static_cast<int>(left + 12 * s), static_cast<int>(top + 12 * s)), 0x29292b, 3);
  }));
  EXPECT_EQ(screen.Pixel(static_cast<int>(box.left + 12 * s), static_cast<int>(box.top + 12 * s)), 0xffffffu)
      << "the white writing box";
  EXPECT_TRUE(Near(screen.Pixel(static_cast<int>(left + 12 * s), static_cast<int>(top + 12 * s)), 0x29292b, 3))
      << "the card";
  auto p = [&](float fx, float fy) {
    return POINT{static_cast<LONG>(box.left + fx * (box.right - box.left)),
                 static_cast<LONG>(box.top + fy * (box.bottom - box.top))};
  };
  SetForegroundWindow(window);
  Stroke(window, {p(0.1f, 0.6f), p(0.2f, 0.3f), p(0.3f, 0.7f), p(0.4f, 0.35f), p(0.55f, 0.65f)});
  Stroke(window, {p(0.6f, 0.4f), p(0.85f, 0.55f)});
  ASSERT_TRUE(Shot(window, work, L"run-signature-strokes", &screen, [&](const Screen& c) {
    return InkPixels(c, box) > 100;
  }));
  EXPECT_GT(InkPixels(screen, box), 100) << "the strokes show in the box";

  // "完成" (84 px wide at the card's right, 24 px in) saves the signature.
  const UiRect done{left + 536 * s - 84 * s, top + 312 * s, left + 536 * s, top + 344 * s};
  Click(window, (done.left + done.right) / 2, (done.top + done.bottom) / 2);
  std::vector<std::wstring> added = NewFiles(signatures, before, kStateWaitMs);
  ASSERT_EQ(added.size(), 1u) << "one new signature file";
  TestPicture picture;
  // The file appears whole (it is renamed into place), but a read the moment it appeared was
  // refused once on a loaded machine: it is read again until it reads.
  ASSERT_TRUE(WaitUntil([&] { return ReadTestPicture(added[0], &picture); }));
  const std::wstring name = added[0].substr(added[0].find_last_of(L'\\') + 1);
  EXPECT_EQ(name.rfind(L"sig-", 0), 0u) << "named sig-<ticks>.png";
  // The strokes span 0.1..0.85 across: 0.81 x 1536 pixels with the margins. Down they span
  // 0.3..0.7, but the system may merge pointer moves of a busy window, so a corner of a stroke can
  // be cut; the presses and the last moves of the strokes (0.4..0.65) always count.
  EXPECT_NEAR(static_cast<double>(picture.width), 1244, 16);
  EXPECT_GE(picture.height, 0.37 * 600 - 4);
  EXPECT_LE(picture.height, 0.52 * 600 + 4);
  int opaque = 0, clear = 0;
  for (size_t i = 3; i < picture.bgra.size(); i += 4) {
    if (picture.bgra[i] == 255) ++opaque;
    if (picture.bgra[i] == 0) ++clear;
  }
  EXPECT_GT(opaque, 1000) << "ink";
  EXPECT_GT(clear, opaque) << "a transparent background";
  ASSERT_TRUE(Shot(window, work, L"run-after-done", &screen, [&](const Screen& c) {
    return !Near(c.Pixel(static_cast<int>(left + 12 * s), static_cast<int>(top + 12 * s)), 0x29292b, 3);
  }));
  EXPECT_FALSE(Near(screen.Pixel(static_cast<int>(left + 12 * s), static_cast<int>(top + 12 * s)), 0x29292b, 3))
      << "the pad's card is gone";

  for (const std::wstring& path : added) DeleteFileW(path.c_str());
}


// A photo of straight BGRA pixels written as a PNG file.
std::wstring WritePhoto(const std::wstring& path, UINT w, UINT h, std::vector<BYTE> bgra) {
  Microsoft::WRL::ComPtr<IWICBitmap> bitmap;
  if (FAILED(gWicFactory->CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppBGRA, w * 4,
                                                 static_cast<UINT>(bgra.size()), bgra.data(), &bitmap)) ||
      !WriteTestFile(path, EncodePng(gWicFactory, bitmap.Get(), GUID_WICPixelFormat32bppBGRA)))
    return L"";
  return path;
}

// Opens the pad from the signature popup of a program showing the markup row, each click once
// the screen shows what it clicks.
void OpenPad(HWND window, float s, const RECT& client, size_t savedCount, const std::wstring& work) {
  const UiRect button{268 * s, 82 * s, 304 * s, 112 * s};
  Click(window, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
  const UiRect row = LayoutToolPopup(1, button, savedCount, s, static_cast<float>(client.right)).items.back();
  Screen screen;
  CaptureUntil(window, work, kStateWaitMs, &screen, [&](const Screen& c) {
    return Near(c.Pixel(static_cast<int>(row.left + 8 * s), static_cast<int>(row.top + 4 * s)), 0xe1e1e3, 10);
  });
  Click(window, (row.left + row.right) / 2, (row.top + row.bottom) / 2);
  const float left = std::round((client.right - 560 * s) / 2), top = std::round((client.bottom - 368 * s) / 2);
  CaptureUntil(window, work, kStateWaitMs, &screen, [&](const Screen& c) {
    return c.Pixel(static_cast<int>(left + 36 * s), static_cast<int>(top + 104 * s)) == 0xffffffu;
  });
}

// Chooses the photo in the program's file dialog; false when no dialog came.
bool ChoosePhoto(DWORD pid, const std::wstring& path, std::wstring* title) {
  HWND dialog = FindProcessDialog(pid, nullptr, kStateWaitMs);
  if (!dialog) return false;
  wchar_t text[128] = {};
  GetWindowTextW(dialog, text, 128);
  *title = text;
  return PickInOpenDialog(dialog, path);
}

TEST(SignaturePadRun, PhotoImportThroughTheFileDialog) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (!gWicFactory) CreateUiFactories();
  ASSERT_TRUE(gWicFactory);
  const float s = GetDpiForSystem() / 96.0f;
  const std::wstring work = MakeTestFolder(L"sigpad-photo");
  // A grey sheet with a dark 50 x 10 mark, and a blank white sheet.
  std::vector<BYTE> sheet(120 * 80 * 4, 235);
  for (UINT y = 30; y < 40; ++y)
    for (UINT x = 40; x < 90; ++x) {
      BYTE* p = &sheet[(y * 120 + x) * 4];
      p[0] = 70;
      p[1] = p[2] = 15;
    }
  const std::wstring photo = WritePhoto(work + L"\\photo.png", 120, 80, sheet);
  const std::wstring blank = WritePhoto(work + L"\\blank.png", 64, 48, std::vector<BYTE>(64 * 48 * 4, 255));
  ASSERT_FALSE(photo.empty());
  ASSERT_FALSE(blank.empty());
  const std::wstring signatures = GetSignaturesDir();
  const std::vector<std::wstring> before = ListSavedSignatures(signatures);

  ProgramRun run;
  ASSERT_TRUE(StartWithMarkupRow(run, work, 1)) << "no window with the markup row";
  HWND window = run.window;
  RECT client{};
  GetClientRect(window, &client);

  const float left = std::round((client.right - 560 * s) / 2), top = std::round((client.bottom - 368 * s) / 2);
  // "从照片导入…" starts 24 px in from the card's left and is at least 84 px wide.
  const float importX = left + 24 * s + 40 * s, importY = top + 328 * s;
  OpenPad(window, s, client, before.size(), work);
  PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<int>(importX), static_cast<int>(importY)));
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<int>(importX), static_cast<int>(importY)));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<int>(importX), static_cast<int>(importY)));
  std::wstring title;
  ASSERT_TRUE(ChoosePhoto(run.pi.dwProcessId, photo, &title)) << "no file dialog";
  EXPECT_EQ(title, Translate(L"选一张签名的照片（写在白纸上）"));
  std::vector<std::wstring> added = NewFiles(signatures, before, kStateWaitMs);
  ASSERT_EQ(added.size(), 1u) << "the photo's ink became a signature";
  TestPicture picture;
  // The file appears whole (it is renamed into place), but a read the moment it appeared was
  // refused once on a loaded machine: it is read again until it reads.
  ASSERT_TRUE(WaitUntil([&] { return ReadTestPicture(added[0], &picture); }));
  EXPECT_EQ(picture.width, 74u) << "the mark and 12 pixels around it";
  EXPECT_EQ(picture.height, 34u);
  if (picture.width == 74 && picture.height == 34) {
    EXPECT_EQ(picture.bgra[3], 0) << "the paper is transparent";
    EXPECT_EQ(picture.bgra[(17 * 74 + 37) * 4 + 3], 255) << "the ink is opaque";
  }

  // A blank sheet gives no signature (the program says so in the window).
  std::vector<std::wstring> now = ListSavedSignatures(signatures);
  OpenPad(window, s, client, now.size(), work);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<int>(importX), static_cast<int>(importY)));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<int>(importX), static_cast<int>(importY)));
  ASSERT_TRUE(ChoosePhoto(run.pi.dwProcessId, blank, &title)) << "no file dialog";
  EXPECT_TRUE(NewFiles(signatures, now, 2000).empty());
  // The in-window message with its blue button, below the toolbar (which has a blue button too).
  auto blueOf = [&](const Screen& screen) {
    int n = 0;
    for (int y = static_cast<int>(130 * s); y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) n += Near(screen.Pixel(x, y), 0x0a85ff, 8);
    return n;
  };
  Screen screen;
  ASSERT_TRUE(Shot(window, work, L"run-photo-without-ink", &screen,
                   [&](const Screen& c) { return blueOf(c) >= 500; }));
  const int blue = blueOf(screen);
  EXPECT_GE(blue, 500) << "no message that the photo held no handwriting";

  for (const std::wstring& path : added) DeleteFileW(path.c_str());
}

// The open search box hides under the pad: a real click where it was and typed keys do not reach
// it; when the pad closes it shows again with its text and the keys.
TEST(SignaturePadRun, TheSearchBoxTakesNothingUnderThePad) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const float s = GetDpiForSystem() / 96.0f;
  const std::wstring work = MakeTestFolder(L"sigpad-search");
  ProgramRun run;
  ASSERT_TRUE(StartWithMarkupRow(run, work)) << "no window with the markup row";
  HWND window = run.window;
  RECT client{};
  GetClientRect(window, &client);
  HWND edit = OpenSearchBox(window);
  ASSERT_TRUE(edit) << "Ctrl+F shows no search box";
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; }));
  TapKeys(L"AB");
  ASSERT_TRUE(WaitUntil([&] { return ControlText(edit) == L"ab"; }));
  RECT box{};
  GetWindowRect(edit, &box);
  RECT inClient = box;
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&inClient), 2);
  // Light pixels of the box's text on the screen.
  auto textPixels = [&](const Screen& shot) {
    int n = 0;
    for (int y = inClient.top; y < inClient.bottom; ++y)
      for (int x = inClient.left; x < inClient.right; ++x) n += Near(shot.Pixel(x, y), 0xf5f5f7, 40);
    return n;
  };
  Screen typed;
  ASSERT_TRUE(WaitUntil([&] { return CaptureClient(window, work, &typed) && textPixels(typed) > 10; }))
      << "the typed text is not on the screen";

  OpenPad(window, s, client, ListSavedSignatures(GetSignaturesDir()).size(), work);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(edit); })) << "the search box shows over the pad";
  EXPECT_NE(FocusOf(window), edit) << "the hidden box keeps the keys";
  Screen screen;
  EXPECT_TRUE(Shot(window, work, L"run-pad-over-search", &screen));
  // A real click where the box was, then keys, then Esc, which closes the pad.
  SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  SendMouse(MOUSEEVENTF_MOVE);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_NE(FocusOf(window), edit) << "a click under the pad gave the box the keys";
  TapKeys(L"ZZ");
  EXPECT_TRUE(Shot(window, work, L"run-pad-over-search-typed", &screen));
  SendKey(VK_ESCAPE, false);
  SendKey(VK_ESCAPE, true);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(edit) != FALSE; })) << "the box did not come back";
  EXPECT_EQ(ControlText(edit), L"ab") << "keys typed under the pad reached the box";
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; })) << "the box did not get the keys back";
  TapKeys(L"C");
  EXPECT_TRUE(WaitUntil([&] { return ControlText(edit) == L"abc"; }));
  EXPECT_TRUE(WaitUntil([&] {
    return Shot(window, work, L"run-search-after-pad", &screen) && textPixels(screen) > textPixels(typed) + 3;
  })) << "the letter typed after the pad is not on the screen";
}

}  // namespace
