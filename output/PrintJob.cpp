#include "output/PrintJob.h"

#include <windows.h>

#include "engine/OnWorker.h"
#include "engine/Printing.h"

namespace {

// The job owns the printer device context and lets go of it on every path.
void DeletePrinterDc(Job& job) {
  if (job.printerDc) DeleteDC(job.printerDc);
  job.printerDc = nullptr;
}

}  // namespace

void PrintJob(Job& job) {
  std::wstring pdf, error;
  if (!SaveJobToTempPdf(job, pdf, error)) {
    DeletePrinterDc(job);
    DeleteFileW(pdf.c_str());
    job.error = error;
    return;
  }
  job.ok = PrintFileSync(pdf, job.printerDc, job.baseName, job.error, job.printOutput, job.copies, job.collate);
  DeletePrinterDc(job);
  ReleaseFileDoc();
  DeleteFileW(pdf.c_str());
  job.count = static_cast<int32_t>(job.pages.size());
}
