// The exit step with the verified installer held open until it is started.
#pragma once

#include <windows.h>

#include <string>

#include "install/Update.h"

// PrepareInstallOnExit that, on success, leaves held open on the installer with reading shared
// and writing and deleting denied; the caller closes it after starting the installer.
bool PrepareInstallHeld(const Ctx& ctx, std::wstring& setupPath, std::wstring& detail, HANDLE& held);
