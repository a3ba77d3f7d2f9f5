// Benchmark: one frame of the thumbnail strip and of the contact sheet (PaintThumbnailPanel) at a
// short and a long page count (100 and 10000 pages unless given). The program's own window and
// graphics device (its start without a file) hold a page list of that many Letter pages made in
// place, with no file behind them, so every tile draws its paper and label. Each frame scrolls the
// area to the next of 20 places spread over the list (the labels of those places are measured in
// the first pass, which is not counted) and is timed on the CPU around the panel's drawing calls;
// the device draws what they ask for later, alike for any page count. The short and long lists
// alternate round by round; the figures are medians of the rounds' mean frame times.
//
//   scripts/wine-run.sh build/bin/bench_thumb_panel.exe [short] [long] [passes] [rounds]
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchClock.h"
#include "shell/AppState.h"
#include "shell/CommandLine.h"
#include "shell/Graphics.h"
#include "shell/StartUp.h"
#include "view/Document.h"
#include "view/PageLayout.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The page list of `count` Letter pages, ids from `firstId`.
void MakePages(int count, int32_t firstId) {
  gDoc.pages.clear();
  for (int i = 0; i < count; ++i) {
    PageItem page;
    page.id = firstId + i;
    page.pageIndex = i;
    page.aspect = 612.0f / 792.0f;
    page.widthPt = 612;
    page.heightPt = 792;
    gDoc.pages.push_back(page);
  }
}

// The mean CPU time of one panel frame over `passes` passes of the 20 places, after one more.
double PanelFrameMs(int passes) {
  ThumbArea& area = *gThumbArea;
  const double maxScroll = MaxThumbScrollFor(ComputeThumbLayout(area), area, gScale);
  double total = 0;
  int frames = 0;
  for (int pass = 0; pass <= passes; ++pass) {
    for (int place = 0; place < 20; ++place) {
      area.shownScroll = area.targetScroll = maxScroll * place / 19;
      bool more = false;
      gD2DContext->BeginDraw();
      const double start = NowMs();
      PaintThumbnailPanel(area, 16, false, &more);
      const double ms = NowMs() - start;
      gD2DContext->EndDraw();
      if (pass > 0) {
        total += ms;
        ++frames;
      }
    }
    PumpMessages();
  }
  return frames ? total / frames : -1;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const int shortCount = argc >= 2 ? std::max(1, _wtoi(argv[1])) : 100;
  const int longCount = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 10000;
  const int passes = argc >= 4 ? std::max(1, _wtoi(argv[3])) : 5;
  const int rounds = argc >= 5 ? std::max(1, _wtoi(argv[4])) : 7;

  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  OleInitialize(nullptr);
  CreateUiFactories();
  if (StartWindowProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, ParseStartCommand({})) != 0) return 1;
  gScriptMode = true;  // the settings file is not written by the measured run
  RECT client;
  GetClientRect(gMainWnd, &client);
  std::printf("one panel frame on the CPU, %d and %d pages, %d rounds, medians\n", shortCount, longCount, rounds);
  int status = 0;
  for (ViewMode mode : {ViewMode::Thumbnails, ViewMode::Sheet}) {
    gViewMode = mode;
    LayoutViewAreas(client.right, client.bottom);
    std::vector<double> shortMs, longMs;
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const bool isLong = (round + k) % 2 == 1;
        MakePages(isLong ? longCount : shortCount, isLong ? 1000000 : 1);
        (isLong ? longMs : shortMs).push_back(PanelFrameMs(passes));
      }
    }
    const double s = Median(shortMs), l = Median(longMs);
    if (s <= 0 || l <= 0) status = 1;
    std::printf("%-15s %6d pages %.3f ms   %6d pages %.3f ms   long / short %.3f\n",
                mode == ViewMode::Sheet ? "contact sheet" : "thumbnail strip", shortCount, s, longCount, l,
                s > 0 ? l / s : -1);
  }
  gDoc.pages.clear();
  EndWindowProgram();
  return status;
}
