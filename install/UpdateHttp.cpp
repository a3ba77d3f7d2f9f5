#include "install/UpdateHttp.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

namespace {

// One request, shared by the caller and the thread that runs it. The caller gives up on it when
// the stop event is set or its time is over: it then closes the request handle (which ends a
// waiting WinHTTP call where the system allows) and returns at once; the thread finishes alone
// and never calls the sink again.
struct Transfer {
  std::mutex mutex;
  bool abandoned = false;              // the caller has returned
  const ByteSink* sink = nullptr;      // the caller's, called only while not abandoned
  HINTERNET request = nullptr;         // closed by whoever ends the request first
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int result = kHttpTransport;
  ~Transfer() {
    if (done) CloseHandle(done);
  }
};

void CloseRequest(Transfer& t) {
  HINTERNET request = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    request = t.request;
    t.request = nullptr;
  }
  if (request) WinHttpCloseHandle(request);
}

// The request itself, on the transfer's thread.
int RunRequest(const Ctx& ctx, const UrlParts& parts, uint64_t maxBytes, Transfer& t) {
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
  HINTERNET request = WinHttpOpenRequest(connection.h, L"GET", parts.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         WINHTTP_FLAG_REFRESH | (parts.https ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return kHttpTransport;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.abandoned) {
      WinHttpCloseHandle(request);
      return kHttpStopped;
    }
    t.request = request;
  }
  // The wait for the response's headers has a time-out of its own, not the receive time-out.
  DWORD responseMs = 30000;
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof(responseMs));
  // A redirect would leave the host policy behind: it is answered as a plain status.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
  bool policySet = WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  bool featureSet = WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof(noRedirects));
  if (!policySet && !featureSet) return kHttpTransport;
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request, nullptr))
    return kHttpTransport;
  DWORD status = 0, size = sizeof(status);
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return kHttpTransport;
  if (status == 404) return kHttpNotFound;
  if (status != 200) return kHttpBadStatus;
  std::vector<unsigned char> block(65536);
  uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request, block.data(), static_cast<DWORD>(block.size()), &read)) return kHttpTransport;
    if (read == 0) return kHttpOk;
    total += read;
    if (total > maxBytes) return kHttpTooLarge;
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.abandoned) return kHttpStopped;
    if (!(*t.sink)(block.data(), read)) return kHttpSinkRefused;
  }
}

}  // namespace

DWORD HttpRequestLimitMs(uint64_t maxBytes) {
  uint64_t ms = 60000 + maxBytes / 64;  // a minute, and a second for every 64 KB allowed
  return ms < 0xFFFF0000u ? static_cast<DWORD>(ms) : 0xFFFF0000u;
}

int HttpGetWithin(const Ctx& ctx, const std::string& url, uint64_t maxBytes, const ByteSink& sink, DWORD limitMs) {
  UrlParts parts;
  if (!ResolveUpdateUrl(ctx, url, parts)) return kHttpTransport;
  if (StopRequested(ctx)) return kHttpStopped;
  auto transfer = std::make_shared<Transfer>();
  if (!transfer->done) return kHttpTransport;
  transfer->sink = &sink;
  // The thread owns copies of what it reads; the stop event is the caller's to watch.
  Ctx own = ctx;
  own.stopEvent = nullptr;
  std::thread runner;
  try {
    runner = std::thread([transfer, own, parts, maxBytes] {
      int result = RunRequest(own, parts, maxBytes, *transfer);
      CloseRequest(*transfer);
      transfer->result = result;
      SetEvent(transfer->done);
    });
  } catch (const std::system_error&) {
    return kHttpTransport;  // no thread to run the request on
  }
  HANDLE waits[2] = {transfer->done, ctx.stopEvent};
  DWORD woke = WaitForMultipleObjects(ctx.stopEvent ? 2 : 1, waits, FALSE, limitMs);
  if (woke == WAIT_OBJECT_0) {
    runner.join();
    return transfer->result;
  }
  {
    std::lock_guard<std::mutex> lock(transfer->mutex);
    transfer->abandoned = true;
  }
  CloseRequest(*transfer);
  runner.detach();
  return woke == WAIT_OBJECT_0 + 1 ? kHttpStopped : kHttpTransport;
}

int HttpGet(const Ctx& ctx, const std::string& url, uint64_t maxBytes, const ByteSink& sink) {
  return HttpGetWithin(ctx, url, maxBytes, sink, HttpRequestLimitMs(maxBytes));
}
