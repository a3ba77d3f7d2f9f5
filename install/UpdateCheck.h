// One update check over a given transport (the real one is HttpGet; tests give a fake).
#pragma once

#include <string>

#include "install/Update.h"
#include "install/UpdateHttp.h"

int CheckOnceWith(const Ctx& ctx, std::wstring& detail, bool force, const HttpGetFn& get);

// Unix time in seconds now.
uint64_t UnixNow();
