/*
 * Builds a shell link in memory through COM and then saves it to disk; a relative or missing
 * folder in the target merely leaves out the working folder.
 */
#include "install/Shortcut.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

bool CreateShortcut(const std::wstring& linkPath, const std::wstring& targetPath) {
  if (linkPath.empty() || targetPath.empty()) return false;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) return false;
  link->SetPath(targetPath.c_str());
  size_t slash = targetPath.find_last_of(L"\\/");
  if (slash != std::wstring::npos) link->SetWorkingDirectory(targetPath.substr(0, slash).c_str());
  link->SetDescription(L"Tessaro");
  link->SetIconLocation(targetPath.c_str(), 0);
  bool saved = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file)))) {
    // Nothing reaches the disk before this call, so it alone decides the result once the link
    // object exists.
    saved = SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    file->Release();
  }
  link->Release();
  return saved;
}
