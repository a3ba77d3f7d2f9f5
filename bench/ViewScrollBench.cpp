// Benchmark: opening a 500-page PDF in the window and scrolling through it.
//
// The program makes the PDF (500 Letter pages of text, with the tests' PDF generator), then starts itself again on it, so
// that the measured process starts cold. The child brings the window up the way the program does
// (factories, main window, graphics device, worker, open request) and runs the message loop
// itself (with the window's work between frames), watching the view's caches between frames:
//   - time from process start to the first frame with pages, and to the first frame that drew the
//     first page's full render;
//   - held Page Down (a press every 33 ms, as keyboard repeat) from the first page to the last,
//     until the last page is sharp: total time, frames, and how many of the pages drawn on the
//     way were sharp renders (the rest show the thumbnail or paper until their render arrives);
//   - reading: Home, then Page Down 40 times, each press once every page on screen is drawn from
//     a render of at least 85 % of its size (scroll animation and worker rendering included);
//   - End and Home: the frames drawn once the page is in place and sharp, until the window asks
//     for none (the scroll bar's fade-out after its second on screen is drawn either way);
//   - the composed frame drawn off screen without presenting, at 200 positions;
//   - the same off screen with one ink mark of 4,990 scattered points, drawn from its layer;
//   - on screen with 200 marks on the first page: every frame's time after a zoom step (Ctrl+=
//     and Ctrl+-) and after a page change (Page Down, Page Up), until all has settled: the first
//     frame and the worst of the others, when the marks' picture on screen was final (no older
//     picture of them standing in), when all had settled (the last frame before 300 ms without
//     one, the pages sharp and their marks final; the scroll bar, shown for a second after a zoom
//     step or a page change, fades after it unless the rest took longer) and when the marks'
//     pictures were drawn whole, also where the screen does not show them; then the same with one
//     ink mark of 4,990 scattered points.
//
//   scripts/wine-run.sh build/bin/bench_view_scroll.exe [pages] [frames] [passes]
//
// With TESSARO_BENCH_TIMELINE set, every frame and every share of a layer drawn between frames
// after a zoom step or a page change is printed with its start and end.
//
// `frames` (200 unless given) is how many off-screen frames each drawing figure averages; the
// smoke run gives a few so that it stays short. `passes` 0 leaves out held Page Down and reading
// (for comparing the drawing figures at large page counts).
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "commands/Commands.h"
#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/FrameComposition.h"
#include "shell/MainWindow.h"
#include "shell/TabStrip.h"
#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkLayers.h"
#include "view/MarkupDrawing.h"
#include "view/MarkupEditing.h"
#include "view/PageCaches.h"
#include "view/RenderPlan.h"
#include "view/ViewLayout.h"
#include "view/View.h"
#include "view/ViewState.h"
#include "view/ThumbnailPanel.h"
#include "engine/Worker.h"
#include "commands/ZoomCommands.h"
#include "shell/UiClock.h"

namespace {

// Milliseconds since this process was created.
double SinceProcessStartMs() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER a{{created.dwLowDateTime, created.dwHighDateTime}};
  ULARGE_INTEGER b{{now.dwLowDateTime, now.dwHighDateTime}};
  return static_cast<double>(b.QuadPart - a.QuadPart) / 10000.0;
}

// Every page on screen is drawn from a render of at least 85 % of its wanted size.
bool VisiblePagesSharp() {
  PageLayout layout = ComputePageLayout();
  double top = gContentRect.top + gScrollYShown, bottom = gContentRect.bottom + gScrollYShown;
  for (size_t i = 0; i < layout.tops.size(); ++i) {
    if (top > layout.tops[i] + layout.heights[i]) continue;
    if (layout.tops[i] > bottom) break;
    auto it = gPageRenders.find(gDoc.pages[i].id);
    if (it == gPageRenders.end() || it->second.side < 0.85 * RenderSizeFor(layout, static_cast<int>(i))) return false;
  }
  return true;
}

struct Loop {
  long frames = 0;
  double frameMs = 0;
  std::vector<double> each;  // every frame's time, when kept
  bool keepEach = false;
};

