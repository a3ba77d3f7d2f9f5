// Benchmark: saving a merge of two 250-page PDFs through the save pipeline, against the same
// merge done by qpdf alone in this process (page copying and QPDFWriter with object streams),
// measured side by side in one run, the two taking turns at running first round by round. Prints
// the medians of both times and the median of the rounds' ratios (pipeline over qpdf alone).
//
//   scripts/wine-run.sh build/bin/bench_save_merge.exe [rounds] [pages per PDF]
#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "output/OutputFiles.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

namespace {

Source MakeSource(int32_t id, const std::string& bytes, const wchar_t* name, int32_t pageCount) {
  Source s;
  s.id = id;
  s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.displayName = name;
  s.pageCount = pageCount;
  return s;
}

double SaveWithPipeline(const std::vector<Source>& sources, const std::wstring& output) {
  Job job;
  job.output = output;
  job.sources = sources;
  int32_t id = 1;
  for (const Source& s : sources)
    for (int32_t i = 0; i < s.pageCount; ++i) {
      PageItem page;
      page.id = id++;
      page.sourceId = s.id;
      page.pageIndex = i;
      job.pages.push_back(page);
    }
  auto start = std::chrono::steady_clock::now();
  WritePdf(job);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!job.ok) {
    fprintf(stderr, "save failed\n");
    std::exit(1);
  }
  return ms;
}

// The floor: the same merge with qpdf alone, written the same way (a file beside the target,
// moved over it).
double SaveWithQpdf(const std::vector<Source>& sources, const std::wstring& output) {
  auto start = std::chrono::steady_clock::now();
  QPDF out;
  out.emptyPDF();
  std::vector<std::unique_ptr<QPDF>> docs;
  QPDFPageDocumentHelper outPages(out);
  for (const Source& s : sources) {
    auto doc = std::make_unique<QPDF>();
    doc->processMemoryFile("source", reinterpret_cast<const char*>(s.bytes->data()), s.bytes->size());
    for (auto& page : QPDFPageDocumentHelper(*doc).getAllPages()) outPages.addPage(page, false);
    docs.push_back(std::move(doc));
  }
  std::wstring temp = MakeTempPathFor(output);
  QPDFWriter writer(out, ToUtf8(temp).c_str());
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  docs.clear();
  MoveFileExW(temp.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 250;
  std::vector<Source> sources{MakeSource(1, MakeBookPdf(pages, "first"), L"first", pages),
                              MakeSource(2, MakeBookPdf(pages, "second"), L"second", pages)};
  std::wstring folder = GetTempFolder();
  std::wstring pipelineOut = folder + L"\\bench-pipeline.pdf";
  std::wstring qpdfOut = folder + L"\\bench-qpdf.pdf";

  SaveWithPipeline(sources, pipelineOut);  // warm-up of both paths
  SaveWithQpdf(sources, qpdfOut);
  std::vector<double> pipeline, floor, ratios;
  for (int r = 0; r < rounds; ++r) {
    double p = 0, q = 0;
    if (r % 2 == 0) {
      p = SaveWithPipeline(sources, pipelineOut);
      q = SaveWithQpdf(sources, qpdfOut);
    } else {
      q = SaveWithQpdf(sources, qpdfOut);
      p = SaveWithPipeline(sources, pipelineOut);
    }
    pipeline.push_back(p);
    floor.push_back(q);
    ratios.push_back(p / q);
  }
  double a = Median(pipeline), b = Median(floor);
  printf("merge of two %d-page PDFs (%zu + %zu bytes), %d rounds, median:\n", pages,
         sources[0].bytes->size(), sources[1].bytes->size(), rounds);
  printf("  save pipeline  %8.1f ms\n", a);
  printf("  qpdf alone     %8.1f ms\n", b);
  printf("  pipeline / qpdf alone %8.3f (median of the rounds' ratios, from %.3f to %.3f)\n", Median(ratios),
         *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  DeleteFileW(pipelineOut.c_str());
  DeleteFileW(qpdfOut.c_str());
  return 0;
}
