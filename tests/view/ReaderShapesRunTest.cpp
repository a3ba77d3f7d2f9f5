// The whole program on content written in the shapes only PDFium's own reading sees through:
// chains of forms each drawing the next twice whose draws hide inside nested arrays, after inline
// pictures whose data holds " EI", behind names found only among the page's resources or a
// /Subtype given by reference, in object streams or an annotation's appearance; honest pages whose
// text, comments or stray operators hold the word "Do" beside a large figure; and pages compressed
// whose drawing leans on those shapes. Each hostile page opens with the rest of it drawn and a
// note, saves and ends within the memory budget; each honest page draws in full with no note; and
// Compress keeps what PDFium draws.
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ExpandingPdfs.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

// The memory budget of the whole program.
constexpr uint64_t kMemoryBudget = 1536ull << 20;

std::string Ref(size_t number) { return std::to_string(number) + " 0 R"; }

const char kBlueSquare[] = "0 0 1 rg 72 72 200 200 re f\n";
const char kRedSquare[] = "1 0 0 rg 300 300 100 100 re f\n";

// The same document with its objects packed in object streams (qpdf numbers them afresh).
std::string Packed(const std::string& pdf) {
  QPDF q;
  q.processMemoryFile("packed", pdf.data(), pdf.size());
  QPDFWriter writer(q);
  writer.setObjectStreamMode(qpdf_o_generate);
  return WritePdfBytes(writer);
}

// How a chain is written beyond the way each form draws the next.
struct ChainShape {
  std::string draws;  // a form's content, "@" standing for the next form's name
  bool pageNames = false;   // the forms' /Resources lack /XObject: the names are the page's
  bool inherited = false;   // ... and the page takes its /Resources from the page tree
  bool subtypeByReference = false;
  bool fromAnnotation = false;  // the chain starts in a square annotation's appearance
};

// A one-page Letter PDF that fills the blue square and starts a chain of `depth` forms, each
// drawing the next twice as `shape` writes it; the last fills a red square.
std::string MakeChainShapePdf(const ChainShape& shape, int depth) {
  // 1 catalog, 2 page tree, 3 the page, 4 its content, 5 the name /Form, the forms from 6, then
  // the annotation.
  const size_t first = 6, annotation = first + static_cast<size_t>(depth);
  auto nameOf = [&](int i) { return shape.pageNames ? "/N" + std::to_string(i) : std::string("/N"); };
  auto drawing = [&](const std::string& name) {
    std::string s;
    for (char c : shape.draws) s += c == '@' ? name : std::string(1, c);
    return s + "\n";
  };
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "", "", "/Form"};
  std::string pageNames;
  for (int i = 0; i < depth; ++i) {
    const std::string dict = "/Type /XObject /Subtype " + std::string(shape.subtypeByReference ? "5 0 R" : "/Form") +
                             " /BBox [0 0 612 792]";
    pageNames += nameOf(i) + " " + Ref(first + static_cast<size_t>(i)) + " ";
    if (i + 1 == depth)
      objects.push_back(StreamObject(dict, kRedSquare));
    else if (shape.pageNames)
      objects.push_back(StreamObject(dict + " /Resources << /ProcSet [/PDF] >>", drawing(nameOf(i + 1))));
    else
      objects.push_back(StreamObject(dict + " /Resources << /XObject << /N " +
                                         Ref(first + static_cast<size_t>(i) + 1) + " >> >>",
                                     drawing("/N")));
  }
  const std::string resources = "/Resources << /XObject << " +
                                (shape.pageNames ? pageNames : "/N " + Ref(first) + " ") + ">> >>";
  objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 " + (shape.inherited ? resources : "") + " >>";
  const std::string annots = shape.fromAnnotation ? " /Annots [" + Ref(annotation) + "]" : "";
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + (shape.inherited ? "" : resources) +
               " /Contents 4 0 R" + annots + " >>";
  objects[3] = StreamObject("", std::string(kBlueSquare) + (shape.fromAnnotation ? "" : nameOf(0) + " Do\n"));
  if (shape.fromAnnotation) {
    // The appearance draws the chain's first form under the name the chain's forms use.
    objects.push_back("<< /Type /Annot /Subtype /Square /Rect [0 0 612 792] /F 4 /AP << /N " + Ref(annotation + 1) +
                      " >> >>");
    objects.push_back(StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << " +
                                       (shape.pageNames ? pageNames : "/N " + Ref(first) + " ") + ">> >>",
                                   nameOf(0) + " Do " + nameOf(0) + " Do\n"));
  }
  return PdfOfObjects(objects);
}

