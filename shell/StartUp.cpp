#include "shell/StartUp.h"

#include "engine/PdfiumApi.h"

#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "commands/PageTransfer.h"
#include "engine/OpenFiles.h"
#include "engine/Worker.h"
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
#include "shell/WindowGeometry.h"

namespace {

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
  PWSTR roaming = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)) || !roaming) {
    CoTaskMemFree(roaming);
    return true;
  }
  std::wstring settings = std::wstring(roaming) + L"\\Tessaro\\settings.ini";
  CoTaskMemFree(roaming);
  return GetPrivateProfileIntW(L"update", L"auto", 1, settings.c_str()) != 0;
}

void StopUpdateServiceAndStage() {
  if (!gUpdateThreadStarted) return;
  if (gUpdateStopEvent) SetEvent(gUpdateStopEvent);
  if (gUpdateThread) {
    WaitForSingleObject(gUpdateThread, 3000);
    CloseHandle(gUpdateThread);
    gUpdateThread = nullptr;
  }
  if (!AutomaticUpdatesOn() || IsOtherInstanceRunning()) return;
  Ctx ctx = InitUpdateCtx();
  std::wstring setupPath, detail;
  if (!PrepareInstallOnExit(ctx, setupPath, detail)) return;
  std::wstring commandLine = L"\"" + setupPath + L"\" --quiet --update";
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  for (DWORD flags : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), static_cast<DWORD>(0)}) {
    std::wstring mutableLine = commandLine;
    if (CreateProcessW(setupPath.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                       ctx.updateFolder.c_str(), &si, &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return;
    }
  }
}

}  // namespace

int RunTessaro(HINSTANCE instance, int show) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  OleInitialize(nullptr);
  CreateUiFactories();
  std::vector<std::wstring> argv = SplitCommandLine(GetCommandLineW());
  std::vector<std::wstring> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());

  StartCommand cmd = ParseStartCommand(args);
  if (cmd.mode != StartMode::Window) return RunStartMode(cmd, argv, DefaultModeCalls());

  // The worker initialises PDFium on its own thread; the DLL itself is checked here so that a
  // broken installation says so instead of reporting every file as damaged.
  std::wstring pdfiumError;
  if (!LoadPdfiumModule(pdfiumError)) {
    std::wstring text = L"Tessaro 无法启动：程序文件 pdfium.dll 缺失或损坏，请重新安装。\n\n"
                        L"Tessaro cannot start: " + pdfiumError;
    if (cmd.script.empty()) MessageBoxW(nullptr, text.c_str(), L"Tessaro", MB_ICONERROR);
    return 1;
  }

  gScript = cmd.script;
  HWND target = reinterpret_cast<HWND>(static_cast<UINT_PTR>(cmd.tabOf));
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

  if (!CreateDeviceResources()) {
    MessageBoxW(window, Translate(L"显卡绘图初始化失败。").c_str(), L"Tessaro", MB_ICONERROR);
    return 1;
  }
  CreateTargetBitmap();
  InitWindowFrame(window);
  PurgeStaleTempFiles(GetTempFolder());  // what copies that ended early left behind
  StartWorker();
  LoadViewSettings();

  if (IDropTarget* drop = CreateDropTarget()) RegisterDragDrop(window, drop);  // kept for the process's life

  std::vector<std::wstring> paths = ToFullPaths(cmd.paths);
  if (!paths.empty()) OpenFiles(paths, -1);

  if (!gScript.empty())
    SetTimer(window, TIMER_SCRIPT_STEP, 50, nullptr);
  else if (IsRunningInstalledCopy())
    StartUpdateService();

  ShowWindow(window, show);
  HANDLE group = GetPropW(window, L"TessGroup");
  if (target && IsWindow(target) && group && GetPropW(target, L"TessGroup") == group) {
    if (IsZoomed(target)) ShowWindow(window, SW_SHOWMAXIMIZED);
    ShowWindow(target, SW_HIDE);
  }
  UpdateTabCount();
  NotifyTabGroup(group);
  SetTimer(window, TIMER_GROUP_WATCH, 2000, nullptr);
  UpdateWindow(window);

  RunMessageLoop();
  DeleteOwnDragFolders();  // pages dragged out or copied; one still on the clipboard stays

  StopWorker();
  StopUpdateServiceAndStage();
  OleUninitialize();
  return 0;
}
