// The update check's HTTP request ends in bounded time against a server on the loopback address
// that accepts the connection and never answers: at its time limit, and at once when the stop
// event is set (as when the program's window closes).
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "UpdateTestSupport.h"
#include "install/UpdateHttp.h"
#include "install/UpdateServer.h"

namespace {

// Listens on 127.0.0.1, takes every connection and keeps it open without a byte in answer.
struct SilentServer {
  SOCKET listener = INVALID_SOCKET;
  int port = 0;
  std::atomic<bool> stop{false};
  std::vector<SOCKET> taken;
  std::thread acceptor;

  SilentServer() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] {
      while (!stop) {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) break;
        taken.push_back(s);
      }
    });
  }
  ~SilentServer() {
    stop = true;
    closesocket(listener);
    if (acceptor.joinable()) acceptor.join();
    for (SOCKET s : taken) closesocket(s);
    WSACleanup();
  }
};

const std::string kManifestUrl = UpdateOrigin() + "tessaro/update/tessaro.json";

ULONGLONG Since(ULONGLONG start) { return GetTickCount64() - start; }

TEST(UpdateHttp, ASilentServerHoldsTheRequestNoLongerThanItsLimit) {
  SilentServer server;
  ASSERT_NE(server.port, 0);
  Ctx ctx = FreshCtx(L"http-silent");
  ctx.baseUrl = L"http://127.0.0.1:" + std::to_wstring(server.port) + L"/";
  std::string body;
  ByteSink sink = [&](const unsigned char* bytes, uint32_t count) {
    body.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  };
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(HttpGetWithin(ctx, kManifestUrl, 65536, sink, 2000), kHttpTransport);
  EXPECT_LT(Since(start), 10000u);
  EXPECT_TRUE(body.empty());
  // Whatever the server does, a whole request has a limit.
  EXPECT_EQ(HttpRequestLimitMs(65536), 61024u);
  EXPECT_LE(HttpRequestLimitMs(536870912), 9 * 3600 * 1000u);
}

TEST(UpdateHttp, TheStopEventEndsTheWaitForAnAnswerAtOnce) {
  SilentServer server;
  ASSERT_NE(server.port, 0);
  Ctx ctx = FreshCtx(L"http-stop");
  ctx.baseUrl = L"http://127.0.0.1:" + std::to_wstring(server.port) + L"/";
  HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ctx.stopEvent = stopEvent;
  std::thread closer([stopEvent] {
    Sleep(500);
    SetEvent(stopEvent);
  });
  std::wstring detail;
  ULONGLONG start = GetTickCount64();
  // The whole check, forced past the throttle, as the update thread runs it.
  EXPECT_EQ(CheckOnce(ctx, detail, true), kStopped);
  EXPECT_LT(Since(start), 5000u);
  closer.join();
  CloseHandle(stopEvent);
}

}  // namespace
