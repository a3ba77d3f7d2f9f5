#include "output/SplitJob.h"

#include "output/OutputNames.h"
#include "output/SavePipeline.h"

Job MakeSplitPageJob(const Job& job, size_t index, const std::wstring& folder) {
  Job page;
  InitJobWithResult(page);
  page.kind = JobKind::SavePdf;
  page.pages = {job.pages.at(index)};
  page.sources = job.sources;
  page.marks = job.marks;
  page.settings = job.settings;
  page.pageNumbers = {index < job.pageNumbers.size() ? job.pageNumbers.at(index) : static_cast<int32_t>(index + 1)};
  page.output = MakeNumberedPath(folder, job.baseName, index + 1, job.pages.size(), L".pdf");
  return page;
}

void SplitToFiles(Job& job) {
  std::wstring folder;
  if (!CreateUniqueFolder(job.output, job.baseName + L"（拆分）", folder)) {
    job.error = kNoNewFolderMessage;
    return;
  }
  for (size_t i = 0; i < job.pages.size(); ++i) {
    Job page = MakeSplitPageJob(job, i, folder);
    WritePdf(page);
    if (!page.ok) {
      job.error = page.error;
      return;
    }
  }
  job.count = static_cast<int32_t>(job.pages.size());
  job.outputPath = folder;
  job.ok = true;
}