// Dispatches messages and draws frames until done() holds after a frame (or the time runs out).
template <typename Done>
bool RunUntil(Loop& loop, Done done, double timeoutMs) {
  double end = NowMs() + timeoutMs;
  MSG msg;
  while (NowMs() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (gNeedsRepaint) {
      double t = NowMs();
      RenderFrame();
      loop.frameMs += NowMs() - t;
      if (loop.keepEach) loop.each.push_back(NowMs() - t);
      ++loop.frames;
    } else if (!DrawMarkLayersBetweenFrames()) {  // the window's work between frames, as its loop does
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    if (done()) return true;
  }
  return false;
}

// What a frame shows that may change from one frame to the next, as far as the view tells it.
struct Seen {
  double scrollY = 0, scrollX = 0, bar = 0, strip = 0;
  size_t renders = 0, thumbs = 0;
  long renderSides = 0;
  bool operator==(const Seen&) const = default;
};
Seen SeeFrame() {
  Seen s;
  s.scrollY = gScrollYShown;
  s.scrollX = gScrollX;
  s.bar = gScrollBarShown;
  s.strip = gThumbArea ? gThumbArea->shownScroll : 0;
  s.renders = gPageRenders.size();
  for (const auto& [id, r] : gPageRenders) s.renderSides += r.side;
  s.thumbs = gDoc.thumbs.size();
  return s;
}
// Something fades on its own: a thumbnail arriving, a tile appearing, the strip's scroll bar.
bool Fading() {
  const double now = GetNowMs();
  for (const auto& [id, t] : gDoc.thumbs)
    if (now - t.arrivalMs < 250) return true;
  for (const auto& [id, tile] : gThumbTiles)
    if (tile.fade < 1) return true;
  const double sinceStrip = now - gLastThumbScrollMs;
  return sinceStrip >= 1000 && sinceStrip < 1250;
}

// After a key press that moves the view: every frame until the window has asked for none for
// 1.5 s, and of them those that showed nothing new (the same scroll, scroll bar, renders and
// thumbnails as the frame before, nothing fading).
void FramesAfterKeyOnce(HWND window, WPARAM key, const char* name) {
  PostMessageW(window, WM_KEYDOWN, key, 0);
  const double start = NowMs();
  long frames = 0, still = 0;
  double lastFrame = start;
  Seen before = SeeFrame();
  MSG msg;
  while (NowMs() - lastFrame < 1500 && NowMs() - start < 60000) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (gNeedsRepaint) {
      RenderFrame();
      ++frames;
      const Seen now = SeeFrame();
      if (now == before && !Fading()) ++still;
      before = now;
      lastFrame = NowMs();
    } else if (!DrawMarkLayersBetweenFrames()) {  // the window's work between frames, as its loop does
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  std::printf("%s: %ld frames over %.0f ms until the window rested, %ld of them showing nothing new\n", name, frames,
              lastFrame - start, still);
}

// The key, then once everything has rested the same key again: the page is in place at once, and
// the scroll bar shows for its second and fades.
void FramesAfterKey(HWND window, WPARAM key, const char* name) {
  FramesAfterKeyOnce(window, key, name);
  FramesAfterKeyOnce(window, key, (std::string(name) + " again, the page already in place").c_str());
}

// Milliseconds of processor time the calling thread has used (less sensitive than the clock to
// what else the machine runs).
double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  ULARGE_INTEGER k{{kernel.dwLowDateTime, kernel.dwHighDateTime}}, u{{user.dwLowDateTime, user.dwHighDateTime}};
  return static_cast<double>(k.QuadPart + u.QuadPart) / 10000.0;
}

// Every frame from an action until the view has settled (scroll at rest, pages sharp, nothing asked
// for during 300 ms): the first frame's time and the worst of the others.
struct FrameRun {
  double sinceActionToFirstMs = 0, firstMs = 0, worstLaterMs = 0, medianLaterMs = 0, settledMs = 0;
  // The end of the first frame that showed the marks' final picture: no layer of marks waited to
  // be drawn after it (an older picture standing in) until the view settled. Unlike settledMs it
  // does not wait for the scroll bar, which shows for a second after a zoom and then fades.
  double marksFinalMs = 0;
  double worstLaterCpuMs = 0;  // the UI thread's processor time
  long frames = 0;
  // What the time until settled went to: drawing frames, drawing shares of a waiting layer of marks
  // between frames (each until the device has drawn it), and the rest waiting (for a render, for
  // the scroll bar's fade a second after the action, or the 300 ms without a frame that end it).
  double inFramesMs = 0, inSharesMs = 0;
  long shares = 0;
  // When every layer of marks was drawn whole, also where the screen does not show it.
  double layersDoneMs = 0;
};
template <typename Action>
FrameRun FramesAfter(Action action) {
  Loop loop;
  loop.keepEach = true;
  const double start = NowMs();
  double firstEnd = -1, worstCpu = 0, marksFinal = -1, inShares = 0, settled = -1, layersDone = -1;
  long shares = 0;
  const bool timeline = std::getenv("TESSARO_BENCH_TIMELINE") != nullptr;
  action();
  gNeedsRepaint = true;
  double quietSince = NowMs();
  MSG msg;
  while (NowMs() - start < 120000) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (gNeedsRepaint) {
      const double t = NowMs(), cpu = ThreadCpuMs();
      RenderFrame();
      if (timeline)
        std::printf("    frame %.0f-%.0f, scroll bar %.2f%s\n", t - start, NowMs() - start, gScrollBarShown,
                    MarkLayersStandingIn() ? ", an older picture of marks stands in" : "");
      if (settled >= 0) continue;  // the scroll bar's fade after the view has settled
      loop.each.push_back(NowMs() - t);
      if (firstEnd >= 0) worstCpu = std::max(worstCpu, ThreadCpuMs() - cpu);
      if (firstEnd < 0) firstEnd = NowMs();
      quietSince = NowMs();
      if (MarkLayersStandingIn()) marksFinal = -1;
      else if (marksFinal < 0) marksFinal = NowMs() - start;
      continue;
    }
    const double shareStart = NowMs();
    if (DrawMarkLayersBetweenFrames()) {
      if (settled < 0) {
        inShares += NowMs() - shareStart;
        ++shares;
      }
      if (timeline) std::printf("    share of a layer %.0f-%.0f\n", shareStart - start, NowMs() - start);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    if (layersDone < 0 && !MarkLayersDrawing()) layersDone = NowMs() - start;
    if (settled < 0 && NowMs() - quietSince > 300 && gScrollYShown == gScrollTarget && VisiblePagesSharp() &&
        WorkerAtRest() && !MarkLayersStandingIn())
      settled = quietSince - start;
    // Settled, and the parts of layers off screen drawn too, so that the next action starts afresh.
    if (settled >= 0 && layersDone >= 0) break;
  }
  FrameRun r;
  r.frames = static_cast<long>(loop.each.size());
  r.sinceActionToFirstMs = firstEnd - start;
  r.settledMs = settled;
  r.layersDoneMs = layersDone;
  r.marksFinalMs = marksFinal;
  r.worstLaterCpuMs = worstCpu;
  for (double ms : loop.each) r.inFramesMs += ms;
  r.inSharesMs = inShares;
  r.shares = shares;
  if (!loop.each.empty()) r.firstMs = loop.each[0];
  for (size_t i = 1; i < loop.each.size(); ++i) r.worstLaterMs = std::max(r.worstLaterMs, loop.each[i]);
  if (loop.each.size() > 1) {
    std::vector<double> later(loop.each.begin() + 1, loop.each.end());
    std::sort(later.begin(), later.end());
    r.medianLaterMs = later[later.size() / 2];
  }
  return r;
}

void PrintRun(const char* name, const FrameRun& r) {
  if (r.settledMs < 0) {  // FramesAfter stopped waiting: no time of it is a result
    std::printf("  %-22s did not settle within 120 s (%ld frames drawn)\n", name, r.frames);
    return;
  }
  std::printf(
      "  %-22s first frame %.0f ms after it (%.1f ms to draw), later frames median %.1f ms, worst %.1f ms "
      "(%.0f ms of UI thread time), %ld frames, marks final after %.0f ms, settled after %.0f ms (%.0f ms in "
      "frames, %.0f ms in %ld shares of a layer between them; layers whole after %.0f ms)\n",
      name, r.sinceActionToFirstMs, r.firstMs, r.medianLaterMs, r.worstLaterMs, r.worstLaterCpuMs, r.frames,
      r.marksFinalMs, r.settledMs, r.inFramesMs, r.inSharesMs, r.shares, r.layersDoneMs);
}

// One ink mark of 4,990 points scattered over the first page (within the record limits).
MarkupObject ScatteredInk() {
  MarkupObject ink;
  ink.kind = MarkupKind::Ink;
  ink.id = gNextMarkId++;
  ink.pageId = gDoc.pages[0].id;
  ink.color[0] = 0.1f;
  ink.color[1] = 0.2f;
  ink.color[2] = 0.8f;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return 0.05f + 0.9f * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 4990; ++i) ink.points.emplace_back(next(), next());
  ink.rects = {FloatRect{0.05f, 0.05f, 0.95f, 0.95f}};
  return ink;
}

