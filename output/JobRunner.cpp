#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/WorkerMessages.h"
#include "output/Job.h"
#include "output/JobBodies.h"
#include "output/OutputFiles.h"
#include "output/TextUtf8.h"

namespace {

void RunBody(Job& job) {
  switch (job.kind) {
    case JobKind::SavePdf: WritePdf(job); break;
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

void RunJob(Job& request) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto job = std::make_unique<Job>();
  MoveAssignJob(*job, request);
  RunJobBody(*job, &RunBody);
  PostOwned(gMainWnd, WM_APP_JOB_DONE, 0, std::move(job));  // freed here when it cannot be posted
  if (SUCCEEDED(com)) CoUninitialize();
}

void RunJobThread(Job* request) {
  std::unique_ptr<Job> owned(request);
  RunJob(*owned);
}

Job RunJobSync(Job request) {
  Job job;
  MoveAssignJob(job, request);
  RunBody(job);
  return job;
}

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
