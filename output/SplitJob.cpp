#include "output/SplitJob.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "output/ExportFiles.h"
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
  std::vector<std::wstring> written;
  // The documents are opened and read once for all the pages, not once per file, and the files
  // go into the folder just made.
  std::shared_ptr<KeptSources> kept = KeepSourcesFor(job.pages, true);
  for (size_t i = 0; i < job.pages.size(); ++i) {
    Job page = MakeSplitPageJob(job, i, folder);
    WritePdf(page, kept.get());
    if (!page.ok) {
      // The save leaves nothing of the file it could not write. A folder that could not take a
      // file (a full disk) would leave the user a split cut short, so what it holds is removed
      // and the disk is named; any other page's error ends the split with the files before it.
      if (page.error == kSaveWriteFailed) {
        for (const std::wstring& path : written) DeleteFileW(path.c_str());
        RemoveDirectoryW(folder.c_str());
        job.error = kNothingSaved;
      } else {
        job.error = page.error;
      }
      return;
    }
    written.push_back(page.output);
  }
  job.count = static_cast<int32_t>(job.pages.size());
  job.outputPath = folder;
  job.ok = true;
}