// Blue pixels of the shot: the square each page fills first.
size_t BluePixels(const std::wstring& shot) {
  Png picture;
  if (!ReadPng(shot, &picture)) return 0;
  size_t blue = 0;
  for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4)
    blue += picture.bgra[i] > 200 && picture.bgra[i + 1] < 60 && picture.bgra[i + 2] < 60;
  return blue;
}

// The draws of the chains' forms: 18 forms each drawing the next twice make 262,143 draws, which
// PDFium alone takes to 1.6-2.9 GB however the draws are written.
TEST(ReaderShapesRun, ChainsHiddenFromASimpleReaderAreLeftOutWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"reader-chains");
  const std::string plainDraws = "@ Do @ Do";
  const struct {
    const wchar_t* name;
    ChainShape shape;
    bool packed = false;
  } files[] = {
      {L"nested-array", {"[[] @ Do @ Do]"}},
      {L"array-in-array", {"[[[] @ Do] @ Do]"}},
      {L"picture-then-string", {"BI /W 10 /H 1 /BPC 8 /CS /G ID 0 EI ((((( EI @ Do @ Do"}},
      {L"picture-then-comment", {"BI /W 4 /H 1 /BPC 8 /CS /G ID EI % EI @ Do @ Do"}},
      {L"picture-then-hex", {"BI /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray ID EI < EI @ Do @ Do"}},
      {L"rgb-picture", {"BI /W 2 /H 2 /BPC 8 /CS /RGB ID EI ((((((((( EI @ Do @ Do"}},
      {L"page-names", {plainDraws, true}},
      {L"page-names-inherited", {plainDraws, true, true}},
      {L"page-names-nested-array", {"[[] @ Do @ Do]", true}},
      {L"subtype-by-reference", {plainDraws, false, false, true}},
      {L"subtype-by-reference-packed", {plainDraws, false, false, true}, true},
      {L"page-names-packed", {"[[] @ Do @ Do]", true, true, true}, true},
      {L"in-text-objects", {"BT @ Do @ Do ET"}},
      {L"glued", {"@ Do@ Do"}},
      {L"escaped-names", {"/#4E Do /#4e Do"}},
      {L"annotation-appearance", {"[[] @ Do @ Do]", false, false, false, true}},
      {L"annotation-page-names", {plainDraws, true, false, false, true}},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    const std::string pdf = MakeChainShapePdf(f.shape, 18);
    const std::wstring path = folder + L"\\" + f.name + L".pdf";
    ASSERT_TRUE(WriteTestFile(path, f.packed ? Packed(pdf) : pdf));
    const DrawSaveRun run = RunDrawAndSave(folder, f.name, path, 180000);
    ASSERT_TRUE(run.started);
    std::printf("%ls: %llu MB at the peak\n", f.name, static_cast<unsigned long long>(run.peak >> 20));
    ASSERT_TRUE(run.drawn) << "the window did not draw the page";
    EXPECT_TRUE(run.savedAndDrawn) << "the window did not draw on after the save";
    EXPECT_EQ(run.code, 0) << "the program did not end by itself after the close";
    EXPECT_GT(run.peak, 0u);
    EXPECT_LT(run.peak, kMemoryBudget) << run.peak / 1048576 << " MB at the peak";
    std::string toasts;
    ASSERT_TRUE(ReadTestFile(run.texts, toasts));
    EXPECT_NE(toasts.find("too large to draw here"), std::string::npos) << toasts;
    EXPECT_NE(GetFileAttributesW(run.saved.c_str()), INVALID_FILE_ATTRIBUTES) << "the save wrote nothing";
    EXPECT_GT(BluePixels(run.shot), 2000u) << "the rest of the page was not drawn";
  }
}

