#include "output/ExtractImagesJob.h"

#include <windows.h>

#include <set>

#include "engine/ImageExtraction.h"
#include "output/ExportFiles.h"
#include "output/JobPages.h"
#include "output/OutputNames.h"

namespace {

const wchar_t kNothingToExtract[] = L"这几页上没有可以取出的图片（文字、线条不算图片）。";
const wchar_t kPicturesTooLarge[] = L"图片太大，内存不够。少选几页再试。";

// A picture the folder did not take (a full disk) ends the extraction, saying what was written.
std::wstring PicturesNotWritten(int written) {
  if (written == 0) return kNothingSaved;
  return L"只取出了 " + std::to_wstring(written) + L" 张图片，其余的没能存下，可能是磁盘满了。";
}

}  // namespace

std::wstring PhotoExtension(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L".jpg";
  return path.substr(dot);
}

void ExtractImagesToFolder(Job& job) {
  std::wstring folder;
  if (!CreateUniqueFolder(job.output, job.baseName + L"（取出的图片）", folder)) {
    job.error = kNoNewFolderMessage;
    return;
  }
  int32_t counter = 0;
  ExtractTally tally;
  int written = 0;
  std::set<uint64_t> seen;
  std::set<int32_t> photosDone;
  for (const PageItem& page : job.pages) {
    if (tally.notWritten > 0) break;
    const Source* source = FindSourceIn(job.sources, page.sourceId);
    if (!source || source->blank) continue;
    // The pictures under a redaction box must not leave the document by this way either.
    if (PageHasRedaction(job.marks, page.id)) continue;
    if (source->isImage) {
      if (!photosDone.insert(source->id).second) continue;
      ++counter;
      std::wstring target = MakeExtractedImagePath(folder, job.baseName, counter, PhotoExtension(source->path));
      if (WriteSourceFile(*source, target))
        ++written;
      else if (source->bytes)  // the photo was at hand: the folder did not take it
        ++tally.notWritten;
    } else {
      written += ExtractImagesSync(*source, page.pageIndex, folder, job.baseName, seen, counter, &tally);
    }
  }
  if (tally.notWritten > 0) {
    if (written == 0) RemoveDirectoryW(folder.c_str());
    job.error = PicturesNotWritten(written);
    job.count = written;
    return;
  }
  if (written == 0) {
    RemoveDirectoryW(folder.c_str());
    job.error = tally.tooLarge > 0 ? kPicturesTooLarge : kNothingToExtract;
    return;
  }
  job.count = written;
  job.outputPath = folder;
  job.ok = true;
}
