// The window's graphics device and UI text on a real window under the real Direct2D: drawing and
// measuring UI text, formats following the scale, a missing format, resizing while minimised,
// a device rebuild that fails and is tried again, an idle window that draws nothing, and an
// empty window that draws nothing while the mouse moves over it, and a glow that a painter asks
// frames for runs to its end.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/MainWindow.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "commands/MenuBar.h"
#include "view/ViewState.h"
#include "view/View.h"
#include "support/WindowLoop.h"

namespace {

template <typename T>
void ReleaseOne(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

class GraphicsDevice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    CreateUiFactories();
    // The settings file of the test prefix is not read: recent files left there by other tests
    // would put rows on the welcome screen, whose hover rightly asks for frames.
    gScriptMode = true;
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TessaroGraphicsTest";
    RegisterClassExW(&wc);
  }

  void SetUp() override {
    gScale = 1.0f;
    window_ = CreateWindowExW(0, L"TessaroGraphicsTest", L"t", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window_);
    gMainWnd = window_;
    ASSERT_TRUE(CreateDeviceResources());
    CreateTargetBitmap();
  }

  void TearDown() override {
    ReleaseDeviceResources();
    ReleaseTextFormats();
    gMainWnd = nullptr;
    DestroyWindow(window_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // Draws with fn into a new w x h bitmap cleared to black and returns its BGRA pixels.
  template <typename Fn>
  std::vector<BYTE> DrawToPixels(UINT w, UINT h, Fn fn) {
    std::vector<BYTE> out;
    D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    D2D1_BITMAP_PROPERTIES1 readProps = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ID2D1Bitmap1 *target = nullptr, *readable = nullptr;
    ID2D1Image* previous = nullptr;
    if (SUCCEEDED(gD2DContext->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, props, &target)) &&
        SUCCEEDED(gD2DContext->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, readProps, &readable))) {
      gD2DContext->GetTarget(&previous);
      gD2DContext->SetTarget(target);
      gD2DContext->BeginDraw();
      gD2DContext->Clear(D2D1::ColorF(0, 0, 0, 1));
      fn();
      HRESULT hr = gD2DContext->EndDraw();
      gD2DContext->SetTarget(previous);
      D2D1_MAPPED_RECT mapped{};
      if (SUCCEEDED(hr) && SUCCEEDED(readable->CopyFromBitmap(nullptr, target, nullptr)) &&
          SUCCEEDED(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped))) {
        for (UINT y = 0; y < h; ++y) out.insert(out.end(), mapped.bits + y * mapped.pitch, mapped.bits + y * mapped.pitch + w * 4);
        readable->Unmap();
      }
    }
    ReleaseOne(previous);
    ReleaseOne(readable);
    ReleaseOne(target);
    return out;
  }

  static int MaxGreen(const std::vector<BYTE>& px) {
    int m = 0;
    for (size_t i = 1; i < px.size(); i += 4) m = std::max(m, static_cast<int>(px[i]));
    return m;
  }

  // Pixel size of the context's target; 0 x 0 without one.
  static D2D1_SIZE_U TargetSize() {
    D2D1_SIZE_U size{0, 0};
    ID2D1Image* target = nullptr;
    gD2DContext->GetTarget(&target);
    ID2D1Bitmap1* bitmap = nullptr;
    if (target && SUCCEEDED(target->QueryInterface(__uuidof(ID2D1Bitmap1), reinterpret_cast<void**>(&bitmap))))
      size = bitmap->GetPixelSize();
    ReleaseOne(bitmap);
    ReleaseOne(target);
    return size;
  }

  HWND window_ = nullptr;
};

TEST_F(GraphicsDevice, DeviceContextTargetsTheBackBuffer) {
  ASSERT_TRUE(gD2DContext && gSwapChain && gBrush && gD3DDevice);
  ID2D1Image* target = nullptr;
  gD2DContext->GetTarget(&target);
  ASSERT_TRUE(target);
  ID2D1Bitmap1* bitmap = nullptr;
  ASSERT_TRUE(SUCCEEDED(target->QueryInterface(__uuidof(ID2D1Bitmap1), reinterpret_cast<void**>(&bitmap))));
  D2D1_SIZE_U size = bitmap->GetPixelSize();
  EXPECT_EQ(size.width, 320u);
  EXPECT_EQ(size.height, 200u);
  EXPECT_EQ(bitmap->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_IGNORE);
  float dx = 0, dy = 0;
  gD2DContext->GetDpi(&dx, &dy);
  EXPECT_EQ(dx, 96);
  bitmap->Release();
  target->Release();
}

