// Benchmark: one split of a PDF into one file per page, as the program's split runs it (the
// document's bytes in memory, every page through the save pipeline). One split per process, so
// that the peak memory is this split's; prints the time of the split, the process's peak memory and
// the files written. Without a file it splits a book the tests' generator makes, rewritten by qpdf
// with object streams and a cross-reference stream as real writers make them.
//
//   scripts/wine-run.sh build/bin/bench_split.exe <file.pdf | own> [pages of the own book] [folder] [qpdf]
//
// With "qpdf" last, qpdf alone does the split in this process instead, as `qpdf --split-pages`
// does it (each page copied into an empty document and written, here with object streams as the
// program writes them): the floor of the same work under Wine.
//
// bench/against_qpdf.sh runs it in rounds beside `qpdf --split-pages` and prints the paired figures.
#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchJobs.h"
#include "engine/FileHelpers.h"
#include "output/Job.h"
#include "output/SplitJob.h"
#include "output/OutputFiles.h"
#include "output/TextUtf8.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

namespace {

// The generator's book rewritten with object streams and a cross-reference stream.
std::string OwnBook(int pages) {
  const std::string plain = MakeBookPdf(pages, "split");
  QPDF pdf;
  pdf.processMemoryFile("book", plain.data(), plain.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The split by qpdf alone: each page into a new empty document, written beside its name and moved.
bool SplitWithQpdf(const ByteVector& bytes, const std::wstring& folder, int pageCount) {
  QPDF source;
  source.setSuppressWarnings(true);
  source.processMemoryFile("source", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
  for (int i = 0; i < pageCount; ++i) {
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper(out).addPage(pages[static_cast<size_t>(i)], false);
    const std::wstring path = folder + L"\\page-" + std::to_wstring(i + 1) + L".pdf";
    QPDFWriter writer(out, ToUtf8(path + L".tmp").c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    MoveFileExW((path + L".tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "bench_split <file.pdf | own> [pages of the own book] [folder]\n");
    return 2;
  }
  const bool own = std::strcmp(argv[1], "own") == 0;
  auto bytes = std::make_shared<ByteVector>();
  if (own) {
    const std::string book = OwnBook(argc > 2 ? std::max(1, std::atoi(argv[2])) : 300);
    bytes->assign(book.begin(), book.end());
  } else if (!ReadFileBytes(FromUtf8(argv[1]), *bytes)) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  int pageCount = 0;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("count", reinterpret_cast<const char*>(bytes->data()), bytes->size());
    pageCount = static_cast<int>(pdf.getAllPages().size());
  } catch (const std::exception& e) {
    fprintf(stderr, "cannot read %s: %s\n", argv[1], e.what());
    return 1;
  }

  Job job;
  job.kind = JobKind::Split;
  job.output = argc > 3 ? FromUtf8(argv[3]) : GetTempFolder();
  job.baseName = L"bench";
  Source source;
  source.id = 1;
  source.bytes = bytes;
  source.path = own ? L"C:\\own.pdf" : FromUtf8(argv[1]);
  source.displayName = L"bench";
  source.pageCount = pageCount;
  job.sources.push_back(source);
  AddEveryPage(job, job.sources);
  const bool alone = argc > 4 && std::strcmp(argv[4], "qpdf") == 0;
  const double start = NowMs();
  if (alone) {
    job.outputPath = job.output + L"\\qpdf-alone";
    job.ok = SplitWithQpdf(*bytes, job.outputPath, pageCount);
  } else {
    SplitToFiles(job);
  }
  const double ms = NowMs() - start;
  if (!job.ok) {
    fprintf(stderr, "split failed: %s\n", ToUtf8(job.error).c_str());
    return 1;
  }
  printf("%s %s: %d pages (%zu bytes) in %.1f ms, peak %.1f MB, folder %s\n", alone ? "qpdf alone split" : "split", own ? "own book" : argv[1],
         pageCount, bytes->size(), ms, static_cast<double>(PeakMemoryOf(GetCurrentProcess())) / (1024.0 * 1024.0),
         ToUtf8(job.outputPath).c_str());
  if (argc <= 3) {  // the files of a split into the temporary folder go again
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((job.outputPath + L"\\*.pdf").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do DeleteFileW((job.outputPath + L"\\" + found.cFileName).c_str());
      while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(job.outputPath.c_str());
  }
  return 0;
}
