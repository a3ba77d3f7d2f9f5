// Benchmark: the memory a save of a very long document takes. The document is a small file of
// many pages that share one content stream (180,000 by default), their resources and box shared
// too, or with "own" each page's own. Each run does one of:
//   - pipeline: the save pipeline writes the whole document, as the program saves it;
//   - stages: the save's qpdf steps one at a time (open the source, read its page list, read its
//     pages as the window shows them, copy them into a new document, write that), printing the
//     committed bytes after each, so the growth of each step shows; the source's pages are kept
//     whole here, so the copy's own cost shows;
//   - inplace: the same source written by qpdf from the source document itself, without copying;
//   - pasted: Tessaro.exe is given [pages] one-page files of a few KB on the clipboard ("images":
//     small PNG pictures instead, "text": a page of text with its font), adds them all to a document by a paste, saves that as a new
//     file and quits; its peak memory is read once the files are in and once the save ended;
//   - sources: the save pipeline writes [pages] one-page sources of a few KB each, held in memory
//     as the window holds added files, so the cost of one more source in a save shows;
//   - program: Tessaro.exe opens the document, saves it as a new file (and reopens that, as a save
//     does) and quits; its peak memory is read once the document is open (with the memory it
//     holds then) and once the save ended.
//   - filesave: the pipeline alone saves a document of the disk (the path, then its page count),
//     every page turned, and prints what it answered;
//   - file: as program, on a document of the disk (the path in place of [pages]), with "turn"
//     every page turned before the save; the peak resident memory is printed beside each peak.
//   - names: instead of the long document, a two-page file whose catalog holds [pages] named
//     destinations and [labels] page-label ranges (as many as names when not given), saved by the
//     pipeline alone, with "merged" before a page of another file, or with "program" by
//     Tessaro.exe as above; "walk" only opens it with qpdf and weighs its catalog, as a save does
//     before it carries anything, printing the memory that takes; "write" only writes the file to
//     the temporary folder, for native qpdf.
// Prints the process's peak memory at the end. Peaks are per process: run one mode per process.
//
//   scripts/wine-run.sh build/bin/bench_save_memory.exe file 'Z:\path\to.pdf' [turn]
//   scripts/wine-run.sh build/bin/bench_save_memory.exe
//       [pipeline|stages|inplace|program|pasted|sources|sourcestages|names] [pages]
//       [own|images|text|open|detach|alone|merged|program|walk|write] [labels]
#include <windows.h>
#include <psapi.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchJobs.h"
#include "engine/FileHelpers.h"
#include "output/CatalogValues.h"
#include "output/OutputFiles.h"
#include "output/SavePipeline.h"
#include "output/ShownPages.h"
#include "output/TextUtf8.h"
#include "support/HostileFiles.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

namespace {

double MegaBytes(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The most of a process's memory that was resident at once (under Wine, Linux's VmHWM).
uint64_t PeakWorkingSetOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

// The committed bytes of a process (Wine reports no private bytes of their own).
uint64_t CommittedBytes(HANDLE process = GetCurrentProcess()) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}

// Prints the committed bytes now and their growth since the previous step.
void Step(const char* what, int pages) {
  static uint64_t before = 0;
  const uint64_t now = CommittedBytes();
  const double grown = MegaBytes(now) - MegaBytes(before);
  printf("  %-44s %8.1f MB  %+8.1f MB  %7.0f B/page\n", what, MegaBytes(now), grown, grown * 1024.0 * 1024.0 / pages);
  before = now;
}

void SaveThroughPipeline(const std::string& pdf, int pages, const std::wstring& output) {
  Job job;
  job.output = output;
  Source source;
  source.id = 1;
  source.bytes = std::make_shared<const ByteVector>(pdf.begin(), pdf.end());
  source.displayName = L"long";
  source.pageCount = pages;
  job.sources.push_back(source);
  job.pages.reserve(static_cast<size_t>(pages));
  AddEveryPage(job, job.sources);
  Step("job of the pages", pages);
  WritePdf(job);
  Step("after the save", pages);
  if (!job.ok) {
    fprintf(stderr, "save failed\n");
    std::exit(1);
  }
}

void SaveManySources(int count) {
  const std::string pdf = MakeBulkyPdf(1, 3000);
  Job job;
  job.output = GetTempFolder() + L"\\bench-save-memory.pdf";
  for (int i = 0; i < count; ++i) {
    Source source;
    source.id = i + 1;
    source.bytes = std::make_shared<const ByteVector>(pdf.begin(), pdf.end());
    source.displayName = L"f" + std::to_wstring(i) + L".pdf";
    source.pageCount = 1;
    job.sources.push_back(source);
  }
  AddEveryPage(job, job.sources);
  Step("sources and the job of their pages", count);
  WritePdf(job);
  Step("after the save", count);
  if (!job.ok) {
    fprintf(stderr, "save failed: %ls\n", job.error.c_str());
    std::exit(1);
  }
}

