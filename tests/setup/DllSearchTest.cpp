// No DLL but pdfium.dll is loaded from the programs' own folder. Copies of Tessaro.exe and
// TessaroSetup.exe open their windows with a DLL planted beside them under the names of the
// system DLLs they use that are not KnownDLLs; the planted DLL leaves a marker when it is loaded,
// and it never is, while the programs do load those DLLs, from the system folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "SetupTestSupport.h"
#include "support/ProgramRun.h"

namespace {

const wchar_t* const kPlantedNames[] = {
    L"dwmapi.dll", L"uxtheme.dll",  L"version.dll",    L"d2d1.dll",   L"dwrite.dll",  L"d3d11.dll",   L"dxgi.dll",
    L"windowscodecs.dll", L"comctl32.dll", L"winspool.drv", L"winhttp.dll", L"bcrypt.dll", L"crypt32.dll",
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The full path of the module as the process has it loaded, or empty while it is not loaded.
std::wstring LoadedModule(DWORD pid, const wchar_t* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  std::wstring path;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot, &entry); more && path.empty(); more = Module32NextW(snapshot, &entry))
    if (CompareStringOrdinal(entry.szModule, -1, name, -1, TRUE) == CSTR_EQUAL) path = entry.szExePath;
  CloseHandle(snapshot);
  return path;
}

std::wstring WaitForModule(DWORD pid, const wchar_t* name, DWORD waitMs) {
  for (ULONGLONG start = GetTickCount64();; Sleep(100)) {
    std::wstring path = LoadedModule(pid, name);
    if (!path.empty() || GetTickCount64() - start >= waitMs) return path;
  }
}

}  // namespace

TEST(DllSearch, APlantedDllBesideTheProgramsNeverRuns) {
  const std::wstring dir = FreshFolder(L"dll-search");
  const std::wstring built = ProgramFolder();
  for (const wchar_t* file : {L"Tessaro.exe", L"pdfium.dll", L"TessaroSetup.exe"})
    ASSERT_TRUE(CopyFileW((built + L"\\" + file).c_str(), (dir + L"\\" + file).c_str(), FALSE)) << Narrow(file);
  for (const wchar_t* name : kPlantedNames)
    ASSERT_TRUE(CopyFileW((built + L"\\planted_dll.dll").c_str(), (dir + L"\\" + name).c_str(), FALSE));
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring windowsFolder = std::wstring(windows) + L"\\";

  struct Run {
    const wchar_t* exe;
    const wchar_t* windowClass;
    std::vector<const wchar_t*> modules;  // DLLs its window has loaded once it is shown
  } runs[] = {
      {L"Tessaro.exe", L"NimbrelTessaro", {L"dwmapi.dll", L"d2d1.dll", L"dwrite.dll"}},
      {L"TessaroSetup.exe", L"NimbrelTessaroSetup", {L"dwmapi.dll", L"comctl32.dll"}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(Narrow(run.exe));
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartCommandLine(L"\"" + dir + L"\\" + run.exe + L"\"", &pi));
    // The window, unless the process ends first (as it does when a planted DLL refuses to load).
    HWND window = nullptr;
    for (ULONGLONG start = GetTickCount64(); !window && GetTickCount64() - start < 60000;)
      if (!(window = FindProcessWindow(pi.dwProcessId, run.windowClass, 200)) &&
          WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
        break;
    EXPECT_NE(window, nullptr) << "the window did not open";
    if (window) {
      // The program really uses the names planted beside it: from the system's folders (System32,
      // or the side-by-side store for the common controls its manifest asks for).
      for (const wchar_t* module : run.modules) {
        std::wstring loaded = WaitForModule(pi.dwProcessId, module, 30000);
        EXPECT_EQ(CompareStringOrdinal(loaded.substr(0, windowsFolder.size()).c_str(), -1, windowsFolder.c_str(), -1,
                                       TRUE),
                  CSTR_EQUAL)
            << Narrow(module) << " loaded from " << Narrow(loaded);
      }
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    std::vector<std::wstring> ran;
    for (const std::wstring& name : Listing(dir))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, L".ran") == 0) ran.push_back(name);
    EXPECT_TRUE(ran.empty()) << "a planted DLL ran: " << Narrow(ran.empty() ? L"" : ran.front());
  }
}