TEST_F(GraphicsDevice, UiTextDrawsAndHonoursAlphaThreshold) {
  auto draw = [&](float alpha) {
    return DrawToPixels(200, 40, [&] { DrawUiText(L"看 PDF，合并", 4, 0, 0, 200, 40, 1, 1, 1, alpha); });
  };
  EXPECT_GT(MaxGreen(draw(1.0f)), 200);
  EXPECT_EQ(MaxGreen(draw(0.003f)), 0);  // alpha 0.003 or less draws nothing
  EXPECT_GT(MaxGreen(draw(0.004f)), 0);
  EXPECT_EQ(MaxGreen(DrawToPixels(200, 40, [] { DrawUiText(L"", 4, 0, 0, 200, 40, 1, 1, 1, 1); })), 0);
}

TEST_F(GraphicsDevice, MeasuringUiText) {
  EXPECT_EQ(MeasureUiText(L"", 4), 0);
  float one = MeasureUiText(L"合并", 4);
  EXPECT_GT(one, 10);
  EXPECT_GT(MeasureUiText(L"合并合并", 4), one * 1.8f);
  float lineHeight = MeasureWrappedHeight(L"合并", 400);
  EXPECT_NEAR(lineHeight, 22.4f, 0.5f);        // one line of the wrapped format
  EXPECT_NEAR(MeasureWrappedHeight(std::wstring(60, L'合'), 200), 22.4f * 5, 23);
}

TEST_F(GraphicsDevice, FormatsFollowTheScale) {
  IDWriteTextFormat* before = GetTextFormat(4);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->GetFontSize(), 14);
  EXPECT_EQ(GetTextFormat(4), before);  // built once per scale
  float narrow = MeasureUiText(L"合并", 4);
  gScale = 1.5f;
  IDWriteTextFormat* after = GetTextFormat(4);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->GetFontSize(), 21);
  EXPECT_EQ(GetTextFormat(0)->GetFontSize(), 36);
  EXPECT_NEAR(MeasureUiText(L"合并", 4), narrow * 1.5f, 1.0f);
  // Single-line formats trim with an ellipsis; wrapped ones never trim.
  DWRITE_TRIMMING trim{};
  IDWriteInlineObject* sign = nullptr;
  after->GetTrimming(&trim, &sign);
  EXPECT_EQ(trim.granularity, DWRITE_TRIMMING_GRANULARITY_CHARACTER);
  EXPECT_TRUE(sign);
  ReleaseOne(sign);
  GetTextFormat(11)->GetTrimming(&trim, &sign);
  EXPECT_EQ(trim.granularity, DWRITE_TRIMMING_GRANULARITY_NONE);
  EXPECT_EQ(GetTextFormat(11)->GetWordWrapping(), DWRITE_WORD_WRAPPING_WRAP);
  EXPECT_EQ(GetTextFormat(4)->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
  ReleaseOne(sign);
  gScale = 1.0f;
}

TEST_F(GraphicsDevice, MissingFormatIsNeverUsed) {
  ReleaseTextFormats();
  IDWriteFactory* factory = gDWriteFactory;
  gDWriteFactory = nullptr;  // no format can be made
  EXPECT_EQ(GetTextFormat(4), nullptr);
  auto px = DrawToPixels(100, 30, [] { DrawUiText(L"合并", 4, 0, 0, 100, 30, 1, 1, 1, 1); });
  EXPECT_FALSE(px.empty());  // the drawing pass itself is unharmed
  EXPECT_EQ(MaxGreen(px), 0);
  EXPECT_EQ(MeasureUiText(L"合并", 4), 0);
  gScale = 1.25f;
  EXPECT_EQ(MeasureWrappedHeight(L"合并", 100), 20 * 1.25f);
  gScale = 1.0f;
  gDWriteFactory = factory;
  EXPECT_TRUE(GetTextFormat(4));  // made as soon as it can be
}

