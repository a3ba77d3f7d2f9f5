// A settings file of the test's own while it lives (then removed, and the shared one used again):
// programs run beside a test write the shared file whole and could put back an older value.
#pragma once

#include <windows.h>

#include <string>

#include "shell/Settings.h"

struct OwnSettingsFile {
  explicit OwnSettingsFile(std::wstring file) : path(std::move(file)) {
    DeleteFileW(path.c_str());
    SetSettingsPathForTests(path);
  }
  ~OwnSettingsFile() {
    SetSettingsPathForTests(L"");
    DeleteFileW(path.c_str());
  }
  OwnSettingsFile(const OwnSettingsFile&) = delete;
  OwnSettingsFile& operator=(const OwnSettingsFile&) = delete;
  std::wstring path;
};