// A figure of plain line work of `mb` MB of content, drawn as a form.
std::string Figure(size_t mb) {
  std::string data;
  const std::string line = "72 72 m 540 720 l S 72 720 m 540 72 l S\n";
  while (data.size() < (mb << 20)) data += line;
  return StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", data);
}

// 30 times the text.
std::string Thirty(const std::string& text) {
  std::string s;
  for (int i = 0; i < 30; ++i) s += text;
  return s;
}

// A one-page PDF filling the blue square, then drawing its content beside a 5 MB figure /Fig that
// its resources hold (with the font /F1); the figure is drawn once at half size.
std::string HonestPagePdf(const std::string& content) {
  const std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                                "/XObject << /Fig 5 0 R >> >>";
  return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                           " /Contents 4 0 R >>",
                       StreamObject("", std::string(kBlueSquare) + content + "q 0.5 0 0 0.5 0 0 cm /Fig Do Q\n"),
                       Figure(5)});
}

// Honest pages that hold the word "Do" where PDFium draws nothing by it, 30 times beside the 5 MB
// figure (a draw of the figure for each would weigh past the page's bound): each draws in full
// (its blue square) with no note.
TEST(ReaderShapesRun, HonestPagesWithDoWordsDrawInFull) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"reader-honest");
  const std::string text = "BT /F1 12 Tf 72 740 Td 14 TL\n";
  const struct {
    const wchar_t* name;
    std::string pdf;
    bool blueSquare = true;  // the first page fills the blue square
  } files[] = {
      {L"questions", HonestPagePdf(text + Thirty("(Do you need to read this?) Tj T*\n") + "ET\n")},
      {L"kerned-questions", HonestPagePdf(text + Thirty("[(Do) -250 (you?)] TJ T*\n") + "ET\n")},
      {L"quoted-questions", HonestPagePdf(text + Thirty("(Do) '\n") + "ET\n")},
      {L"comments", HonestPagePdf(Thirty("% /Fig Do\n"))},
      {L"comments-after-operators", HonestPagePdf(Thirty("0 g % /Fig Do\n"))},
      {L"stray-restores", HonestPagePdf(Thirty("q Q Do\n"))},
      {L"do-without-name", HonestPagePdf(Thirty("1 Do\n"))},
      {L"picture-data", HonestPagePdf(Thirty("BI /W 8 /H 1 /BPC 8 /CS /G ID /Fig Do EI\n"))},
      {L"all-together", HonestPagePdf(text + Thirty("(Do) Tj T*\n") + "ET\n" + Thirty("% /Fig Do\nQ Do\n"))},
      {L"shared-map", MakeHonestDrawingPdf(HonestDrawing::SharedMap), false},
      {L"questions-packed", Packed(HonestPagePdf(text + Thirty("(Do you need to read this?) Tj T*\n") + "ET\n"))},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    const std::wstring path = folder + L"\\" + f.name + L".pdf";
    ASSERT_TRUE(WriteTestFile(path, f.pdf));
    const std::wstring stem = f.name;
    const std::wstring texts = folder + L"\\" + stem + L"-texts.txt", shot = folder + L"\\" + stem + L"-shot.png";
    const std::wstring second = folder + L"\\" + stem + L"-second.png";
    // The second page, where there is one, is shown too, so that its note would come.
    const std::wstring script = L"size:1000,760;idle;toastdump:" + texts + L";settled;toastdump:" + texts +
                                L";shot:" + shot + L";page:2;settled;toastdump:" + texts + L";shot:" + second +
                                L";wait:600000;quit";
    ProgramRun run;
    ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {path}), {{L"TESSARO_LANG", L"en"}}));
    const bool drawn = WaitForFile(second, 180000);
    const uint64_t peak = PeakMemoryOf(run.pi.hProcess);
    const long code = EndProgram(run, 20000);
    ASSERT_TRUE(drawn) << "the window did not draw the pages";
    EXPECT_EQ(code, 0);
    EXPECT_LT(peak, kMemoryBudget) << peak / 1048576 << " MB at the peak";
    std::string toasts;
    ASSERT_TRUE(ReadTestFile(texts, toasts));
    EXPECT_EQ(toasts.find("too large"), std::string::npos) << toasts;
    EXPECT_EQ(toasts.find("left out"), std::string::npos) << toasts;
    if (f.blueSquare) {
      EXPECT_GT(BluePixels(shot), 2000u) << "the page was not drawn";
    }
  }
}