TEST_F(GraphicsDevice, MinimisedWindowKeepsItsBuffers) {
  SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT rc{};
  GetClientRect(window_, &rc);
  ASSERT_EQ(rc.right, 0);
  ResizeSwapChain();
  EXPECT_EQ(TargetSize().width, 320u) << "an empty client area keeps the last buffers";
  EXPECT_EQ(TargetSize().height, 200u);
  DXGI_SWAP_CHAIN_DESC1 desc{};
  gSwapChain->GetDesc1(&desc);
  EXPECT_EQ(desc.Width, 320u);
  RenderFrame();  // still drawable

  SetWindowPos(window_, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ResizeSwapChain();
  EXPECT_EQ(TargetSize().width, 400u);
  EXPECT_EQ(TargetSize().height, 300u);
}

TEST_F(GraphicsDevice, FailedRebuildIsTriedAgainOnTheNextFrame) {
  EXPECT_EQ(ChooseFrameDeviceAction(true, true), FrameDeviceAction::Draw);
  EXPECT_EQ(ChooseFrameDeviceAction(false, true), FrameDeviceAction::RetryRebuild);
  EXPECT_EQ(ChooseFrameDeviceAction(false, false), FrameDeviceAction::Skip);

  // The rebuild after a device loss fails (no window to bind a swap chain to) ...
  gMainWnd = nullptr;
  RebuildDevice();
  EXPECT_EQ(gD2DContext, nullptr);
  EXPECT_EQ(gSwapChain, nullptr);
  gNeedsRepaint = true;
  RenderFrame();  // ... and fails again: nothing drawn, the request is dropped
  EXPECT_EQ(gD2DContext, nullptr);
  EXPECT_FALSE(gNeedsRepaint);

  // The next frame request once the device can be made draws again.
  gMainWnd = window_;
  unsigned long long frames = gFrameCount;
  gNeedsRepaint = true;
  RenderFrame();
  EXPECT_TRUE(gD2DContext);
  EXPECT_TRUE(gSwapChain);
  EXPECT_EQ(gFrameCount, frames + 1);
}

TEST(FirstPageHold, AFrameWaitsOnlyForAPictureOnItsWay) {
  struct Case {
    bool shown, rendered;
    double from, now, left;
  } cases[] = {
      {false, false, -1, 500, 0},                        // no wait began: drawn at once
      {false, false, 1000, 1000, kFirstPageHoldMs},      // just began
      {false, false, 1000, 1100, kFirstPageHoldMs - 100},
      {false, false, 1000, 1000 + kFirstPageHoldMs, 0},  // waited long enough
      {false, false, 1000, 5000, 0},
      {false, false, 1000, 900, 0},                      // a clock that went back waits no longer
      {false, true, 1000, 1010, 0},                      // the picture is here
      {true, false, 1000, 1010, 0},                      // the first page has shown: never again
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(FirstPageHoldLeftMs(c.shown, c.rendered, c.from, c.now), c.left)
        << c.shown << c.rendered << " " << c.from << " " << c.now;
}

// A frame asked for while the first page's picture is on its way is drawn by the loop once the
// wait is over, not dropped.
TEST_F(GraphicsDevice, AFrameHeldForTheFirstPageIsDrawnAfterTheWait) {
  ASSERT_LT(gFirstPageShownMs, 0);
  const unsigned long long frames = gFrameCount;
  gFirstPageWaitFromMs = GetNowMs();
  gNeedsRepaint = true;
  RenderFrame();
  EXPECT_EQ(gFrameCount, frames) << "drawn without waiting for the picture";
  EXPECT_TRUE(gNeedsRepaint) << "the held frame was dropped";
  const DWORD start = GetTickCount();
  while (gFrameCount == frames && GetTickCount() - start < 10000) RunLoopFor(20);
  const double waited = static_cast<double>(GetTickCount() - start);
  gFirstPageWaitFromMs = -1;
  EXPECT_GT(gFrameCount, frames) << "never drawn";
  EXPECT_GE(waited, kFirstPageHoldMs - 35) << "drawn before the wait was over";
  EXPECT_LT(waited, 5000) << "the wait is bounded";
}

TEST_F(GraphicsDevice, FrameRequestsStopWhenNothingMoves) {
  gNeedsRepaint = true;
  gFrameClockMs = 0;
  RenderFrame();
  EXPECT_FALSE(gNeedsRepaint);
  EXPECT_EQ(gFrameClockMs, 0);  // the next frame after a pause starts with 16 ms
}

// The hover glow of a menu-bar title asks for the next frame from inside the painting of a
// frame; the frame keeps that request, so the glow runs to its end without other input.
TEST_F(GraphicsDevice, AGlowAskedForWhilePaintingRunsToItsEnd) {
  SetWindowPos(window_, nullptr, -4000, -4000, 1120, 760, SWP_NOZORDER | SWP_NOACTIVATE);
  ResizeSwapChain();
  gNeedsRepaint = true;
  for (int i = 0; i < 100 && gNeedsRepaint; ++i) RenderFrame();  // at rest
  ASSERT_FALSE(gNeedsRepaint);
  gHoverBarTitle = 2;
  gNeedsRepaint = true;
  RenderFrame();
  EXPECT_TRUE(gNeedsRepaint) << "the glow's request for the next frame was lost";
  int frames = 1;
  for (; frames < 100 && gNeedsRepaint; ++frames) RenderFrame();
  EXPECT_NEAR(gBarTitleGlow[2], 0.6, 0.011) << "after " << frames << " frames";
  EXPECT_FALSE(gNeedsRepaint);
  gHoverBarTitle = -1;
  gNeedsRepaint = true;
  for (int i = 0; i < 100 && gNeedsRepaint; ++i) RenderFrame();
}

double ProcessCpuSeconds() { return CpuSecondsOf(GetCurrentProcess()); }

// Runs the loop until the first frames and paint messages are over: a quiet stretch of 300 ms
// with no frame (at most five seconds, for a loaded machine where Wine's paints come late).
void SettleFrames() {
  for (int i = 0; i < 16; ++i) {
    unsigned long long before = gFrameCount;
    RunLoopFor(300);
    if (gFrameCount == before && i > 0) return;
  }
}

TEST_F(GraphicsDevice, IdleWindowDrawsNothing) {
  // Off the screen, so that no other test's window uncovering it asks for a paint.
  SetWindowPos(window_, nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  gNeedsRepaint = true;
  SettleFrames();
  unsigned long long frames = gFrameCount;
  double cpu = ProcessCpuSeconds();
  DWORD start = GetTickCount();
  RunLoopFor(5000);
  double elapsed = (GetTickCount() - start) / 1000.0;
  double used = ProcessCpuSeconds() - cpu;
  std::printf("idle window: %llu frames and %.3f s of CPU in %.2f s\n", gFrameCount - frames, used, elapsed);
  EXPECT_GE(elapsed, 4.9);
  EXPECT_EQ(gFrameCount, frames);
  EXPECT_LT(used, 0.25);
}

TEST_F(GraphicsDevice, MouseMovesOverTheEmptyWindowDrawNothing) {
  ASSERT_FALSE(DocumentHasPages());
  SetWindowPos(window_, nullptr, -4000, -4000, 1120, 760, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  ResizeSwapChain();
  gNeedsRepaint = true;
  SettleFrames();
  // A mouse move every 10 ms for two seconds, each reaching the window between frames, as the
  // pointer crossing the empty window below the menu bar and toolbar (whose hover does show) does.
  static HWND target = nullptr;
  static int moves = 0;
  target = window_;
  moves = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    ++moves;
    PostMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(40 + (moves * 7) % 1000, 100 + (moves * 3) % 600));
  });
  unsigned long long frames = gFrameCount;
  RunLoopFor(2000);
  KillTimer(nullptr, timer);
  std::printf("empty window: %d mouse moves, %llu frames\n", moves, gFrameCount - frames);
  EXPECT_GT(moves, 20);
  EXPECT_EQ(gFrameCount, frames);
}

}  // namespace
