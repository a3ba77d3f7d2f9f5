#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/PostedPayloads.h"
#include "engine/WorkerMessages.h"
#include "output/Job.h"
#include "output/JobBodies.h"
#include "output/OutputFiles.h"
#include "output/TextUtf8.h"

namespace {

void RunBody(Job& job) {
  switch (job.kind) {
    case JobKind::SavePdf: WritePdf(job, nullptr, true); break;  // the worker waits for the release
    case JobKind::ExportImages: ExportPagesAsImages(job); break;
    case JobKind::LongImage: WriteLongImage(job); break;
    case JobKind::Print: PrintJob(job); break;
    case JobKind::Word:
    case JobKind::Excel: RunOfficeExportJob(job); break;
    case JobKind::ExtractImages: ExtractImagesToFolder(job); break;
    case JobKind::Split:
    default: SplitToFiles(job); break;
  }
}

}  // namespace

void RunJobBody(Job& job, void (*body)(Job&)) {
  try {
    body(job);
  } catch (const std::bad_alloc&) {
    job.ok = false;
    job.error = L"内存不够，没做完。少选几页再试。";
  } catch (const std::exception& e) {
    job.ok = false;
    job.error = L"出了点问题，没做完（" + FromUtf8(e.what()) + L"）。";
  } catch (...) {
    job.ok = false;
    job.error = L"出了点问题，没做完（）。";
  }
}

namespace {

std::atomic<bool> gJobReportLost{false};

// Hands the finished record to the main window. A full message queue is given a few seconds to
// drain; a window that is gone takes nothing. On failure the record is freed here.
bool PostJobDone(std::unique_ptr<Job> job) {
  constexpr int kAttempts = 30;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) Sleep(100);
    if (PostPayload(gMainWnd, WM_APP_JOB_DONE, 0, job.get())) {
      job.release();  // the window owns it now
      return true;
    }
    if (!gMainWnd || !IsWindow(gMainWnd)) break;
  }
  return false;
}

}  // namespace

void RunJob(Job& request) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool reported = false;
  try {
    auto job = std::make_unique<Job>();
    MoveAssignJob(*job, request);
    RunJobBody(*job, &RunBody);
    reported = PostJobDone(std::move(job));
  } catch (...) {
    // Not even the record could be made; the window learns of it below.
  }
  if (!reported) gJobReportLost = true;
  if (SUCCEEDED(com)) CoUninitialize();
}

bool TakeLostJobReport() { return gJobReportLost.exchange(false); }

void RunJobThread(Job* request) {
  std::unique_ptr<Job> owned(request);
  RunJob(*owned);
}

Job RunJobSyncWith(Job request, void (*body)(Job&)) {
  Job job;
  MoveAssignJob(job, request);
  RunJobBody(job, body);
  return job;
}

Job RunJobSync(Job request) { return RunJobSyncWith(std::move(request), &RunBody); }

bool SaveJobToTempPdf(const Job& job, std::wstring& path, std::wstring& error) {
  wchar_t name[64];
  swprintf(name, 64, L"\\export-%lu-%llu.pdf", static_cast<unsigned long>(GetCurrentProcessId()),
           static_cast<unsigned long long>(GetTickCount64()));
  path = GetTempFolder() + name;
  Job copy = CopyJob(job);
  copy.kind = JobKind::SavePdf;
  copy.output = path;
  copy.compress = false;
  copy.intermediate = true;
  WritePdf(copy);
  if (!copy.ok) error = copy.error;
  return copy.ok;
}
