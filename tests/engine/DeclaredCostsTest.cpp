// Pictures and shadings that cost PDFium what they declare, not what their data holds: a JPEG 2000
// header of thousands of components, a soft mask of gigapixels for a picture of 10 x 10, meshes of
// a million pieces. Their cost is read from the declaration before PDFium sees the file; one past
// its bound is left out of PDFium's copy and the page is drawn without it, with the notice that a
// part was left out. Honest ones just within the bounds still show.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "WorkerHarness.h"
#include "engine/guards/DeclaredCosts.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/guards/StreamBoundScan.h"
#include "engine/OpenThreads.h"
#include "engine/OpenFiles.h"
#include "engine/WorkerDoc.h"
#include "support/DeclaredCostPdfs.h"
#include "support/HostileFiles.h"

namespace {

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The header cost of codestreams as they are written, and wrapped in JP2 boxes.
TEST(DeclaredCosts, JpxHeadersCostWhatTheyDeclare) {
  const struct {
    const char* what;
    std::string data;
    uint64_t bytes;
  } cases[] = {
      {"16,384 components in 100 tiles", MakeJpxCodestream(16384, 10, 10, 1, 1, false),
       16384ull * 100 * kJpxBytesPerSample + 100ull * 16384 * kJpxBytesPerTileComponent},
      {"a 4000 x 3000 colour picture", MakeJpxCodestream(3, 4000, 3000, 4000, 3000, true),
       3ull * 4000 * 3000 * kJpxBytesPerSample + 3 * kJpxBytesPerTileComponent},
      {"the same in JP2 boxes", MakeJpxCodestream(3, 4000, 3000, 4000, 3000, true, true),
       3ull * 4000 * 3000 * kJpxBytesPerSample + 3 * kJpxBytesPerTileComponent},
      {"1,024 components of 1000 x 1000", MakeJpxCodestream(1024, 1000, 1000, 100, 100, false),
       1024ull * 1000000 * kJpxBytesPerSample + 100ull * 1024 * kJpxBytesPerTileComponent},
      {"no codestream", std::string(200, 'x'), 0},
      {"a header cut short", MakeJpxCodestream(16384, 10, 10, 1, 1, false).substr(0, 2000), 0},
      {"a tile size of 0", MakeJpxCodestream(3, 100, 100, 0, 100, false), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(JpxDecodeBytes(U(c.data), c.data.size()), c.bytes) << c.what;
  // Components at half size each way count a quarter of the samples.
  std::string half = MakeJpxCodestream(2, 1000, 1000, 1000, 1000, true);
  half[42 + 3 + 1] = half[42 + 3 + 2] = 2;  // the second component's XRsiz and YRsiz
  EXPECT_EQ(JpxDecodeBytes(U(half), half.size()),
            (1000000ull + 250000) * kJpxBytesPerSample + 2 * kJpxBytesPerTileComponent);
  // At the bound's edges: the largest colour picture within it, and one row more.
  const uint64_t rows = (kMaxJpxDecodeBytes - 3 * kJpxBytesPerTileComponent) / (3 * 8000 * kJpxBytesPerSample);
  const std::string under = MakeJpxCodestream(3, 8000, static_cast<uint32_t>(rows), 8000, 8000, false);
  const std::string over = MakeJpxCodestream(3, 8000, static_cast<uint32_t>(rows + 1), 8000, 8000, false);
  EXPECT_LE(JpxDecodeBytes(U(under), under.size()), kMaxJpxDecodeBytes);
  EXPECT_GT(JpxDecodeBytes(U(over), over.size()), kMaxJpxDecodeBytes);
}

// Mesh times: a million small patches or two million triangles are past the bound, a design
// tool's mesh of a few thousand patches and a plot's 100,000 small triangles within it; large
// pieces cost by their area.
TEST(DeclaredCosts, MeshesCostByTheirPiecesAndTheirArea) {
  auto patches = [](size_t n, bool large) {
    std::string piece(1, '\0');
    for (int i = 0; i < 24; ++i) piece += static_cast<char>(large ? (i % 4 < 2 ? 0 : 255) : 10 + i);
    piece += "\x10\x20\x30\x40";
    std::string data;
    for (size_t i = 0; i < n; ++i) data += piece;
    return data;
  };
  auto triangles = [](size_t n, bool large) {
    std::string data;
    for (size_t i = 0; i < n; ++i)
      for (int v = 0; v < 3; ++v) {
        const unsigned char small[] = {0, static_cast<unsigned char>(10 + v),
                                       static_cast<unsigned char>(20 + 3 * v), 80};
        const unsigned char big[] = {0, static_cast<unsigned char>(v == 1 ? 255 : 0),
                                     static_cast<unsigned char>(v == 2 ? 255 : 0), 80};
        data.append(reinterpret_cast<const char*>(large ? big : small), 4);
      }
    return data;
  };
  MeshLayout six{6, 8, 8, 8, 1, 0}, four{4, 8, 8, 8, 1, 0};
  const struct {
    const char* what;
    MeshLayout layout;
    std::string data;
    bool fits;
  } cases[] = {
      {"1,000,000 small patches", six, patches(1000000, false), false},
      {"5,000 small patches", six, patches(5000, false), true},
      {"2,000 patches each over the whole square", six, patches(2000, true), true},
      {"3,000 patches each over the whole square", six, patches(3000, true), false},
      {"2,000,000 small triangles", four, triangles(2000000, false), false},
      {"100,000 small triangles", four, triangles(100000, false), true},
      {"4,000 triangles over the whole square", four, triangles(4000, true), true},
      {"6,000 triangles over the whole square", four, triangles(6000, true), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MeshDrawMicros(c.layout, U(c.data), c.data.size()) <= kMaxMeshDrawMicros, c.fits) << c.what;
  // Layouts PDFium does not draw cost nothing; a lattice counts two triangles a cell.
  const std::string some = patches(10, false);
  EXPECT_EQ(MeshDrawMicros(MeshLayout{6, 0, 8, 8, 1, 0}, U(some), some.size()), 0u);
  EXPECT_EQ(MeshDrawMicros(MeshLayout{5, 8, 8, 0, 1, 1}, U(some), some.size()), 0u);
  const std::string lattice(4 * 4 * 3, '\x01');  // 4 rows of 4 vertices of 3 bytes
  EXPECT_EQ(MeshDrawMicros(MeshLayout{5, 8, 8, 0, 1, 4}, U(lattice), lattice.size()), 18 * kMeshTriangleMicros);
}

// The byte scan proves nothing for a file with such a picture or shading, so that the document
// itself is looked at; a plain picture still lets it prove.
TEST(DeclaredCosts, TheByteScanLeavesDeclaredCostsToTheDocument) {
  const struct {
    const char* what;
    std::string pdf;
    bool provable;
  } cases[] = {
      {"a JPEG 2000 picture", MakeJpxPagePdf(MakeJpxCodestream(3, 64, 64, 64, 64, true), 64, 64), false},
      {"a mesh shading", MakeMeshShadingPdf(6, 10, false), false},
      {"a mask larger than a mask may be", MakeSoftMaskedPicturePdf(10, 10, 40000, 40000, 4), false},
      {"a picture with a mask", MakeSoftMaskedPicturePdf(64, 64, 64, 64), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StreamsProvablyWithinLimits(U(c.pdf), c.pdf.size(), kMaxPageContentBytes, kMaxMetadataBytes),
              c.provable)
        << c.what;
}

// The document's own look, at each bound's two edges: what is left out of PDFium's copy (its
// object blanked whole, and the page listed as drawn without a part) and what is kept.
TEST(DeclaredCosts, TheDocumentLeavesOutWhatPassesABoundAndKeepsWhatIsWithin) {
  const uint64_t jpxRows = (kMaxJpxDecodeBytes - 3 * kJpxBytesPerTileComponent) / (3 * 8000 * kJpxBytesPerSample);
  auto jpx = [](uint32_t rows, bool deflated) {
    return MakeJpxPagePdf(MakeJpxCodestream(3, 8000, rows, 8000, 8000, false), 8000, rows, deflated);
  };
  const struct {
    const char* what;
    std::string pdf;
    bool kept;
  } cases[] = {
      {"a JPEG 2000 picture at the bound", jpx(static_cast<uint32_t>(jpxRows), false), true},
      {"one a row past it", jpx(static_cast<uint32_t>(jpxRows + 1), false), false},
      {"the same deflated first", jpx(static_cast<uint32_t>(jpxRows + 1), true), false},
      {"a deflated one within", jpx(3000, true), true},
      {"a mask of 896 Mi pixels", MakeSoftMaskedPicturePdf(10, 10, 32768, 28672, 1), true},
      {"a mask a row larger", MakeSoftMaskedPicturePdf(10, 10, 32768, 28673, 1), false},
      {"a mesh within its time", MakeMeshShadingPdf(6, 2000, true), true},
      {"a mesh past it", MakeMeshShadingPdf(6, 2300, true), false},
  };
  for (const auto& c : cases) {
    const OversizedStreams found =
        FindOversizedStreams(std::make_shared<const ByteVector>(c.pdf.begin(), c.pdf.end()), "");
    EXPECT_EQ(found.ranges.empty(), c.kept) << c.what;
    EXPECT_EQ(found.partPages, c.kept ? std::vector<int32_t>{} : std::vector<int32_t>{0}) << c.what;
    if (c.kept) continue;
    // The object's number and dictionary go with its data: no reader finds it.
    ASSERT_EQ(found.ranges.size(), 1u) << c.what;
    const bool mask = std::string(c.what).find("mask") != std::string::npos;
    const size_t object = c.pdf.find(mask ? "\n6 0 obj" : "\n5 0 obj") + 1;
    EXPECT_EQ(found.ranges[0].first, object) << c.what;
    EXPECT_EQ(found.ranges[0].first + found.ranges[0].second, c.pdf.find("\nendstream", object)) << c.what;
  }
}

using DeclaredCostsOpenTest = WorkerTest;

// Pixels of the page's bitmap within the part's place (500 x 500 points at 50, 50 of a Letter
// page) that are not white.
size_t PartPixels(IWICBitmap* bitmap) {
  UINT w = 0, h = 0;
  if (!bitmap || FAILED(bitmap->GetSize(&w, &h))) return 0;
  std::vector<BYTE> pixels(static_cast<size_t>(w) * h * 4);
  if (FAILED(bitmap->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()))) return 0;
  size_t n = 0;
  for (UINT y = h * 242 / 792; y < h * 742 / 792; ++y)
    for (UINT x = w * 50 / 612; x < w * 550 / 612; ++x) {
      const BYTE* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      n += p[0] < 245 || p[1] < 245 || p[2] < 245;
    }
  return n;
}

uint64_t PeakOfThisProcess() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c.PeakPagefileUsage;
}

// With real PDFium: each hostile file opens with the notice and its page is drawn without
// the part; each honest one opens without a notice and its part is drawn. The process's peak stays
// far below what the hostile ones declare.
TEST_F(DeclaredCostsOpenTest, HostilePartsAreLeftOutAndHonestOnesDrawn) {
  const struct {
    const wchar_t* name;
    std::string pdf;
    bool drawn;  // drawn whole, without a notice (a picture left without its mask is drawn plain)
  } files[] = {
      {L"jpx-16384-components", MakeJpxPagePdf(MakeJpxCodestream(16384, 10, 10, 1, 1, false), 10, 10), false},
      {L"jpx-1024-components", MakeJpxPagePdf(MakeJpxCodestream(1024, 1000, 1000, 100, 100, false, true), 1000, 1000),
       false},
      {L"jpx-4000x3000", MakeJpxPagePdf(MakeJpxCodestream(3, 4000, 3000, 4000, 3000, true), 4000, 3000), true},
      {L"jpx-boxed", MakeJpxPagePdf(MakeJpxCodestream(3, 2000, 1500, 1000, 1000, true, true), 2000, 1500), true},
      {L"mask-40000", MakeSoftMaskedPicturePdf(10, 10, 40000, 40000, 16), false},
      {L"mask-6000x4000", MakeSoftMaskedPicturePdf(6000, 4000, 6000, 4000), true},
      {L"patches-1000000", MakeMeshShadingPdf(6, 1000000, false), false},
      {L"triangles-2000000", MakeMeshShadingPdf(4, 2000000, true), false},
      {L"patches-3000", MakeMeshShadingPdf(6, 3000, false), true},
      {L"triangles-1000", MakeMeshShadingPdf(4, 1000, true), true},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::wstring path = WriteFixture(folder_, std::wstring(file.name) + L".pdf", file.pdf);
    auto result = OpenPaths({path});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sources.size(), 1u);
    if (file.drawn)
      EXPECT_TRUE(result->notices.empty());
    else
      EXPECT_EQ(result->notices, std::vector<std::wstring>{MessagePartsLeftOut(file.name, 1)});
    const int32_t id = result->sources[0].id;
    // A page with the part left in would take minutes to draw: the test would not end.
    const size_t shown = OnWorker<size_t>([&] {
      IWICBitmap* page = RenderDocPage(gOpenDocs[id], 0, 1024);
      const size_t n = page ? PartPixels(page) : SIZE_MAX;
      if (page) page->Release();
      return n;
    });
    ASSERT_NE(shown, SIZE_MAX) << "the page was not drawn";
    if (file.drawn) {
      EXPECT_GT(shown, 10000u) << "the part is missing from the page";
    } else if (file.name != std::wstring(L"mask-40000")) {
      EXPECT_LT(shown, 100u) << "the part past its bound was drawn";
    }
  }
  EXPECT_LT(PeakOfThisProcess(), 700ull << 20);
}

}  // namespace
