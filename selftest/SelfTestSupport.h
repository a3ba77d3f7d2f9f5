// What every self-test case uses: fixture sources and their page lists, file counts, save jobs,
// and the time limit under which each step runs.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineRecords.h"
#include "output/Job.h"
#include "view/DocumentRecords.h"

// The fixture list and the output folder (no trailing backslash) of the running cases.
struct SelfTestContext {
  std::vector<Source>& fixtures;
  std::wstring& outFolder;
};

// A fixture read from its path whenever it is used: one page for an image, else the PDF's page
// count with an empty password (0 when it cannot be opened).
Source OpenTestSource(int32_t id, const std::wstring& path);
// The image flag and display name OpenTestSource gives a path.
bool IsTestImagePath(const std::wstring& path);
std::wstring TestDisplayName(const std::wstring& path);
// One item per page: page id 0, rotation 0, aspect 0.7, 595 x 842 points.
std::vector<PageItem> ListSourcePages(const Source& source);
// A page item written out one by one: aspect 0.7071, 595 x 842 points.
PageItem FixturePage(const Source& source, int32_t pageIndex, int32_t pageId = 0, int32_t rotation = 0);
// Directory entries matching folder + "\" + pattern; 0 when none or the search fails.
int CountMatchingFiles(const std::wstring& folder, const std::wstring& pattern);

// A save job of the fixture list into the output folder, run under the step limit.
Job RunTestSaveJob(const SelfTestContext& context, std::vector<PageItem> pages, const std::wstring& name,
                   bool compress);
// A save job (kind SavePdf, defaults otherwise) of the pages and sources into the output path.
Job MakeSaveJob(std::vector<Source> sources, std::vector<PageItem> pages, const std::wstring& output);
// RunJobSync under the step limit; a job that does not finish in time is a failed result whose
// error says so (and *timedOut is set when given).
Job RunTestJob(Job request, DWORD limitMs = 0, bool* timedOut = nullptr);

// The page count of a file (ReadPageRotations with an empty password) and the /Rotate of page k
// (0 when there is no such page).
int PagesOfFile(const std::wstring& path);
int RotationOfPage(const std::wstring& path, int k);

// The outline lines of a file (InspectOutline), and lines joined with "；" after each.
std::vector<std::wstring> OutlineOf(const std::wstring& path);
std::wstring JoinLines(const std::vector<std::wstring>& lines);
// The reading-order check of columns.pdf: the text begins with "Title Across", "Left one" comes
// before "Left two", and the whole left column before the right one (no "Left " line after the
// first "Right " line), so columns read across, line by line, fail.
bool ColumnsReadInOrder(const std::wstring& text);
// A mark with its defaults but for the fields given.
MarkupObject Mark(MarkupKind kind, int32_t id, int32_t pageId, FloatRect rect);

// The step limit in milliseconds, and the message of a step that ran out of it. Once a step has
// been left running it may hold the worker for good, and every later step would wait for it: those
// get the short limit, so the run still ends in reasonable time.
constexpr DWORD kSelfTestStepLimitMs = 180000;
constexpr DWORD kSelfTestLimitAfterHangMs = 20000;
std::wstring TimeLimitMessage(DWORD limitMs);
// Records that a step was left running (SelfTestStepAbandoned then holds).
void NoteAbandonedStep();
bool SelfTestStepAbandoned();
// The limit a step gets: the one asked for, or the short limit after a hang.
DWORD EffectiveStepLimit(DWORD limitMs);

// Runs fn on a thread of its own and waits at most limitMs for it. True with `out` set when it
// finished; a standard exception it threw is thrown again here. False when it is still running:
// its thread is left to finish (or hang) alone, owning copies of everything fn captured, so fn
// must capture by value.
template <typename T>
bool RunWithTimeLimit(std::function<T()> fn, DWORD limitMs, T& out) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    T value{};
    std::exception_ptr error;
  };
  limitMs = EffectiveStepLimit(limitMs);
  auto shared = std::make_shared<Shared>();
  std::thread runner([shared, fn = std::move(fn)] {
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    T value{};
    std::exception_ptr error;
    try {
      value = fn();
    } catch (...) {
      error = std::current_exception();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->value = std::move(value);
    shared->error = error;
    shared->finished = true;
    shared->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->done.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return shared->finished; })) {
    lock.unlock();
    runner.detach();
    NoteAbandonedStep();
    return false;
  }
  lock.unlock();
  runner.join();
  if (shared->error) std::rethrow_exception(shared->error);
  out = std::move(shared->value);
  return true;
}

// A step whose result is simply its default when the time limit runs out.
template <typename T>
T Limited(std::function<T()> fn, DWORD limitMs = kSelfTestStepLimitMs) {
  T out{};
  RunWithTimeLimit<T>(std::move(fn), limitMs, out);
  return out;
}
