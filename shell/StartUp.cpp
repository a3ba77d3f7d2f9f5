#include "shell/StartUp.h"

#include <ole2.h>
#include <shlobj.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "commands/PageTransfer.h"
#include "engine/EarlyLook.h"
#include "engine/OfficeConversion.h"
#include "engine/OpenFiles.h"
#include "engine/OwnThread.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"
#include "install/Install.h"
#include "install/Update.h"
#include "output/OutputFiles.h"
#include "output/TempFiles.h"
#include "shell/AppState.h"
#include "shell/CommandLine.h"
#include "shell/CommandLineModes.h"
#include "shell/DropTarget.h"
#include "shell/Graphics.h"
#include "shell/MainWindow.h"
#include "shell/Overlay.h"
#include "shell/Settings.h"
#include "shell/TabGroups.h"
#include "shell/TitleBar.h"
#include "shell/Translate.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "shell/WindowGeometry.h"
#include "view/View.h"

namespace {

// How long the end of the program waits for the worker to end the request it serves.
constexpr uint32_t kWorkerEndWaitMs = 5000;
// The exit code when the worker was still inside a request after that wait.
constexpr UINT kExitWorkerLeftRunning = 3;

void RegisterMainClass(HINSTANCE instance) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(30, 30, 32));
  wc.lpszClassName = L"NimbrelTessaro";
  RegisterClassExW(&wc);
}

RECT PrimaryWorkArea() {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{sizeof(mi)};
  GetMonitorInfoW(monitor, &mi);
  return mi.rcWork;
}

std::vector<std::wstring> ToFullPaths(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> out;
  for (const std::wstring& p : paths) {
    wchar_t buffer[1040];
    DWORD n = GetFullPathNameW(p.c_str(), 1040, buffer, nullptr);
    out.push_back(n > 0 && n < 1040 ? std::wstring(buffer, n) : p);
  }
  return out;
}

void StartUpdateService() {
  Ctx ctx = InitUpdateCtx();
  std::wstring detail;
  if (TidyUpdatesAtStartup(ctx, detail) == 1) ShowBusyToast(L"已更新到 " + ctx.currentVersion, false);
  gUpdateThreadStarted = true;
  gUpdateStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (gUpdateStopEvent) gUpdateThread = CreateThread(nullptr, 0, UpdateThreadProc, nullptr, 0, nullptr);
}

bool AutomaticUpdatesOn() {
  std::wstring settings = GetSettingsPath();
  if (settings.empty()) return true;
  return GetPrivateProfileIntW(L"update", L"auto", 1, settings.c_str()) != 0;
}

void StopUpdateServiceAndStage() {
  if (!gUpdateThreadStarted) return;
  if (gUpdateStopEvent) SetEvent(gUpdateStopEvent);
  if (gUpdateThread) {
    DWORD waited = WaitForSingleObject(gUpdateThread, 3000);
    CloseHandle(gUpdateThread);
    gUpdateThread = nullptr;
    // A check still running owns the update folder: no installer is started this time.
    if (waited != WAIT_OBJECT_0) return;
  }
  if (!AutomaticUpdatesOn() || IsOtherInstanceRunning()) return;
  StartInstallerAtExit();
}

// The thread that makes the graphics device, and the signal that lets it end. It stays until the
// program ends: under Wine, that thread ending just as the first frame is drawn (the graphics
// driver's state of that thread going with it) made the first frame some tens of milliseconds
// slower.
struct DeviceThread {
  std::future<ID3D11Device*> device;
  HANDLE release = nullptr;  // the thread closes it once it is set
};
DeviceThread gDeviceThread;

// Lets the device's thread end (at the end of the program, or when the start gives up).
void ReleaseDeviceThread() {
  if (gDeviceThread.release) SetEvent(gDeviceThread.release);
  gDeviceThread.release = nullptr;
}

// Starts making the device on its own thread; without a thread, the future stays empty and the
// device is made on the UI thread when needed. A thread that made an earlier device (a start
// again in the same process) is let go.
void StartDeviceThread() {
  if (gDeviceThread.device.valid()) return;
  ReleaseDeviceThread();
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  try {
    auto made = std::make_shared<std::promise<ID3D11Device*>>();
    std::future<ID3D11Device*> device = made->get_future();
    const bool started = RunOnOwnThread([made, release] {
      made->set_value(CreateGraphicsDevice3D());
      if (!release) return;
      WaitForSingleObject(release, INFINITE);
      CloseHandle(release);
    });
    if (!started) {
      if (release) CloseHandle(release);
      return;
    }
    gDeviceThread.device = std::move(device);
    gDeviceThread.release = release;
  } catch (...) {
    if (release) CloseHandle(release);
  }
}

