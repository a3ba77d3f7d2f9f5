/*
 * Keeps window placement, view settings, recent files and last pages from one run to the next in a
 * single INI file. Reads and writes ask GetSettingsPath for the file each time; an empty path
 * turns reads into 0 or empty strings and makes writes do nothing. ReadSettingInt, ReadRecentEntry
 * and WriteSetting do not look at gScriptMode, so the functions built on them test it first.
 * LoadViewSettings also starts the clean-up of old drag folders.
 */
#include "shell/Settings.h"

#include <climits>
#include <shellapi.h>
#include <shlobj.h>

#include "engine/FileHelpers.h"
#include "engine/Worker.h"
#include "output/OutputFiles.h"
#include "shell/AppState.h"
#include "shell/SettingsFile.h"
#include "shell/TitleBarRules.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"

namespace {
std::wstring gSettingsPathForTests;
}

void SetSettingsPathForTests(const std::wstring& path) { gSettingsPathForTests = path; }

std::wstring GetSettingsPath() {
  if (!gSettingsPathForTests.empty()) return gSettingsPathForTests;
  std::wstring folder = GetAppDataFolder();
  return folder.empty() ? folder : folder + L"\\settings.ini";
}

int ReadSettingInt(const wchar_t* section, const wchar_t* key) {
  std::wstring file = GetSettingsPath();
  return file.empty() ? 0 : ReadIniInt(file, section, key, 0);
}

std::wstring ReadRecentEntry(const std::wstring& key) {
  std::wstring file = GetSettingsPath();
  return file.empty() ? L"" : ReadIniString(file, L"recent", key.c_str());
}

void WriteSetting(const wchar_t* section, const wchar_t* key, const std::wstring& value) {
  static std::wstring checked;  // the file already made UTF-16 in this run
  std::wstring file = GetSettingsPath();
  if (file.empty()) return;
  // Only a success is remembered: after a failure the value is still written and the next call
  // tries the conversion again. A changed path, as in tests, is checked afresh.
  if (checked != file && EnsureUnicodeIni(file)) checked = file;
  WriteIniString(file, section, key, value);
}

namespace {

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{sizeof(info)};
  if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(list)->push_back(info.rcWork);
  // TRUE keeps the enumeration going, so a monitor whose data cannot be read is merely left out.
  return TRUE;
}

std::vector<RECT> ScreenWorkAreas() {
  std::vector<RECT> areas;
  EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

}  // namespace

// The outputs are set only when the result is true. Missing values read as 0, so a file without a
// saved size already fails the size test.
bool LoadWindowPlacement(RECT* rect, bool* maximised) {
  if (gScriptMode) return false;
  int w = ReadSettingInt(L"window", L"w"), h = ReadSettingInt(L"window", L"h");
  if (!PlacementSizeUsable(w, h)) return false;
  int x = ReadSettingInt(L"window", L"x"), y = ReadSettingInt(L"window", L"y");
  // The size test has made w and h positive, so these subtractions cannot overflow, and x + w and
  // y + h then stay within int. With w = 1000, an x above 2147482647 is refused.
  if (x > INT_MAX - w || y > INT_MAX - h) return false;
  RECT r{x, y, x + w, y + h};
  // At 144 DPI the scale is 1.5, so 150 pixels of the title bar's width must lie on one screen.
  float scale = GetDpiForSystem() / 96.0f;
  if (!TitleBarReachable(r, ScreenWorkAreas(), CaptionButtonHeight(scale), static_cast<int>(100 * scale)))
    return false;
  *rect = r;
  *maximised = ReadSettingInt(L"window", L"max") != 0;
  return true;
}

