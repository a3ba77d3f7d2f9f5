#include "output/PrintJob.h"

#include <windows.h>

#include "engine/OnWorker.h"
#include "engine/Printing.h"
#include "output/TempFiles.h"

namespace {

// The job owns the printer device context and lets go of it on every path.
void DeletePrinterDc(Job& job) {
  if (job.printerDc) DeleteDC(job.printerDc);
  job.printerDc = nullptr;
}

}  // namespace

void PrintJob(Job& job) {
  IntermediatePdf pdf;  // deleted on every way out
  std::wstring error;
  if (!SaveJobToTempPdf(job, pdf.path, error)) {
    DeletePrinterDc(job);
    job.error = error;
    return;
  }
  job.ok = PrintFileSync(pdf.path, job.printerDc, job.baseName, job.error, job.printOutput, job.copies, job.collate);
  DeletePrinterDc(job);
  DeleteIntermediatePdf(pdf);
  job.count = static_cast<int32_t>(job.pages.size());
}