// Dispatches the window's messages until the device is made. The first open result is taken
// as it arrives (which asks for the renders of the pages it shows). Page bitmaps wait in the
// queue: the view can only take them once the device is there. False when the window was closed
// meanwhile (the quit message is posted again for the message loop).
bool HandleMessagesWhileDeviceIsMade(std::future<ID3D11Device*>& device) {
  const std::pair<UINT, UINT> ranges[] = {
      {0, WM_APP_THUMBNAIL - 1}, {WM_APP_THUMBNAIL + 1, WM_APP_PAGE_RENDER - 1}, {WM_APP_PAGE_RENDER + 1, 0xFFFFFFFF}};
  MSG msg;
  while (device.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    for (const auto& [low, high] : ranges) {
      while (PeekMessageW(&msg, nullptr, low, high, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          PostQuitMessage(static_cast<int>(msg.wParam));  // the message loop ends at once
          return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    device.wait_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Hands what the worker sent while the device was made and bound to the window (an open's result,
// then the page bitmaps) to the view, so that the first frame (drawn when the window is shown) has
// them, or waits for the first page's picture (FirstPageHoldLeftMs).
void TakeWorkerResultsWaiting() {
  MSG msg;
  for (UINT message : {WM_APP_LOAD_RESULT, WM_APP_PAGE_RENDER, WM_APP_THUMBNAIL})
    while (PeekMessageW(&msg, nullptr, message, message, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace

void StartMakingGraphicsDevice() { StartDeviceThread(); }

int RunTessaro(HINSTANCE instance, int show) {
  std::vector<std::wstring> argv = SplitCommandLine(GetCommandLineW());
  std::vector<std::wstring> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());
  StartCommand cmd = ParseStartCommand(args);
  if (cmd.mode == StartMode::Window) {
    StartMakingGraphicsDevice();
    // The first file is read and looked at meanwhile, before the libraries below load.
    StartEarlyLook(ToFullPaths(cmd.paths));
  }

  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  OleInitialize(nullptr);
  CreateUiFactories();
  if (cmd.mode != StartMode::Window) return RunStartMode(cmd, argv, DefaultModeCalls());

  int code = StartWindowProgram(instance, show, cmd);
  if (code != 0) return code;
  RunMessageLoop();
  EndWindowProgram();
  return 0;
}

int StartWindowProgram(HINSTANCE instance, int show, const StartCommand& cmd) {
  // The Direct3D device, the slow part of the graphics device, is made on a thread of its own from
  // the start (the process's own start begins it); it needs no window. Without that thread it is
  // made below, on this thread.
  StartDeviceThread();
  std::future<ID3D11Device*> device3D = std::move(gDeviceThread.device);
  // The first file is read and looked at meanwhile too, for the worker's open (when the process's
  // start has not begun that already).
  StartEarlyLook(ToFullPaths(cmd.paths));

  // The worker loads pdfium.dll and initialises PDFium on its own thread, beside the making of the
  // window; before the window shows, the load's outcome is checked, so that a broken installation
  // says so instead of reporting every file as damaged.
  StartWorker();

  gScript = cmd.script;
  HWND target = reinterpret_cast<HWND>(static_cast<UINT_PTR>(cmd.tabOf));
  // Windows joining a group take turns, from choosing the target until they are shown.
  HANDLE joinLock = target || cmd.joinFrontmost ? LockTabGroups() : nullptr;
  if (cmd.joinFrontmost) target = FindJoinableWindow();

  RegisterMainClass(instance);
  gScale = GetDpiForSystem() / 96.0f;
  WindowBox box = ComputeDefaultGeometry(PrimaryWorkArea(), gScale);
  gScriptMode = !gScript.empty();

  RECT placement{};
  bool maximised = false;
  bool placed = LoadWindowPlacement(&placement, &maximised);
  if (placed && maximised && show == SW_SHOWNORMAL) show = SW_SHOWMAXIMIZED;

  HWND window = CreateWindowExW(0, L"NimbrelTessaro", L"Tessaro", WS_OVERLAPPEDWINDOW, box.x, box.y, box.width,
                                box.height, nullptr, nullptr, instance, nullptr);
  std::wstring pdfiumError;
  if (!AwaitPdfiumModule(pdfiumError)) {
    UnlockTabGroups(joinLock);
    std::wstring text = L"Tessaro 无法启动：程序文件 pdfium.dll 缺失或损坏，请重新安装。\n\n"
                        L"Tessaro cannot start: " + pdfiumError;
    if (cmd.script.empty()) MessageBoxW(nullptr, text.c_str(), L"Tessaro", MB_ICONERROR);
    if (window) DestroyWindow(window);  // never shown; after the message, whose loop would end at its quit
    StopWorker();
    if (device3D.valid())
      if (ID3D11Device* unused = device3D.get()) unused->Release();
    ReleaseDeviceThread();
    return 1;
  }
  if (placed) {
    WINDOWPLACEMENT wp{sizeof(wp)};
    wp.flags = 0;
    wp.showCmd = 0;
    wp.rcNormalPosition = placement;
    SetWindowPlacement(window, &wp);
  }
  gMainWnd = window;
  JoinTabGroup(window, target);
  if (target && IsZoomed(target)) show = SW_SHOWMAXIMIZED;
  gScale = GetDpiForWindow(window) / 96.0f;

  // Meanwhile the worker opens the files, the window is shown and takes the open's result, and the
  // first page's render is asked for, so that the page is rendered by the time the device is
  // ready and the first frame drawn shows it; the font of the first labels is looked up meanwhile
  // too.
  WarmUiTextOffThread();
  PurgeStaleTempFiles(GetTempFolder());  // what copies that ended early left behind
  LoadViewSettings();
  InitWindowFrame(window);
  std::vector<std::wstring> paths = ToFullPaths(cmd.paths);
  if (!paths.empty()) {
    gStartedForFiles = true;
    OpenFiles(paths, -1);
  }

  ShowWindow(window, show);
  FinishTabJoin(window, target);
  UnlockTabGroups(joinLock);
  HANDLE group = GetPropW(window, L"TessGroup");
  if (device3D.valid() && !HandleMessagesWhileDeviceIsMade(device3D)) {
    // Closed before it could draw: nothing more to start; the loop ends at once and the program
    // ends as after any close.
    if (ID3D11Device* unused = device3D.get()) unused->Release();
    return 0;
  }

  if (!CreateDeviceResources(device3D.valid() ? device3D.get() : CreateGraphicsDevice3D())) {
    MessageBoxW(window, Translate(L"显卡绘图初始化失败。").c_str(), L"Tessaro", MB_ICONERROR);
    StopWorker();
    ReleaseDeviceThread();
    return 1;
  }
  CreateTargetBitmap();
  TakeWorkerResultsWaiting();
  if (gFirstPageWaitFromMs < 0 && gOpensInFlight.load() > 0) gFirstPageWaitFromMs = GetNowMs();
  // The group's tabs are read just before the first frame, so that the strip is laid out and its
  // tabs take clicks as soon as the top bar makes room for it: no message comes in between.
  UpdateTabCount();
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);  // the first frame

  if (IDropTarget* drop = CreateDropTarget()) RegisterDragDrop(window, drop);  // kept for the process's life

  if (!gScript.empty())
    SetTimer(window, TIMER_SCRIPT_STEP, 50, nullptr);
  else if (IsRunningInstalledCopy())
    StartUpdateService();

  NotifyTabGroup(group);  // reads the list again and draws once more if it changed meanwhile
  SetTimer(window, TIMER_GROUP_WATCH, 2000, nullptr);
  return 0;
}

void EndWindowProgram() {
  DeleteOwnDragFolders();  // pages dragged out or copied; one still on the clipboard stays
  CancelOfficeConversions(3000);  // ends the Office processes a running conversion started
  // The worker ends between two requests, and its long decodes and renders end early once it is
  // told to stop. Should a library call that cannot be stopped still hold it, the program does not
  // run on after its last window closed: it ends itself. Inside drawing work, which writes nothing,
  // that is at once and an ordinary end; inside a job (a save, an output) only after a wait, with an
  // exit code that says so.
  bool drawingLeft = false;
  const bool workerEnded = StopWorkerWithin(kWorkerEndWaitMs, &drawingLeft);
  ReleaseDeviceThread();
  StopUpdateServiceAndStage();
  OleUninitialize();
  if (!workerEnded) TerminateProcess(GetCurrentProcess(), drawingLeft ? 0 : kExitWorkerLeftRunning);
}
