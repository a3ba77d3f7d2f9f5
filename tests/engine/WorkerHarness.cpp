/*
 * Runs one worker for a whole test suite and gives the test thread a message-only window where its
 * results arrive. Tests queue a request, then pump that window's queue until the message they want
 * turns up, and take ownership of what it carries. The window and the worker are shared by the
 * tests of a suite, so each test first drains leftover messages. The window has to exist before
 * the worker starts and outlive it.
 */
#include "WorkerHarness.h"

#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

std::wstring WorkerTest::folder_;

void WorkerTest::SetUpTestSuite() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gMainWnd, nullptr);
  folder_ = MakeTestFolder(L"engine");
  StartWorker();
}

void WorkerTest::TearDownTestSuite() {
  // Stopped first, so that the worker no longer posts to the window once it is destroyed.
  StopWorker();
  DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
}

void WorkerTest::SetUp() {
  // Drop what earlier tests left behind (thumbnails, renders), taking ownership so nothing leaks.
  MSG msg;
  while (PeekMessageW(&msg, gMainWnd, WM_APP + 1, WM_APP_STORED_MARKS, PM_REMOVE)) {
    if (msg.message == WM_APP_LOAD_RESULT) TakeLoadResult(msg.wParam, msg.lParam);
    if (msg.message == WM_APP_PAGE_INFO) TakePageInfo(msg.wParam, msg.lParam);
    if (msg.message == WM_APP_SEARCH_HITS) TakeSearchHits(msg.wParam, msg.lParam);
    if (msg.message == WM_APP_STORED_MARKS) TakeLaterStoredMarks(msg.wParam, msg.lParam);
    if (IWICBitmap* b = TakePageBitmap(msg.message, msg.wParam, msg.lParam)) b->Release();
  }
}

bool WorkerTest::WaitForMessage(UINT message, MSG& out, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    // Looked for before the deadline is checked, so even a time-out of 0 finds a message already
    // queued.
    if (PeekMessageW(&out, gMainWnd, message, message, PM_REMOVE)) return true;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    // Sleeps in slices of at most 50 ms: with 120 ms allowed and 100 gone, it waits 20. The check
    // above keeps the unsigned subtraction from wrapping.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 50 ? timeoutMs - elapsed : 50, QS_POSTMESSAGE);
  }
}

bool WorkerTest::NoMessageWithin(UINT message, DWORD ms) {
  MSG msg;
  if (!WaitForMessage(message, msg, ms)) return true;
  if (message == WM_APP_LOAD_RESULT) TakeLoadResult(msg.wParam, msg.lParam);
  return false;
}

std::unique_ptr<LoadResult> WorkerTest::OpenAndWait(OpenRequest request) {
  PostOpenRequest(std::move(request));
  MSG msg;
  // Takes the first load result to arrive without matching it to the request, so only one open
  // should be outstanding.
  if (!WaitForMessage(WM_APP_LOAD_RESULT, msg)) return nullptr;
  return TakeLoadResult(msg.wParam, msg.lParam);
}

std::unique_ptr<LoadResult> WorkerTest::OpenPaths(const std::vector<std::wstring>& paths) {
  OpenRequest request;
  request.paths = paths;
  return OpenAndWait(std::move(request));
}

std::wstring WriteFixture(const std::wstring& folder, const std::wstring& name, const std::string& bytes) {
  std::wstring path = folder + L"\\" + name;
  EXPECT_TRUE(WriteTestFile(path, bytes)) << Narrow(path);
  return path;
}

std::string Narrow(const std::wstring& text) {
  // The explicit length leaves out the terminator, so n is exactly the UTF-8 byte count; for empty
  // text it is 0.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}
