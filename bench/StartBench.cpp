// Benchmark: from process start to the first page drawn, against the floor of any program with
// this window: a window, the same graphics device and swap chain (the program's own
// CreateDeviceResources), and one frame presented. Measured side by side in one run, on a
// 500-page text PDF and on a 500-page scan; each round starts both as fresh processes (in
// alternating order) and the figures are the medians of the rounds. Before them, the time of the
// scan of each file's bytes that spares an ordinary file qpdf's look at its streams.
//
// The program's side runs the real start of the window program (the device begun first, as
// RunTessaro begins it, then StartWindowProgram: window, tab group, worker and open request, title
// bar, settings, shown window) and then the message loop as the program runs it, until a frame has
// drawn the current page from its full render (frames the window procedure draws while the window
// is shown count too).
//
//   scripts/wine-run.sh build/bin/bench_start.exe [pages] [rounds]
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/guards/Bounds.h"
#include "engine/guards/StreamBoundScan.h"
#include "engine/guards/StreamLimits.h"
#include "shell/AppState.h"
#include "shell/CommandLine.h"
#include "shell/Graphics.h"
#include "shell/StartUp.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/PageCaches.h"
#include "view/ViewState.h"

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

void WriteResult(const std::wstring& file, double ms) {
  std::string text = std::to_string(ms);
  WriteTestFile(file, text);
}

void StartProcessCommon() {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  OleInitialize(nullptr);
  CreateUiFactories();
}

// The floor: a window of the program's size, the device and swap chain, one frame presented.
int RunFloor(const std::wstring& resultFile) {
  StartProcessCommon();
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"TessaroStartFloor";
  RegisterClassExW(&wc);
  gScale = GetDpiForSystem() / 96.0f;
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Tessaro", WS_OVERLAPPEDWINDOW, 40, 40,
                                static_cast<int>(1120 * gScale), static_cast<int>(760 * gScale), nullptr, nullptr,
                                wc.hInstance, nullptr);
  gMainWnd = window;
  ShowWindow(window, SW_SHOWNORMAL);
  if (!CreateDeviceResources()) return 1;
  CreateTargetBitmap();
  gD2DContext->BeginDraw();
  gD2DContext->Clear(D2D1::ColorF(0.118f, 0.118f, 0.125f, 1));
  gD2DContext->EndDraw();
  gSwapChain->Present(1, 0);
  WriteResult(resultFile, SinceProcessStartMs());
  ReleaseDeviceResources();
  DestroyWindow(window);
  return 0;
}

// True when the current page is drawn from its render in the next frame.
bool CurrentPageSharp() {
  return !gDoc.pages.empty() && gCurrentPage >= 0 && gCurrentPage < static_cast<int>(gDoc.pages.size()) &&
         gPageRenders.count(gDoc.pages[gCurrentPage].id) != 0;
}

// Frames the window procedure draws itself (on WM_SIZE and WM_PAINT, also inside the start, when
// the window is shown): the time of the first one drawn with the current page's render.
double gHookDoneMs = -1;
unsigned long long gFramesBefore = 0;
bool gSharpBefore = false;

