// The update service's HTTP GET through WinHTTP: only the update host (or, in the update test,
// only the loopback server), no redirects, the body streamed to a sink in 64 KiB blocks.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <functional>
#include <string>

#include "install/Update.h"

struct UrlParts {
  bool https = false;
  std::wstring host;
  std::wstring path;
  INTERNET_PORT port = 0;
};

enum HttpGetResult : int {
  kHttpOk = 0,          // the whole body went to the sink
  kHttpNotFound = 1,    // status 404
  kHttpBadStatus = 2,   // any other status than 200 (redirects included: they are not followed)
  kHttpTransport = 3,   // URL refused, or opening, connecting, sending or reading failed
  kHttpTooLarge = 4,    // the body grew beyond the allowed size
  kHttpStopped = 5,     // the stop event was set
  kHttpSinkRefused = 6, // the sink returned false
};

using ByteSink = std::function<bool(const unsigned char* bytes, uint32_t count)>;
using HttpGetFn = std::function<int(const Ctx& ctx, const std::string& url, uint64_t maxBytes, const ByteSink& sink)>;

// Maps the URL for the context (in the update test the update origin is replaced by the base
// URL) and checks it against the host policy.
bool ResolveUpdateUrl(const Ctx& ctx, const std::string& url, UrlParts& parts);
// The GET, ended within HttpRequestLimitMs(maxBytes) whatever the server does (then a transport
// failure), and at once when the context's stop event is set (then kHttpStopped).
int HttpGet(const Ctx& ctx, const std::string& url, uint64_t maxBytes, const ByteSink& sink);
// The same within limitMs.
int HttpGetWithin(const Ctx& ctx, const std::string& url, uint64_t maxBytes, const ByteSink& sink, DWORD limitMs);
// The time a whole request may take: a minute, and a second more for every 64 KB of its maximum.
DWORD HttpRequestLimitMs(uint64_t maxBytes);
