// Benchmark: what the length of a document costs the window. A short and a long text PDF (100
// and 5000 Letter pages) are each opened by a fresh process running the program's own start
// (StartWindowProgram) and message loop, in the thumbnail-strip view:
//   - time per thumbnail: the strip's thumbnails made around the first page, then around the
//     middle page after the strip jumped there, from the first arrival to the last of each batch;
//   - peak memory: after paging with Page Down over the same pages in both (from the first page to
//     the short document's last, in the same number of frames) and waiting until every wished
//     thumbnail and the render of the page reached have arrived, the process's peak working set
//     and peak private bytes;
//   - thumbnails made while paging: those that arrived from the first Page Down until all settled.
// The pages paged over are the short document's unless `shown` is given (the long document's
// length pages it from its first page to its last; the short one then pages over all it has).
// Measured side by side in one run, the two lengths alternating round by round; the figures are
// medians, and the ratios are long / short.
//
//   scripts/wine-run.sh build/bin/bench_page_count.exe [short] [long] [rounds] [shown]
#include <windows.h>
#include <ole2.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/WorkerMessages.h"
#include "shell/AppState.h"
#include "shell/CommandLine.h"
#include "shell/Graphics.h"
#include "shell/StartUp.h"
#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/PageCaches.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

struct Thumbs {
  int count = 0;
  double firstMs = -1, lastMs = -1;
};

// The program's loop until done() holds after a frame; thumbnail arrivals are counted on the way.
bool RunUntil(const std::function<bool()>& done, Thumbs* thumbs, const std::function<void()>& beforeFrame,
              double timeoutMs) {
  double end = NowMs() + timeoutMs;
  MSG msg;
  while (NowMs() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (thumbs && msg.message == WM_APP_THUMBNAIL) {
        double now = NowMs();
        if (thumbs->firstMs < 0) thumbs->firstMs = now;
        thumbs->lastMs = now;
        ++thumbs->count;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (beforeFrame) beforeFrame();
    if (gNeedsRepaint && gMainWnd && IsWindow(gMainWnd))
      RenderFrame();
    else
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    if (done()) return true;
  }
  return false;
}

// Every thumbnail the view wished for has arrived (it sent an empty list once they all had), with
// the strip at rest.
bool ThumbnailsSettled() {
  return !gDoc.pages.empty() && gLastThumbWish.empty() &&
         (!gThumbArea || gThumbArea->shownScroll == gThumbArea->targetScroll);
}

// `shown`: how many pages, from the first, are paged through.
int RunChild(const std::wstring& resultFile, const std::wstring& pdf, int shown) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  OleInitialize(nullptr);
  CreateUiFactories();
  StartCommand cmd = ParseStartCommand({pdf});
  int code = StartWindowProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, cmd);
  if (code != 0) return code;
  gScriptMode = true;  // the settings file is not written by the measured runs
  gViewMode = ViewMode::Thumbnails;
  gNeedsRepaint = true;

  // Thumbnails around the first page, then around the middle one.
  Thumbs first, middle;
  bool ok = RunUntil([] { return !gDoc.pages.empty(); }, &first, nullptr, 60000) &&
            RunUntil(ThumbnailsSettled, &first, nullptr, 300000);
  const int pages = static_cast<int>(gDoc.pages.size());
  if (ok) {
    ScrollThumbsToPage(pages / 2);
    gNeedsRepaint = true;
    RunUntil([] { return false; }, &middle, nullptr, 300);  // the strip moves and sends its new wishes
    ok = RunUntil(ThumbnailsSettled, &middle, nullptr, 300000);
  }

  // Page Down from the first page to the last one shown in about 200 frames, then until all is
  // settled.
  Thumbs paging;
  const int last = std::max(1, std::min(pages, shown)) - 1;
  if (ok) {
    SelectOnlyPage(0);
    ScrollToPage(0, true);
    const int perFrame = std::max(1, (shown * 2 + 199) / 200);  // a press moves about half a page
    ok = RunUntil([&] { return gCurrentPage >= last; }, &paging,
                  [&] {
                    for (int i = 0; i < perFrame; ++i) PostMessageW(gMainWnd, WM_KEYDOWN, VK_NEXT, 0);
                    gNeedsRepaint = true;
                  },
                  600000);
    ok = ok && RunUntil(
                   [&] {
                     return ThumbnailsSettled() && gScrollYShown == gScrollTarget &&
                            gPageRenders.count(gDoc.pages[last].id) != 0;
                   },
                   &paging, [] { gNeedsRepaint = true; }, 300000);
  }
  PROCESS_MEMORY_COUNTERS_EX mem{};
  mem.cb = sizeof(mem);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof(mem));
  EndWindowProgram();
  // From the first arrival to the last of each batch (a short document may give the middle batch
  // nothing new to make).
  double spanMs = 0;
  int intervals = 0;
  for (const Thumbs* batch : {&first, &middle}) {
    if (batch->count < 2) continue;
    spanMs += batch->lastMs - batch->firstMs;
    intervals += batch->count - 1;
  }
  if (!ok || intervals == 0) return 1;
  double perThumb = spanMs / intervals;
  std::ostringstream out;
  out << pages << " " << mem.PeakWorkingSetSize / 1048576.0 << " " << mem.PeakPagefileUsage / 1048576.0 << " "
      << perThumb << " " << (first.count + middle.count) << " " << paging.count;
  WriteTestFile(resultFile, out.str());
  return 0;
}