LRESULT CALLBACK BeforeWindowProc(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<CWPSTRUCT*>(lParam);
  if (code >= 0 && (m->message == WM_SIZE || m->message == WM_PAINT)) {
    gFramesBefore = gFrameCount;
    gSharpBefore = CurrentPageSharp();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK AfterWindowProc(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<CWPRETSTRUCT*>(lParam);
  if (code >= 0 && (m->message == WM_SIZE || m->message == WM_PAINT) && gHookDoneMs < 0 && gSharpBefore &&
      gFrameCount > gFramesBefore)
    gHookDoneMs = SinceProcessStartMs();
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The program: its own start (as RunTessaro: the device begun first), then its message loop until
// the current page is drawn sharp.
int RunProgram(const std::wstring& resultFile, const std::wstring& pdf) {
  StartCommand cmd = ParseStartCommand({pdf});
  StartMakingGraphicsDevice();
  StartProcessCommon();
  HHOOK before = SetWindowsHookExW(WH_CALLWNDPROC, BeforeWindowProc, nullptr, GetCurrentThreadId());
  HHOOK after = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterWindowProc, nullptr, GetCurrentThreadId());
  int code = StartWindowProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL, cmd);
  if (code != 0) return code;
  gScriptMode = true;  // the settings file is not written by the measured runs
  double doneMs = gHookDoneMs;
  DWORD deadline = GetTickCount() + 60000;
  MSG msg;
  while (doneMs < 0 && GetTickCount() < deadline) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (gHookDoneMs >= 0) {
      doneMs = gHookDoneMs;
      break;
    }
    if (gNeedsRepaint && gMainWnd && IsWindow(gMainWnd)) {
      bool sharp = CurrentPageSharp();
      RenderFrame();
      if (sharp) doneMs = SinceProcessStartMs();
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  if (doneMs >= 0) WriteResult(resultFile, doneMs);
  UnhookWindowsHookEx(before);
  UnhookWindowsHookEx(after);
  EndWindowProgram();
  return doneMs >= 0 ? 0 : 1;
}

// Starts this program with the arguments and waits; the child's figure, or -1.
double RunChild(const std::wstring& args, const std::wstring& resultFile) {
  DeleteFileW(resultFile.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + args;
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, 120000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::string text;
  if (!ReadTestFile(resultFile, text) || text.empty()) return -1;
  return std::atof(text.c_str());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// The scan of a file's bytes that lets an ordinary file open without qpdf's look at its streams:
// its median time over a few runs, and whether it proved the file plain.
void PrintStreamScan(const char* name, const std::string& bytes) {
  std::vector<double> times;
  bool proved = false;
  for (int i = 0; i < 5; ++i) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    proved = StreamsProvablyWithinLimits(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                         kMaxPageContentBytes, kMaxMetadataBytes);
    QueryPerformanceCounter(&b);
    times.push_back(1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart));
  }
  std::printf("%-9s %.1f MB, stream scan %.2f ms (%s)\n", name, bytes.size() / 1048576.0, Median(times),
              proved ? "proved plain" : "left to qpdf");
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 3 && std::wstring(argv[1]) == L"--floor") return RunFloor(argv[2]);
  if (argc >= 4 && std::wstring(argv[1]) == L"--program") return RunProgram(argv[2], argv[3]);
  const int pages = argc >= 2 ? std::max(1, _wtoi(argv[1])) : 500;
  const int rounds = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 7;

  std::wstring folder = MakeTestFolder(L"bench-start");
  std::wstring result = folder + L"\\result.txt";
  struct Doc {
    const char* name;
    std::wstring path;
    std::string bytes;
  } docs[] = {
      {"text PDF", folder + L"\\text.pdf", MakeBookPdf(pages, "Start")},
      {"scan", folder + L"\\scan.pdf", MakeScannedPdf(pages)},
  };
  int status = 0;
  std::printf("start to first page drawn, %d pages, %d rounds, medians\n", pages, rounds);
  for (Doc& doc : docs) {
    PrintStreamScan(doc.name, doc.bytes);
    if (!WriteTestFile(doc.path, doc.bytes)) {
      std::printf("cannot write %ls\n", doc.path.c_str());
      return 1;
    }
    std::vector<double> floors, programs, ratios;
    for (int round = 0; round < rounds; ++round) {
      double f = -1, p = -1;
      for (int k = 0; k < 2; ++k) {
        if ((round + k) % 2 == 0)
          f = RunChild(L"--floor \"" + result + L"\"", result);
        else
          p = RunChild(L"--program \"" + result + L"\" \"" + doc.path + L"\"", result);
      }
      if (f <= 0 || p <= 0) {
        std::printf("%s: round %d failed (floor %.0f, program %.0f)\n", doc.name, round + 1, f, p);
        status = 1;
        continue;
      }
      floors.push_back(f);
      programs.push_back(p);
      ratios.push_back(p / f);
    }
    std::printf("%-9s floor %6.0f ms   program %6.0f ms   program / floor %.3f (rounds from %.3f to %.3f)\n", doc.name,
                Median(floors), Median(programs), Median(ratios),
                ratios.empty() ? -1 : *std::min_element(ratios.begin(), ratios.end()),
                ratios.empty() ? -1 : *std::max_element(ratios.begin(), ratios.end()));
    DeleteFileW(doc.path.c_str());
  }
  DeleteFileW(result.c_str());
  RemoveDirectoryW(folder.c_str());
  return status;
}
