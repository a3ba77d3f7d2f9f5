/*
 * Brings the user to the point of choosing this program for .pdf files, since the code only reads
 * that choice and leaves setting it to the system. SetAsDefaultPdfApp first makes sure an
 * installed copy exists, then takes one of two routes by build number: the settings page, which
 * yields no answer, or the open-with dialog, after which the stored choice is read back.
 */
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include "install/Install.h"
#include "install/InstallPaths.h"

namespace {

// The true build number, unaffected by compatibility manifests; 0 when it cannot be read.
DWORD TrueBuildNumber() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                  : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!fn || fn(&info) != 0) return 0;
  return info.dwBuildNumber;
}

bool OpenUri(HWND owner, const wchar_t* uri) {
  return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", uri, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// The ProgId of the user's choice for .pdf; empty when it is missing or cannot be read.
bool ReadPdfUserChoice(std::wstring& progId) {
  wchar_t buffer[512] = {};
  // Counted in bytes, so 1024 here; a longer ProgId makes the call fail and counts as no choice.
  DWORD size = sizeof(buffer);
  LSTATUS s = RegGetValueW(HKEY_CURRENT_USER,
                           L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice",
                           L"ProgId", RRF_RT_REG_SZ, nullptr, buffer, &size);
  if (s != ERROR_SUCCESS) return false;
  progId = buffer;
  return true;
}

}  // namespace

bool SetAsDefaultPdfApp(HWND owner) {
  std::wstring installed = GetInstalledExePath();
  if (!IsRunningInstalledCopy() && GetFileAttributesW(installed.c_str()) == INVALID_FILE_ATTRIBUTES) InstallSelf(true);
  // An unreadable build number arrives as 0 and so takes the dialog route.
  if (TrueBuildNumber() >= 22000) {
    // The name after registeredAppUser must equal the value BuildRegistryTable puts under
    // RegisteredApplications.
    if (!OpenUri(owner, L"ms-settings:defaultapps?registeredAppUser=Tessaro")) OpenUri(owner, L"ms-settings:defaultapps");
    return false;
  }
  std::wstring local = GetKnownFolder(FOLDERID_LocalAppData);
  if (local.empty()) return false;
  std::wstring probe = local + L"\\Temp\\Tessaro-设为默认.pdf";
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  OPENASINFO info{};
  info.pcszFile = probe.c_str();
  info.oaifInFlags = OAIF_ALLOW_REGISTRATION | OAIF_REGISTER_EXT | OAIF_FORCE_REGISTRATION;
  SHOpenWithDialog(owner, &info);
  DeleteFileW(probe.c_str());
  std::wstring progId;
  // The registry decides, not the dialog's result, so a choice made earlier also gives true.
  return ReadPdfUserChoice(progId) && CompareStringOrdinal(progId.c_str(), -1, L"Tessaro.PDF", -1, TRUE) == CSTR_EQUAL;
}
