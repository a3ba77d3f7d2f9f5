#include "output/SplitJob.h"

#include <windows.h>

#include "output/ExportFiles.h"
#include "output/OutputNames.h"
#include "output/SavePipeline.h"

namespace {

// A file the folder did not take (a full disk) ends the split, saying how many were written.
std::wstring FilesNotWritten(size_t written) {
  if (written == 0) return kNothingSaved;
  return L"只拆出了 " + std::to_wstring(written) + L" 个 PDF，其余的页没能存下，可能是磁盘满了。";
}

}  // namespace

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
      // The save leaves nothing of the file it could not write; the files before it stay.
      if (page.error == kSaveWriteFailed) {
        if (i == 0) RemoveDirectoryW(folder.c_str());
        job.error = FilesNotWritten(i);
        job.count = static_cast<int32_t>(i);
      } else {
        job.error = page.error;
      }
      return;
    }
  }
  job.count = static_cast<int32_t>(job.pages.size());
  job.outputPath = folder;
  job.ok = true;
}
