#include "install/UpdateHttp.h"

#include <vector>

#include "install/UpdateServer.h"
#include "output/TextUtf8.h"

namespace {

// Closes a WinHTTP handle when it goes out of scope.
struct NetHandle {
  HINTERNET h = nullptr;
  ~NetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

bool StopRequested(const Ctx& ctx) { return ctx.stopEvent && WaitForSingleObject(ctx.stopEvent, 0) == WAIT_OBJECT_0; }

}  // namespace

bool ResolveUpdateUrl(const Ctx& ctx, const std::string& url, UrlParts& parts) {
  std::string mapped = url;
  bool testMode = !ctx.baseUrl.empty();
  if (testMode) {
    std::string origin = UpdateOrigin();
    if (url.compare(0, origin.size(), origin) != 0) return false;
    mapped = ToUtf8(ctx.baseUrl) + url.substr(origin.size());
  }
  std::wstring wide = FromUtf8(mapped);
  if (wide.empty()) return false;
  std::vector<wchar_t> host(256), path(2048);
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof(uc);
  uc.lpszHostName = host.data();
  uc.dwHostNameLength = static_cast<DWORD>(host.size());
  uc.lpszUrlPath = path.data();
  uc.dwUrlPathLength = static_cast<DWORD>(path.size());
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &uc)) return false;
  parts.https = uc.nScheme == INTERNET_SCHEME_HTTPS;
  parts.host.assign(uc.lpszHostName, uc.dwHostNameLength);
  parts.path.assign(uc.lpszUrlPath, uc.dwUrlPathLength);
  parts.port = uc.nPort;
  if (testMode) return !parts.https && parts.host == L"127.0.0.1";
  return parts.https && CompareStringOrdinal(parts.host.c_str(), -1, FromUtf8(kUpdateHost).c_str(), -1, TRUE) == CSTR_EQUAL;
}

int HttpGet(const Ctx& ctx, const std::string& url, uint64_t maxBytes, const ByteSink& sink) {
  UrlParts parts;
  if (!ResolveUpdateUrl(ctx, url, parts)) return kHttpTransport;
  std::wstring agent = L"Tessaro/" + ctx.currentVersion;
  NetHandle session;
  if (!ctx.baseUrl.empty()) {
    session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  } else {
    session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h)
      session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!session.h) return kHttpTransport;
  WinHttpSetTimeouts(session.h, 10000, 10000, 15000, 30000);
  NetHandle connection;
  connection.h = WinHttpConnect(session.h, parts.host.c_str(), parts.port, 0);
  if (!connection.h) return kHttpTransport;
  NetHandle request;
  request.h = WinHttpOpenRequest(connection.h, L"GET", parts.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_REFRESH | (parts.https ? WINHTTP_FLAG_SECURE : 0));
  if (!request.h) return kHttpTransport;
  // A redirect would leave the host policy behind: it is answered as a plain status.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
  bool policySet = WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  bool featureSet = WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof(noRedirects));
  if (!policySet && !featureSet) return kHttpTransport;
  if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.h, nullptr))
    return kHttpTransport;
  DWORD status = 0, size = sizeof(status);
  if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return kHttpTransport;
  if (status == 404) return kHttpNotFound;
  if (status != 200) return kHttpBadStatus;
  std::vector<unsigned char> block(65536);
  uint64_t total = 0;
  for (;;) {
    if (StopRequested(ctx)) return kHttpStopped;
    DWORD read = 0;
    if (!WinHttpReadData(request.h, block.data(), static_cast<DWORD>(block.size()), &read)) return kHttpTransport;
    if (read == 0) return kHttpOk;
    total += read;
    if (total > maxBytes) return kHttpTooLarge;
    if (!sink(block.data(), read)) return kHttpSinkRefused;
  }
}