// Zoom in and out one step, then Page Down and Page Up, each until settled.
void MarkFrames(HWND window, const char* what) {
  std::printf("%s:\n", what);
  PrintRun("zoom in (Ctrl+=)", FramesAfter([] { StepZoom(+1); }));
  PrintRun("zoom out (Ctrl+-)", FramesAfter([] { StepZoom(-1); }));
  PrintRun("Page Down", FramesAfter([&] { PostMessageW(window, WM_KEYDOWN, VK_NEXT, 0); }));
  PrintRun("Page Up", FramesAfter([&] { PostMessageW(window, WM_KEYDOWN, VK_PRIOR, 0); }));
}

int RunChild(const std::wstring& path, int draws, bool passes) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  OleInitialize(nullptr);
  CreateUiFactories();
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"NimbrelTessaroBench";
  RegisterClassExW(&wc);
  gScale = GetDpiForSystem() / 96.0f;
  gScriptMode = true;  // settings untouched
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Tessaro", WS_OVERLAPPEDWINDOW, 40, 40,
                                static_cast<int>(1120 * gScale), static_cast<int>(760 * gScale), nullptr, nullptr,
                                wc.hInstance, nullptr);
  gMainWnd = window;
  gScale = GetDpiForWindow(window) / 96.0f;
  if (!CreateDeviceResources()) {
    std::printf("no graphics device\n");
    return 1;
  }
  CreateTargetBitmap();
  StartWorker();
  OpenFiles({path}, -1);
  ShowWindow(window, SW_SHOW);
  gNeedsRepaint = true;

  Loop loop;
  double firstPagesMs = -1, firstRenderMs = -1;
  bool renderCached = false;
  RunUntil(
      loop,
      [&] {
        if (!gDoc.pages.empty() && firstPagesMs < 0) firstPagesMs = SinceProcessStartMs();
        if (renderCached) {  // the frame just drawn had the render
          firstRenderMs = SinceProcessStartMs();
          return true;
        }
        renderCached = !gDoc.pages.empty() && gPageRenders.count(gDoc.pages[0].id) != 0;
        if (renderCached) gNeedsRepaint = true;
        return false;
      },
      60000);
  const int pages = static_cast<int>(gDoc.pages.size());
  std::printf("pages opened                              %d\n", pages);
  std::printf("process start -> first frame with pages   %.0f ms\n", firstPagesMs);
  std::printf("process start -> first page drawn (render) %.0f ms\n", firstRenderMs);
  if (pages == 0 || firstRenderMs < 0) return 1;

  if (passes) {
    // Pass A: Page Down held (a key press every 33 ms, as keyboard repeat) from the first page to
    // the last, then until the last page is sharp.
    Loop held;
    double start = NowMs();
    int presses = 0;
    long pageFrames = 0, sharpPageFrames = 0;
    RunUntil(
        held,
        [&] {
          while (gCurrentPage < pages - 1 && presses < (NowMs() - start) / 33.0) {
            PostMessageW(window, WM_KEYDOWN, VK_NEXT, 0);
            ++presses;
          }
          PageLayout layout = ComputePageLayout();
          double top = gContentRect.top + gScrollYShown, bottom = gContentRect.bottom + gScrollYShown;
          for (size_t i = 0; i < layout.tops.size(); ++i) {
            if (top > layout.tops[i] + layout.heights[i]) continue;
            if (layout.tops[i] > bottom) break;
            ++pageFrames;
            auto it = gPageRenders.find(gDoc.pages[i].id);
            if (it != gPageRenders.end() && it->second.side >= 0.85 * RenderSizeFor(layout, static_cast<int>(i)))
              ++sharpPageFrames;
          }
          gNeedsRepaint = true;
          return gCurrentPage >= pages - 1 && gScrollYShown == gScrollTarget && VisiblePagesSharp();
        },
        600000);
    double heldMs = NowMs() - start;
    std::printf(
        "held Page Down through %d pages: %.1f s (%d presses), %ld frames at %.1f ms, "
        "%.0f %% of pages drawn were sharp renders\n",
        pages, heldMs / 1000, presses, held.frames, held.frames ? held.frameMs / held.frames : 0.0,
        pageFrames ? 100.0 * sharpPageFrames / pageFrames : 0.0);

    // Pass B: reading: Home, then one Page Down at a time, each once the pages on screen are sharp.
    auto sharpAndSettled = [] { return gScrollYShown == gScrollTarget && VisiblePagesSharp(); };
    Loop home;
    PostMessageW(window, WM_KEYDOWN, VK_HOME, 0);
    RunUntil(home, sharpAndSettled, 30000);
    Loop reading;
    const int steps = std::min(40, pages);
    start = NowMs();
    for (int i = 0; i < steps; ++i) {
      PostMessageW(window, WM_KEYDOWN, VK_NEXT, 0);
      RunUntil(reading, sharpAndSettled, 30000);
    }
    double readMs = NowMs() - start;
    std::printf(
        "reading: %d Page Down presses, each until the pages on screen are sharp: %.0f ms per press "
        "(the scroll animation itself takes about 420 ms), %.1f ms per frame\n",
        steps, readMs / steps, reading.frames ? reading.frameMs / reading.frames : 0.0);
  }

  // The view's own drawing, without presenting: the composed frame drawn off screen at 200
  // positions spread over the document, once the worker has made every thumbnail wished for (idle).
  Loop idle;
  RunUntil(idle, [&] { return gLastThumbWish.empty(); }, 120000);
  FramesAfterKey(window, VK_END, "End");
  FramesAfterKey(window, VK_HOME, "Home");
  ID2D1Bitmap1* target = nullptr;
  RECT rc;
  GetClientRect(window, &rc);
  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
  if (SUCCEEDED(gD2DContext->CreateBitmap(D2D1::SizeU(rc.right, rc.bottom), nullptr, 0, props, &target))) {
    ID2D1Image* previous = nullptr;
    gD2DContext->GetTarget(&previous);
    gD2DContext->SetTarget(target);
    // Each frame is timed until the device has finished it: drawing calls return long before the
    // software renderer under Wine has drawn what they ask for.
    ID3D11DeviceContext* immediate = nullptr;
    gD3DDevice->GetImmediateContext(&immediate);
    ID3D11Query* done = nullptr;
    D3D11_QUERY_DESC event{D3D11_QUERY_EVENT, 0};
    gD3DDevice->CreateQuery(&event, &done);
    auto finish = [&] {
      if (!immediate || !done) return;
      immediate->End(done);
      immediate->Flush();
      BOOL finished = FALSE;
      while (immediate->GetData(done, &finished, sizeof finished, 0) == S_FALSE) Sleep(0);
    };
    finish();
    // The average time of `draws` frames, each finished: eachFrame(i) runs before frame i is timed,
    // draw() draws it.
    auto timeFrames = [&](auto&& eachFrame, auto&& draw) {
      double total = 0;
      for (int i = 0; i < draws; ++i) {
        eachFrame(i);
        double t = NowMs();
        gD2DContext->BeginDraw();
        draw();
        gD2DContext->EndDraw();
        finish();
        total += NowMs() - t;
      }
      return total / draws;
    };
    auto wholeFrame = [&] {
      bool more = false;
      DrawFrameContent(rc.right, rc.bottom, 16, &more);
    };
    double maxY = std::max(0.0, static_cast<double>(ComputePageLayout().totalHeight) - gContentRect.bottom);
    std::printf("composed frame drawn off screen and finished (no present): %.2f ms\n",
                timeFrames([&](int i) { gScrollTarget = gScrollYShown = maxY * i / (draws - 1); }, wholeFrame));

    // The same frame at the top of the document: without marks and what each part of it costs,
    // with 200 marks of every kind on the first page (from their cached layer, drawn each frame,
    // and while one of them is dragged), then with a watermark and page numbers as well.
    auto frameMs = [&](auto&& eachFrame) { return timeFrames(eachFrame, wholeFrame); };
    gScrollTarget = gScrollYShown = 0;
    {
      auto part = [&](const char* name, auto&& body) {
        const double ms = timeFrames([](int) {}, [&] {
          gD2DContext->Clear(D2D1::ColorF(0.1f, 0.1f, 0.1f, 1));
          body();
        });
        std::printf("  of which %s: %.2f ms\n", name, ms);
      };
      bool more = false;
      part("a cleared frame alone", [] {});
      part("a cleared frame and the page view", [&] { PaintPageView(16, false, &more); });
      part("a cleared frame and the thumbnails", [&] {
        if (gThumbArea) PaintThumbnailPanel(*gThumbArea, 16, false, &more);
      });
      part("a cleared frame and the toolbar", [&] { PaintToolbar(); });
      part("a cleared frame and the status line", [&] { PaintStatusLine(rc.right); });
      part("a cleared frame and the tab strip",
           [&] { PaintTabStrip(kToolbarRowHeight * gScale + kMenuBarHeight * gScale, rc.right); });
    }
    {
      // The page view's own work on the UI thread, the device not waited for: the median call, at
      // least 200 positions (the calls are short, and the figure compares page counts), each drawn
      // three times: the first call there (a new current page) and the third (the view at rest).
      // The UI thread's processor time for them is summed too: it counts in coarse ticks, but over
      // many calls it tells the work apart from what else the machine runs.
      std::vector<double> calls, steady;
      double cpu = 0;
      bool more = false;
      const int positions = std::max(draws, 200);
      for (int i = 0; i < positions; ++i) {
        gScrollTarget = gScrollYShown = maxY * i / (positions - 1);
        for (int k = 0; k < 3; ++k) {
          gD2DContext->BeginDraw();
          const double c = ThreadCpuMs(), t = NowMs();
          PaintPageView(16, false, &more);
          const double ms = NowMs() - t;
          cpu += ThreadCpuMs() - c;
          gD2DContext->EndDraw();
          if (k == 0) calls.push_back(ms);
          if (k == 2) steady.push_back(ms);
        }
        if (i % 20 == 19) finish();
      }
      finish();
      std::sort(calls.begin(), calls.end());
      std::sort(steady.begin(), steady.end());
      std::printf(
          "the page view's drawing calls alone (device not waited for), median of %d positions: %.3f ms on "
          "arriving, %.3f ms at rest; %.3f ms of UI thread time a call on average\n",
          positions, calls[calls.size() / 2], steady[steady.size() / 2], cpu / (3.0 * positions));
      gScrollTarget = gScrollYShown = 0;
    }
    std::printf("composed frame at the top of the document, no marks: %.2f ms\n", frameMs([](int) {}));
    for (int i = 0; i < 200; ++i) {
      MarkupObject m;
      m.kind = static_cast<MarkupKind>(i % 9);
      m.id = gNextMarkId++;
      m.pageId = gDoc.pages[0].id;
      const float x = 0.05f + 0.09f * static_cast<float>(i % 10), y = 0.05f + 0.045f * static_cast<float>(i / 10);
      m.rects = {FloatRect{x, y, x + 0.08f, y + 0.035f}};
      m.points = {{x, y}, {x + 0.04f, y + 0.03f}, {x + 0.08f, y}};
      m.text = L"Mark " + std::to_wstring(i);
      gDoc.marks.push_back(m);
    }
    std::printf("composed frame with 200 marks on the page: %.2f ms\n", frameMs([](int) {}));
    DrawMarksDirectly(true);
    std::printf("the same, every mark drawn each frame (no cached layer): %.2f ms\n", frameMs([](int) {}));
    DrawMarksDirectly(false);
    // One mark dragged across the page: it moves before every frame.
    gMarkGesture = MarkGesture::MoveMark;
    gSelectedMark = gDoc.marks[5].id;
    std::printf("the same while one mark is dragged: %.2f ms\n", frameMs([](int i) {
                  FloatRect& r = gDoc.marks[5].rects[0];
                  const float x = 0.05f + 0.004f * static_cast<float>(i % 100);
                  r = FloatRect{x, r.y0, x + 0.08f, r.y1};
                }));
    gMarkGesture = MarkGesture::NoGesture;
    gSelectedMark = -1;
    gDoc.settings.watermarkText = L"CONFIDENTIAL 内部资料";
    std::printf("composed frame with 200 marks and a watermark: %.2f ms\n", frameMs([](int) {}));
    gDoc.settings.pageNumbers = true;
    std::printf("composed frame with 200 marks, watermark and page numbers: %.2f ms (60 Hz: 16.7 ms)\n",
                frameMs([](int) {}));
    gDoc.settings.watermarkText.clear();
    gDoc.settings.pageNumbers = false;
    const std::vector<MarkupObject> twoHundred = gDoc.marks;
    gDoc.marks = {ScatteredInk()};
    frameMs([](int) {});  // its layers are made
    std::printf("composed frame with one ink mark of 4990 scattered points: %.2f ms\n", frameMs([](int) {}));
    DrawMarksDirectly(true);
    std::printf("the same, the stroke drawn each frame (no cached layer): %.2f ms\n", frameMs([](int) {}));
    DrawMarksDirectly(false);
    gDoc.marks = twoHundred;
    gD2DContext->SetTarget(previous);
    if (previous) previous->Release();
    if (done) done->Release();
    if (immediate) immediate->Release();
    target->Release();

    // On screen: the 200 marks, then one long scattered ink stroke, through zoom steps and page
    // changes.
    gDoc.settings.watermarkText.clear();
    gDoc.settings.pageNumbers = false;
    const std::vector<MarkupObject> marks = std::move(gDoc.marks);
    gDoc.marks.clear();
    FramesAfter([] {});
    MarkFrames(window, "without marks, on screen (the floor)");
    gDoc.marks = marks;
    FramesAfter([] {});
    MarkFrames(window, "with 200 marks on the first page, on screen");
    gDoc.marks = {ScatteredInk()};
    const FrameRun shown = FramesAfter([] {});
    if (shown.settledMs < 0)
      std::printf("one ink mark of 4990 scattered points: did not settle within 120 s\n");
    else
      std::printf("one ink mark of 4990 scattered points: first shown after %.0f ms (settled after %.0f ms)\n",
                  shown.sinceActionToFirstMs, shown.settledMs);
    MarkFrames(window, "with that ink mark, on screen");
  }
  DestroyWindow(window);
  StopWorker();
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 5 && std::wstring(argv[1]) == L"--run")
    return RunChild(argv[2], std::max(2, _wtoi(argv[3])), _wtoi(argv[4]) != 0);
  int count = argc >= 2 ? std::max(1, _wtoi(argv[1])) : 500;
  int draws = argc >= 3 ? std::max(2, _wtoi(argv[2])) : 200;
  int passes = argc >= 4 ? _wtoi(argv[3]) : 1;

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring path = std::wstring(temp) + L"tessaro-bench-" + std::to_wstring(count) + L".pdf";
  std::string bytes = MakeBookPdf(count, "Book");
  if (!WriteTestFile(path, bytes)) {
    std::printf("cannot write %ls\n", path.c_str());
    return 1;
  }
  std::printf("%d-page PDF, %.1f MB\n", count, bytes.size() / 1048576.0);
  std::fflush(stdout);

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --run \"" + path + L"\" " + std::to_wstring(draws) + L" " +
                      std::to_wstring(passes);
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("cannot start the measured process\n");
    return 1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  DeleteFileW(path.c_str());
  return static_cast<int>(code);
}