struct Figures {
  int pages = 0;
  double peakWs = 0, peakPrivate = 0, msPerThumb = 0;
  int thumbs = 0;
  int pagingThumbs = 0;  // made while paging from the first page to the last
};

bool RunMeasured(const std::wstring& resultFile, const std::wstring& pdf, int shown, Figures& f) {
  DeleteFileW(resultFile.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line =
      L"\"" + std::wstring(self) + L"\" --run \"" + resultFile + L"\" \"" + pdf + L"\" " + std::to_wstring(shown);
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::string text;
  if (!ReadTestFile(resultFile, text)) return false;
  std::istringstream in(text);
  return static_cast<bool>(in >> f.pages >> f.peakWs >> f.peakPrivate >> f.msPerThumb >> f.thumbs >> f.pagingThumbs);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 5 && std::wstring(argv[1]) == L"--run") return RunChild(argv[2], argv[3], std::max(1, _wtoi(argv[4])));
  const int shortCount = argc >= 2 ? std::max(1, _wtoi(argv[1])) : 100;
  const int longCount = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 5000;
  const int rounds = argc >= 4 ? std::max(1, _wtoi(argv[3])) : 3;
  const int shown = argc >= 5 ? std::max(1, _wtoi(argv[4])) : shortCount;

  std::wstring folder = MakeTestFolder(L"bench-pages");
  std::wstring result = folder + L"\\result.txt";
  const int counts[2] = {shortCount, longCount};
  std::wstring paths[2];
  for (int k = 0; k < 2; ++k) {
    paths[k] = folder + L"\\book-" + std::to_wstring(counts[k]) + L".pdf";
    if (!WriteTestFile(paths[k], MakeBookPdf(counts[k], "Book"))) {
      std::printf("cannot write %ls\n", paths[k].c_str());
      return 1;
    }
  }
  std::vector<double> ws[2], priv[2], thumb[2];
  int status = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int j = 0; j < 2; ++j) {
      int k = (round + j) % 2;
      Figures f;
      if (!RunMeasured(result, paths[k], shown, f) || f.pages != counts[k]) {
        std::printf("%d pages: round %d failed\n", counts[k], round + 1);
        status = 1;
        continue;
      }
      std::printf(
          "  round %d, %5d pages: peak working set %7.1f MB, peak private %7.1f MB, %.2f ms per thumbnail "
          "(%d thumbnails), %d thumbnails made while paging\n",
          round + 1, f.pages, f.peakWs, f.peakPrivate, f.msPerThumb, f.thumbs, f.pagingThumbs);
      std::fflush(stdout);
      ws[k].push_back(f.peakWs);
      priv[k].push_back(f.peakPrivate);
      thumb[k].push_back(f.msPerThumb);
    }
  }
  for (int k = 0; k < 2; ++k)
    std::printf("%5d pages: peak working set %7.1f MB, peak private %7.1f MB, %.2f ms per thumbnail (medians)\n",
                counts[k], Median(ws[k]), Median(priv[k]), Median(thumb[k]));
  if (!ws[0].empty() && !ws[1].empty())
    std::printf("%d / %d pages: peak working set %.3f, peak private %.3f, time per thumbnail %.3f\n", longCount,
                shortCount, Median(ws[1]) / Median(ws[0]), Median(priv[1]) / Median(priv[0]),
                Median(thumb[1]) / Median(thumb[0]));
  for (const std::wstring& p : paths) DeleteFileW(p.c_str());
  DeleteFileW(result.c_str());
  RemoveDirectoryW(folder.c_str());
  return status;
}
