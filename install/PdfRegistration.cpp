/*
 * Describes the registration as one table of registry values and writes or removes it under
 * HKEY_CURRENT_USER, which needs no administrator rights. BuildRegistryTable only computes the
 * values; RegisterPdfHandler writes them one by one and then tells the shell to reload its
 * associations. UnregisterPdfHandler does not use the table but names the keys itself, so a key
 * added to the table must be added there as well.
 */
#include "install/PdfRegistration.h"

#include <shlobj.h>

#include "install/InstallPaths.h"
#include "install/Update.h"

namespace {

// The last part, "Tessaro.PDF", is repeated as a literal in the table, in the removal and in
// SetAsDefaultPdfApp; all of them have to change together.
const wchar_t kProgId[] = L"Software\\Classes\\Tessaro.PDF";
const wchar_t kApplication[] = L"Software\\Classes\\Applications\\Tessaro.exe";
const wchar_t kCapabilities[] = L"Software\\Tessaro\\Capabilities";
const wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaro";

RegistryValue Sz(std::wstring key, std::wstring name, std::wstring text) {
  RegistryValue v;
  v.key = std::move(key);
  v.name = std::move(name);
  v.type = REG_SZ;
  v.text = std::move(text);
  return v;
}

RegistryValue Dword(std::wstring key, std::wstring name, DWORD number) {
  RegistryValue v;
  v.key = std::move(key);
  v.name = std::move(name);
  v.type = REG_DWORD;
  v.number = number;
  return v;
}

void NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

// The quotes keep paths with spaces in one piece; the shell puts the document's path in place of
// %1.
std::wstring OpenCommandFor(const std::wstring& exe) { return L"\"" + exe + L"\" \"%1\""; }

std::vector<RegistryValue> BuildRegistryTable(const std::wstring& exe, bool sizeKnown, uint64_t exeBytes) {
  // ",0" selects the first icon in the program file.
  std::wstring icon = exe + L",0";
  std::wstring open = OpenCommandFor(exe);
  std::wstring progId = kProgId, app = kApplication, caps = kCapabilities, un = kUninstall;
  std::vector<RegistryValue> t = {
      Sz(progId, L"", L"PDF 文档"),
      Sz(progId + L"\\DefaultIcon", L"", icon),
      Sz(progId + L"\\shell\\open\\command", L"", open),
      Sz(progId + L"\\shell\\open", L"FriendlyAppName", L"Tessaro"),
      Sz(app, L"FriendlyAppName", L"Tessaro"),
      Sz(app + L"\\shell\\open\\command", L"", open),
      Sz(app + L"\\SupportedTypes", L".pdf", L""),
      Sz(caps, L"ApplicationName", L"Tessaro"),
      Sz(caps, L"ApplicationDescription", L"看 PDF，合并、拆分、压缩、转图片。免费、不联网、没有广告"),
      Sz(caps, L"ApplicationIcon", icon),
      Sz(caps + L"\\FileAssociations", L".pdf", L"Tessaro.PDF"),
      Sz(L"Software\\Classes\\.pdf\\OpenWithProgids", L"Tessaro.PDF", L""),
      Sz(L"Software\\RegisteredApplications", L"Tessaro", caps),
      Sz(un, L"DisplayName", L"Tessaro"),
      Sz(un, L"DisplayIcon", exe),
      Sz(un, L"DisplayVersion", kProgramVersion),
      Sz(un, L"Publisher", L"Nimbrel"),
      Sz(un, L"InstallLocation", FolderOf(exe)),
      Sz(un, L"UninstallString", L"\"" + exe + L"\" --uninstall"),
  };
  // A program of 5242880 bytes is entered as 5120.
  if (sizeKnown) t.push_back(Dword(un, L"EstimatedSize", static_cast<DWORD>(exeBytes & 0xFFFFFFFFu) / 1024));
  t.push_back(Dword(un, L"NoModify", 1));
  t.push_back(Dword(un, L"NoRepair", 1));
  return t;
}

bool RegisterPdfHandler(const std::wstring& exe) {
  WIN32_FILE_ATTRIBUTE_DATA fa{};
  bool sizeKnown = GetFileAttributesExW(exe.c_str(), GetFileExInfoStandard, &fa) != 0;
  uint64_t bytes = sizeKnown ? (static_cast<uint64_t>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow : 0;
  bool allText = true;
  for (const RegistryValue& v : BuildRegistryTable(exe, sizeKnown, bytes)) {
    // A null name addresses the key's default value.
    const wchar_t* name = v.name.empty() ? nullptr : v.name.c_str();
    if (v.type == REG_SZ) {
      // Registry sizes are in bytes and include the terminating NUL: "Tessaro" takes (7 + 1) x 2 =
      // 16.
      DWORD size = static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t));
      if (RegSetKeyValueW(HKEY_CURRENT_USER, v.key.c_str(), name, REG_SZ, v.text.c_str(), size) != ERROR_SUCCESS)
        allText = false;
    } else {
      // Failure here is not reported, as these numbers only serve the entry in the list of
      // installed programs.
      RegSetKeyValueW(HKEY_CURRENT_USER, v.key.c_str(), name, REG_DWORD, &v.number, sizeof(v.number));
    }
  }
  NotifyAssociationsChanged();
  return allText;
}

void UnregisterPdfHandler() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kProgId);
  RegDeleteTreeW(HKEY_CURRENT_USER, kApplication);
  // Takes the parent key, and Capabilities goes with it.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tessaro");
  // This key and OpenWithProgids are shared with other programs, so only the single value is
  // deleted, not the key.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", L"Tessaro");
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.pdf\\OpenWithProgids", L"Tessaro.PDF");
  const wchar_t toasts[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\ApplicationAssociationToasts";
  // RegisterPdfHandler does not write these two; their names join the ProgId or the Applications
  // key to the extension.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, toasts, L"Tessaro.PDF_.pdf");
  RegDeleteKeyValueW(HKEY_CURRENT_USER, toasts, L"Applications\\Tessaro.exe_.pdf");
  RegDeleteTreeW(HKEY_CURRENT_USER, kUninstall);
  NotifyAssociationsChanged();
}