// The save's qpdf steps for many one-page sources: open each, copy its page into the output, close
// it, write the output; or with `keepOpen` every source stays open until the write.
void SourceStages(int count, bool keepOpen, bool detach) {
  const std::string pdf = MakeBulkyPdf(1, 3000);
  std::vector<std::shared_ptr<const ByteVector>> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(std::make_shared<const ByteVector>(pdf.begin(), pdf.end()));
  Step("sources' bytes", count);
  QPDF out;
  out.emptyPDF();
  QPDFPageDocumentHelper outPages(out);
  std::vector<std::unique_ptr<QPDF>> open;
  for (int i = 0; i < count; ++i) {
    auto doc = std::make_unique<QPDF>();
    doc->setSuppressWarnings(true);
    doc->processMemoryFile("f", reinterpret_cast<const char*>(bytes[i]->data()), bytes[i]->size());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(*doc).getAllPages().front();
    if (detach) {
      // Each stream the page draws from holds its own copy of its stored data.
      std::vector<QPDFObjectHandle> streams = page.getPageContents();
      for (auto& [name, xobject] : page.getPageImages()) streams.push_back(xobject);
      for (QPDFObjectHandle& stream : streams) {
        QPDFObjectHandle dict = stream.getDict();
        stream.replaceStreamData(stream.getRawStreamData(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
      }
    }
    outPages.addPage(page, false);
    if (keepOpen) open.push_back(std::move(doc));
  }
  Step(keepOpen ? "pages copied, sources open" : "pages copied, each source closed", count);
  const std::wstring output = GetTempFolder() + L"\\bench-save-memory.pdf";
  {
    QPDFWriter writer(out, ToUtf8(output).c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
  }
  Step("written", count);
  open.clear();
  Step("sources closed", count);
}

void Stages(const std::string& pdf, int pages, const std::wstring& output, bool copy) {
  auto doc = std::make_unique<QPDF>();
  doc->setSuppressWarnings(true);
  doc->processMemoryFile("long", pdf.data(), pdf.size());
  Step("source opened", pages);
  ShownReading reading;
  ReadPageTreeAsShown(*doc, reading);
  Step("page tree read as shown", pages);
  std::vector<QPDFPageObjectHelper> sourcePages = QPDFPageDocumentHelper(*doc).getAllPages();
  Step("page list", pages);
  SetAttributesAsShown(*doc, reading, sourcePages);
  Step("inherited attributes set on every page", pages);
  uint64_t unbounded = UINT64_MAX;
  for (const QPDFPageObjectHelper& page : sourcePages)
    ReadPageAsShown(*doc, reading, page.getObjectHandle(), unbounded);
  Step("every page read as shown", pages);
  std::unique_ptr<QPDF> out;
  if (copy) {
    out = std::make_unique<QPDF>();
    out->emptyPDF();
    QPDFPageDocumentHelper outPages(*out);
    for (const QPDFPageObjectHelper& page : sourcePages) outPages.addPage(page, false);
    Step("pages copied into the output", pages);
    out->getAllPages();
    Step("output page list", pages);
  }
  const std::wstring temp = MakeTempPathFor(output);
  {
    QPDFWriter writer(copy ? *out : *doc, ToUtf8(temp).c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
  }
  Step("written", pages);
  out.reset();
  Step("output closed", pages);
  sourcePages.clear();
  reading = ShownReading();
  doc.reset();
  Step("source closed", pages);
  MoveFileExW(temp.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The program's peak memory once the document is open and once its save has ended. With
// `pastedFiles`, the document is made of the files the clipboard holds, added by a paste.
// With `givenInput`, that file is opened instead of `pdf`; with `turn`, every page is turned before
// the save, as a user selecting all and turning them does.
void SaveInProgram(const std::string& pdf, const std::wstring& output,
                   const std::vector<std::wstring>* pastedFiles = nullptr, const std::wstring& givenInput = L"",
                   bool turn = false) {
  const std::wstring folder = GetTempFolder();
  const std::wstring input = givenInput.empty() ? folder + L"\\bench-save-memory-in.pdf" : givenInput;
  const std::wstring opened = folder + L"\\bench-save-memory-opened.txt";
  const std::wstring saved = folder + L"\\bench-save-memory-saved.txt";
  for (const std::wstring& path : {opened, saved, output}) DeleteFileW(path.c_str());
  if (givenInput.empty() && !WriteTestFile(input, pdf)) {
    fprintf(stderr, "the document could not be written\n");
    std::exit(1);
  }
  const std::wstring paste = pastedFiles ? L"paste;idle;settled;" : L"";
  const std::wstring turned = turn ? L"selall;rotr;idle;settled;" : L"";
  const std::wstring script = L"idle;settled;" + paste + turned + L"tabs:" + opened + L";save:" + output +
                              L";idle;settled;tabs:" + saved + L";quit";
  if (pastedFiles && !PutFilesOnClipboard(*pastedFiles)) {
    fprintf(stderr, "the files could not be put on the clipboard\n");
    std::exit(1);
  }
  PROCESS_INFORMATION pi{};
  if (!StartProgram(L"--script \"" + script + L"\" \"" + input + L"\"", &pi)) {
    fprintf(stderr, "Tessaro.exe did not start\n");
    std::exit(1);
  }
  uint64_t openPeak = 0, openNow = 0, savePeak = 0, openSet = 0, saveSet = 0;
  for (;;) {
    const bool ended = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
    if (!openPeak && GetFileAttributesW(opened.c_str()) != INVALID_FILE_ATTRIBUTES) {
      openPeak = PeakMemoryOf(pi.hProcess);
      openNow = CommittedBytes(pi.hProcess);
      openSet = PeakWorkingSetOf(pi.hProcess);
    }
    if (!savePeak && GetFileAttributesW(saved.c_str()) != INVALID_FILE_ATTRIBUTES) {
      savePeak = PeakMemoryOf(pi.hProcess);
      saveSet = PeakWorkingSetOf(pi.hProcess);
    }
    if (ended || savePeak) break;
  }
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD exitCode = 0;
  GetExitCodeProcess(pi.hProcess, &exitCode);
  CloseHandle(pi.hProcess);
  printf("  program's exit code %lu\n", static_cast<unsigned long>(exitCode));
  printf("  program's peak with the document open %8.1f MB, committed then %8.1f MB, peak resident %8.1f MB\n",
         MegaBytes(openPeak), MegaBytes(openNow), MegaBytes(openSet));
  if (savePeak && GetFileSize64(output) > 0)
    printf("  program's peak once saved and reopened %8.1f MB, peak resident %8.1f MB\n", MegaBytes(savePeak),
           MegaBytes(saveSet));
  else if (savePeak)
    printf("  program's save was refused or failed; its peak then %8.1f MB\n", MegaBytes(savePeak));
  else
    printf("  program's save did not finish (refused, failed or the program ended first)\n");
  if (givenInput.empty()) DeleteFileW(input.c_str());
}

// Saves the file of many names by the pipeline: alone, or with `merged` before a page of another
// file. A refusal is printed with its message, as the program would show it.
void SaveNamesThroughPipeline(const std::string& pdf, int names, bool merged, const std::wstring& output) {
  Job job;
  job.output = output;
  Source source;
  source.id = 1;
  source.bytes = std::make_shared<const ByteVector>(pdf.begin(), pdf.end());
  source.displayName = L"names";
  source.pageCount = 2;
  job.sources.push_back(source);
  if (merged) {
    const std::string other = MakeSimplePdf(1);
    source.id = 2;
    source.bytes = std::make_shared<const ByteVector>(other.begin(), other.end());
    source.displayName = L"other";
    source.pageCount = 1;
    job.sources.push_back(source);
  }
  AddEveryPage(job, job.sources);
  Step("job of the pages", names);
  WritePdf(job);
  Step("after the save", names);
  if (!job.ok) printf("  save refused: %ls\n", job.error.c_str());
}

// The save pipeline writes a document of the disk with every page turned, as the program saves it
// (without the window), and prints what it answered.
void SaveFileThroughPipeline(const std::wstring& path, int pages, const std::wstring& output) {
  auto bytes = std::make_shared<ByteVector>();
  if (!ReadFileBytes(path, *bytes)) {
    fprintf(stderr, "the document could not be read\n");
    std::exit(1);
  }
  Job job;
  job.output = output;
  Source source;
  source.id = 1;
  source.bytes = bytes;
  source.displayName = L"file";
  source.pageCount = pages;
  job.sources.push_back(source);
  AddEveryPage(job, job.sources);
  for (PageItem& page : job.pages) page.rotation = 1;
  Step("document read, job of the pages", pages);
  WritePdf(job);
  Step("after the save", pages);
  if (!job.ok) printf("  save refused or failed: %ls\n", job.error.c_str());
}

// Opens the file of many names with qpdf and weighs its catalog as a save does, with no limit.
void WeighNames(const std::string& pdf, int names) {
  QPDF doc;
  doc.processMemoryFile("names", pdf.data(), pdf.size());
  Step("opened by qpdf", names);
  uint64_t left = UINT64_MAX;
  TakeCatalogValues(doc, left);
  Step("catalog weighed", names);
  printf("  values %llu\n", static_cast<unsigned long long>(UINT64_MAX - left));
}

// Writes `count` one-page files of a few KB into a new folder: PDFs, or with `images` PNG pictures.
std::vector<std::wstring> MakePastedFiles(int count, bool images, bool text) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the pictures are encoded with WIC
  const std::wstring folder = MakeTestFolder(L"bench-pasted");
  const std::string bytes = images ? EncodeTestImage(GUID_ContainerFormatPng, 40, 30)
                            : text ? MakeBookPdf(1, "pasted") : MakeBulkyPdf(1, 3000);
  std::vector<std::wstring> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(folder + L"\\f" + std::to_wstring(i) + (images ? L".png" : L".pdf"));
    if (!WriteTestFile(paths.back(), bytes)) {
      fprintf(stderr, "the files could not be written\n");
      std::exit(1);
    }
  }
  printf("  %d files of %zu bytes in %ls\n", count, bytes.size(), folder.c_str());
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);  // each line as it comes, also when the run is cut short
  const std::string mode = argc > 1 ? argv[1] : "pipeline";
  // A file of names may have none (only page labels); a document has a page at least.
  const int pages = argc > 2 ? std::max(mode == "names" ? 0 : 1, std::atoi(argv[2])) : 180000;
  const bool own = argc > 3 && std::strcmp(argv[3], "own") == 0;
  const bool manyFiles = mode == "sources" || mode == "sourcestages" || mode == "pasted";
  const bool names = mode == "names";
  const std::string variant = argc > 3 ? argv[3] : "";
  // Leaves of 50 names or label ranges, as the name trees of real documents hold a few dozen.
  const size_t labels = argc > 4 ? static_cast<size_t>(std::atoll(argv[4])) : static_cast<size_t>(pages);
  const std::string pdf = mode == "file" || mode == "filesave" ? std::string()
                          : manyFiles                          ? MakeSimplePdf(1)
                          : names ? MakeManyNamesPdf((static_cast<size_t>(pages) + 49) / 50, (labels + 49) / 50, 50)
                                  : MakeSharedContentPagesPdf(pages, own);
  const std::wstring output = GetTempFolder() + L"\\bench-save-memory.pdf";
  if (mode == "file" || mode == "filesave")
    printf("%s %s%s:\n", mode.c_str(), argv[2],
           mode == "filesave" || (argc > 3 && std::strcmp(argv[3], "turn") == 0) ? ", every page turned" : "");
  else if (names)
    printf("%s save of %d named destinations and %zu page labels (%zu bytes):\n", variant.c_str(), pages, labels,
           pdf.size());
  else
    printf("%s save of %d pages sharing one content stream%s (%zu bytes):\n", mode.c_str(), pages,
           own ? ", each with its own resources and box" : "", pdf.size());
  Step("document made", pages);
  if (mode == "filesave") {
    // A document of the disk and its page count: the pipeline alone saves it, every page turned.
    SaveFileThroughPipeline(FromUtf8(argv[2]), argc > 3 ? std::atoi(argv[3]) : 1, output);
  } else if (mode == "file") {
    // A real document opened by Tessaro.exe, with "turn" every page turned, and saved.
    SaveInProgram("", output, nullptr, FromUtf8(argv[2]), argc > 3 && std::strcmp(argv[3], "turn") == 0);
  } else if (mode == "program" || (names && variant == "program")) {
    SaveInProgram(pdf, output);
  } else if (names && variant == "write") {
    // The file itself, for native qpdf to save beside the pipeline in the same run.
    const std::wstring path = GetTempFolder() + L"\\bench-save-memory-names.pdf";
    if (!WriteTestFile(path, pdf)) std::exit(1);
    printf("  written to %ls\n", path.c_str());
    return 0;
  } else if (names && variant == "walk") {
    WeighNames(pdf, pages);
  } else if (names) {
    SaveNamesThroughPipeline(pdf, pages, variant == "merged", output);
  } else if (mode == "sourcestages") {
    SourceStages(pages, argc > 3 && std::strcmp(argv[3], "open") == 0, argc > 3 && std::strcmp(argv[3], "detach") == 0);
  } else if (mode == "sources") {
    SaveManySources(pages);
  } else if (mode == "pasted") {
    const std::vector<std::wstring> files = MakePastedFiles(pages, argc > 3 && std::strcmp(argv[3], "images") == 0,
                                                               argc > 3 && std::strcmp(argv[3], "text") == 0);
    SaveInProgram(pdf, output, &files);
  } else if (mode == "stages" || mode == "inplace")
    Stages(pdf, pages, output, mode == "stages");
  else
    SaveThroughPipeline(pdf, pages, output);
  printf("  peak %.1f MB, output %lld bytes\n", MegaBytes(PeakMemoryOf(GetCurrentProcess())),
         static_cast<long long>(GetFileSize64(output)));
  DeleteFileW(output.c_str());
  return 0;
}