void SaveWindowAndViewSettings() {
  if (gScriptMode) return;
  WINDOWPLACEMENT wp{sizeof(wp)};
  // In full screen the placement saved earlier is left alone. rcNormalPosition is the restored
  // rectangle even while the window is maximised, so both can be saved side by side.
  if (!gFullScreen && gMainWnd && GetWindowPlacement(gMainWnd, &wp)) {
    const RECT& r = wp.rcNormalPosition;
    WriteSetting(L"window", L"x", std::to_wstring(r.left));
    WriteSetting(L"window", L"y", std::to_wstring(r.top));
    WriteSetting(L"window", L"w", std::to_wstring(r.right - r.left));
    WriteSetting(L"window", L"h", std::to_wstring(r.bottom - r.top));
    WriteSetting(L"window", L"max", wp.showCmd == SW_SHOWMAXIMIZED ? L"1" : L"0");
  }
  // The sheet view is not remembered as such; the mode it was entered from is saved instead.
  ViewMode mode = gViewMode == ViewMode::Sheet ? gModeBeforeSheet : gViewMode;
  WriteSetting(L"view", L"mode", std::to_wstring(static_cast<int>(mode)));
  WriteSetting(L"view", L"twoUp", gTwoUp ? L"1" : L"0");
  if (!gDoc.path.empty() && !gDoc.pages.empty()) {
    int n = static_cast<int>(gDoc.pages.size());
    // A page still waiting to be shown wins over the current one. The result is held within 0 to n
    // - 1: with 10 pages, 12 is saved as 9 and -1 as 0.
    int current = gPendingPage >= 0 ? gPendingPage : gCurrentPage;
    current = current < 0 ? 0 : (current >= n ? n - 1 : current);
    WriteSetting(L"pages", HashPathKey(gDoc.path).c_str(), std::to_wstring(current));
  }
}

void LoadViewSettings() {
  // These two calls come before the script test, so they run in script mode too.
  UpdateWindowTitle();
  PurgeDragTempFolders();
  if (gScriptMode) return;
  int m = ReadSettingInt(L"view", L"mode");
  // Another number in the file leaves the mode as it was, so no unchecked value is cast to
  // ViewMode.
  if (m == 0 || m == 1 || m == 3) {
    gViewMode = static_cast<ViewMode>(m);
    gModeBeforeSheet = gViewMode;
  }
  gTwoUp = ReadSettingInt(L"view", L"twoUp") != 0;
  gNightMode.store(ReadSettingInt(L"view", L"night") != 0);
}

std::vector<std::wstring> ReadRecentEntries() {
  std::vector<std::wstring> entries;
  if (gScriptMode) return entries;
  std::wstring file = GetSettingsPath();
  if (file.empty()) return entries;
  for (int i = 1; i <= 8; ++i) {
    std::wstring e = ReadIniString(file, L"recent", std::to_wstring(i).c_str());
    if (!e.empty()) entries.push_back(e);
  }
  return entries;
}

void AddRecentFile(const std::wstring& path) {
  if (gScriptMode || path.empty()) return;
  std::vector<std::wstring> list = UpdateRecentList(ReadRecentEntries(), path);
  // All eight keys are rewritten. With three entries, keys 4 to 8 become empty, so no old entry
  // lingers behind a shorter list.
  for (int i = 1; i <= 8; ++i)
    WriteSetting(L"recent", std::to_wstring(i).c_str(), i <= static_cast<int>(list.size()) ? list[i - 1] : L"");
}

std::vector<std::wstring> LoadRecentFiles() {
  std::vector<std::wstring> result;
  for (const std::wstring& e : ReadRecentEntries()) {
    if (result.size() >= 5) break;
    // Asking for the attributes of a path on a server that does not answer can block for a long
    // time, hence the test for two leading backslashes first.
    if (e.compare(0, 2, L"\\\\") == 0 || GetFileAttributesW(e.c_str()) != INVALID_FILE_ATTRIBUTES) result.push_back(e);
  }
  return result;
}

int ReadLastPage(const std::wstring& path) {
  if (gScriptMode || path.empty()) return 0;
  // The key must be built just as SaveWindowAndViewSettings builds it. The number is not checked
  // against the document's present page count.
  return ReadSettingInt(L"pages", HashPathKey(path).c_str());
}

void PurgeDragTempFolders() {
  std::wstring folder = GetTempFolder();
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  ULARGE_INTEGER now{{nowTime.dwLowDateTime, nowTime.dwHighDateTime}};
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\drag-*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> old;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    ULARGE_INTEGER made{{found.ftCreationTime.dwLowDateTime, found.ftCreationTime.dwHighDateTime}};
    // File times count 100 ns steps, so 24 hours are 86400 x 10,000,000. The first test keeps the
    // unsigned difference from wrapping when a folder's time lies in the future.
    if (now.QuadPart > made.QuadPart && now.QuadPart - made.QuadPart > 864000000000ull)
      old.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // Deleting starts only after the search is closed, so the listing is not changed while it is
  // being walked.
  for (const std::wstring& path : old) {
    std::wstring from = path + L'\0';  // a double-NUL-terminated list of one
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
    SHFileOperationW(&op);
  }
}
