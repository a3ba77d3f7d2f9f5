// Benchmark: the memory a picture file takes when it is saved as a PDF page. The picture is made
// here (small on disk): "text", a 10 x 10 PNG whose zTXt chunk inflates to 2 GB; "deep", a 16-bit
// RGBA PNG of 10900 x 10900; "cmyk", a CMYK JPEG of 15800 x 15800; "photo", a 16-bit RGB PNG of
// 2400 x 1600. Each run does one of:
//   - floor: the decoder's own cost, the least a save that reads the picture's pixels takes: the
//     picture decoded as the window opens it and every row read once, a band at a time;
//   - save: the save pipeline writes the one page, as the program saves it.
// Prints the growth of the process's peak memory. Peaks are per process: run one mode per process.
// With a third argument, the picture is also written to that file (for a peer to read).
//
//   scripts/wine-run.sh build/bin/bench_image_page.exe [floor|save] [text|deep|cmyk|photo] [file]
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/BenchJobs.h"
#include "engine/ImageDecode.h"
#include "output/Job.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "output/WicImages.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

namespace {

std::string MakePicture(const std::string& kind) {
  if (kind == "text") return MakeSolidPng(10, 10, 2, 8, 0x3070B0FF, PngTextBomb(2ull << 30, false));
  if (kind == "deep") return MakeSolidPng(10900, 10900, 6, 16, 0x3070B0FF);
  if (kind == "cmyk") return MakeSolidCmykJpeg(15800, 15800);
  if (kind == "photo") return MakeSolidPng(2400, 1600, 2, 16, 0x3070B0FF);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "save";
  const std::string kind = argc > 2 ? argv[2] : "deep";
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::string bytes = MakePicture(kind);
  if (bytes.empty()) {
    fprintf(stderr, "no such picture: %s\n", kind.c_str());
    return 2;
  }
  const std::wstring folder = MakeTestFolder(L"bench-image-page");
  const std::wstring path = folder + L"\\picture" + (kind == "cmyk" ? L".jpg" : L".png");
  WriteTestFile(path, bytes);
  if (argc > 3) WriteTestFile(std::wstring(argv[3], argv[3] + strlen(argv[3])), bytes);
  const auto shared = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  const uint64_t before = PeakMemoryOf(GetCurrentProcess());
  bool ok = false;
  if (mode == "floor") {
    Microsoft::WRL::ComPtr<IWICImagingFactory> wic;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
    uint32_t w = 0, h = 0;
    bool plain = false;
    Microsoft::WRL::ComPtr<IWICBitmapSource> source;
    *source.ReleaseAndGetAddressOf() = DecodeImage(wic.Get(), path, w, h, plain, shared.get());
    ok = source && FlattenOnWhiteInBands(wic.Get(), source.Get(), [](const unsigned char*, uint32_t, uint32_t) {
           return true;
         });
  } else {
    Job job;
    InitJob(job);
    job.output = folder + L"\\saved.pdf";
    Source source;
    source.id = 1;
    source.bytes = shared;
    source.path = path;
    source.displayName = L"picture";
    source.isImage = true;
    source.pageCount = 1;
    job.sources.push_back(source);
    AddEveryPage(job, job.sources);
    WritePdf(job);
    ok = job.ok;
    if (!ok) fprintf(stderr, "%s\n", ToUtf8(job.error).c_str());
    DeleteFileW(job.output.c_str());
  }
  const uint64_t peak = PeakMemoryOf(GetCurrentProcess()) - before;
  printf("%s %s: %s, %.0f MB (file %zu bytes)\n", mode.c_str(), kind.c_str(), ok ? "ok" : "failed",
         static_cast<double>(peak) / (1024.0 * 1024.0), bytes.size());
  DeleteFileW(path.c_str());
  RemoveDirectoryW(folder.c_str());
  return ok ? 0 : 1;
}