// Red pixels of the first page of a PDF as PDFium itself (pypdfium2, of the same PDFium) draws it
// at 36 dpi: the square the form /X fills. Poppler reads arrays in content as nested and would not
// draw what PDFium draws.
size_t RedPixelsOf(const std::wstring& pdf) {
  const std::wstring script = pdf + L".py";
  const std::string text =
      "import sys, pypdfium2 as p\n"
      "bitmap = p.PdfDocument(sys.argv[1])[0].render(scale=0.5)\n"
      "n, stride, data = bitmap.n_channels, bitmap.stride, bytes(bitmap.buffer)\n"
      "rows = (data[y * stride:y * stride + bitmap.width * n] for y in range(bitmap.height))\n"
      "print(sum(1 for row in rows for x in range(0, len(row), n)\n"
      "          if row[x + 2] > 200 and row[x + 1] < 60 and row[x] < 60))  # B, G, R\n";
  std::string output;
  int code = -1;
  if (!WriteTestFile(script, text) || HostPathOf(pdf).empty() ||
      !RunHostCommand(HostPdfiumPython() + " '" + HostPathOf(script) + "' '" + HostPathOf(pdf) + "'", output, code) ||
      code != 0) {
    ADD_FAILURE() << "pypdfium2: " << output;
    return 0;
  }
  return static_cast<size_t>(std::strtoull(output.c_str(), nullptr, 10));
}

// A page whose content draws the form /F (holding the given resources) and whose resources hold
// /X, a form filling the red square; F's content is as given.
std::string FormDrawingPdf(const std::string& formContent, const std::string& formResources) {
  return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /F 5 0 R "
                       "/X 6 0 R >> >> /Contents 4 0 R >>",
                       StreamObject("", "/F Do\n"),
                       StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]" +
                                        (formResources.empty() ? std::string() : " /Resources " + formResources),
                                    formContent),
                       StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", kRedSquare)});
}

// Compress keeps what PDFium draws: pages that draw the red form /X in shapes a reader of nested
// arrays, of inline picture data up to the first " EI", or of a form's own resources alone would
// miss come out of the program's Compress with the square still drawn (as PDFium draws it).
TEST(ReaderShapesRun, CompressKeepsWhatPdfiumDraws) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"reader-compress");
  const struct {
    const wchar_t* name;
    std::string pdf;
  } files[] = {
      {L"nested-array", MakeContentPdf("[[] /X Do]")},
      {L"array-in-array", MakeContentPdf("[[[] /X Do] /Y Do]")},
      {L"after-a-picture", MakeContentPdf("BI /W 4 /H 1 /BPC 8 /CS /G ID EI % EI /X Do\n")},
      {L"escaped-name", MakeContentPdf("/#58 Do\n")},
      {L"form-nested-array", FormDrawingPdf("[[] /X Do]", "<< /XObject << /X 6 0 R >> >>")},
      {L"form-page-names", FormDrawingPdf("/X Do\n", "<< /ProcSet [/PDF] >>")},
      {L"form-without-resources", FormDrawingPdf("[[] /X Do]", "")},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    const std::wstring stem = f.name;
    const std::wstring path = folder + L"\\" + stem + L".pdf", out = folder + L"\\" + stem + L"-small.pdf";
    const std::wstring pages = folder + L"\\" + stem + L"-pages.txt";
    ASSERT_TRUE(WriteTestFile(path, f.pdf));
    ASSERT_GT(RedPixelsOf(path), 500u) << "the fixture draws no red square";
    const std::wstring script =
        L"size:1000,760;idle;settled;compress:" + out + L";idle;settled;dump:" + pages + L";wait:600000;quit";
    const ScriptRunEnd end = RunScriptUntilFile(script, {path}, pages);
    ASSERT_TRUE(end.came) << "the compress did not end";
    ASSERT_NE(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES) << "the compress wrote nothing";
    EXPECT_GT(RedPixelsOf(out), 500u) << "the compressed page lost what PDFium draws";
  }
}

}  // namespace
