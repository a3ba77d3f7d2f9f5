// Redaction and the OCR text layer in saved files. Redacted pages are checked with poppler on the
// host: no text at all, one picture per page, the boxes black in it. The text layer comes from a
// fake recognition engine; poppler reads it in place and names its glyph-less font.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

#include "OutputTestImages.h"
#include "SaveTestSupport.h"
#include "engine/OnWorker.h"
#include "engine/StoredMarkupReader.h"
#include "engine/TextRecognition.h"
#include "engine/Worker.h"
#include "output/Redaction.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/FormPdf.h"
#include "support/HostTools.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfAnnots.h"
#include "support/TestPdfs.h"

// Stands outside the unnamed namespace to have external linkage, so code in other source files can
// link to it.
HWND gMainWnd = nullptr;  // the worker's posts go nowhere in these tests

using Microsoft::WRL::ComPtr;

namespace {

// The buffer as rows of '#' (black) and '.' (anything else).
std::string Mask(const std::vector<uint8_t>& bgr, uint32_t w, uint32_t h) {
  // The OR of the three channels is 0 only if every one is 0, so a nearly black pixel still shows
  // as '.'.
  std::string rows;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
      rows += (p[0] | p[1] | p[2]) == 0 ? '#' : '.';
    }
    rows += '\n';
  }
  return rows;
}

// The long side is points * 220 / 72, cut down to a whole number: 842 gives 2572.8 and so 2572,
// while 3000 would give 9166 and is held at 4200. Small pages are raised to 900, and so is a page
// of size 0, where PageImageLongSide returns 0 instead.
TEST(RedactionRules, RenderSizeIs220PixelsPerInchWithin900And4200) {
  struct Case {
    double w, h;
    uint32_t side;
  } cases[] = {{595, 842, 2572}, {842, 595, 2572}, {612, 792, 2420}, {2000, 3000, 4200}, {100, 100, 900},
               {1374.5, 10, 4199}, {0, 0, 900}};
  for (const Case& c : cases) EXPECT_EQ(RedactionRenderSide(c.w, c.h), c.side) << c.w << " x " << c.h;
}

TEST(RedactionRules, BoxesArePaintedOnePixelWiderAndClippedToThePicture) {
  const uint32_t w = 10, h = 8;
  std::vector<uint8_t> bgr(w * h * 3, 200);
  // The expected cells follow from rounding each edge outward and then adding one pixel. The first
  // box covers x 8.75 to 10 and y 0 to 2, which grows to columns 7 to 9 and rows 0 to 2 after
  // clipping. The empty box at x 5, y 6 becomes columns 4 and 5, rows 5 and 6.
  PaintRedactionBoxes(bgr.data(), w, h,
                      {
                          FloatRect{0.875f, 0.0f, 1.0f, 0.25f},  // touching the top and right edges
                          FloatRect{0.5f, 0.75f, 0.5f, 0.75f},   // no size at all: still 2 x 2
                          FloatRect{0.25f, 0.5f, 0.0f, 0.375f},  // corners in either order, at the left edge
                          FloatRect{1.5f, 1.5f, 2.0f, 2.0f},     // outside the picture
                      });
  EXPECT_EQ(Mask(bgr, w, h),
            ".......###\n"
            ".......###\n"
            "####...###\n"
            "####......\n"
            "####......\n"
            "....##....\n"
            "....##....\n"
            "..........\n");
}

// A decoded picture: 3 bytes a pixel (blue, green, red), rows top to bottom.
struct Pixels {
  UINT w = 0, h = 0;
  std::vector<BYTE> bgr;
  // Only the pixel buffer decides: the width and height may already be set when the decoding fails
  // later.
  explicit operator bool() const { return !bgr.empty(); }
  // Calls fn(x, y, pixel) for every pixel in the box (fractions).
  template <typename Fn>
  void Each(FloatRect box, Fn fn) const {
    // The end row and column are left out: on a picture 1870 wide, 0.1 to 0.75 visits columns 187
    // to 1401. Nothing is clamped here, so callers must pass fractions from 0 to 1 with the
    // smaller corner first, or the index leaves the buffer.
    for (UINT y = static_cast<UINT>(box.y0 * h); y < static_cast<UINT>(box.y1 * h); ++y)
      for (UINT x = static_cast<UINT>(box.x0 * w); x < static_cast<UINT>(box.x1 * w); ++x)
        fn(x, y, &bgr[(static_cast<size_t>(y) * w + x) * 3]);
  }
};

// The JPEG decoded completely while its bytes are at hand.
Pixels DecodeJpeg(IWICImagingFactory* wic, const std::string& bytes) {
  Pixels out;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // The chain stops at the first failure, so no later call uses a pointer that was not filled. The
  // stream reads from the caller's bytes without copying them, which is why the pixels are pulled
  // out before this function returns. The converter fixes the order blue, green, red whatever the
  // JPEG holds.
  if (FAILED(wic->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(wic->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&out.w, &out.h)))
    return out;
  // Rows are packed without padding, as Pixels::Each expects. The buffer is handed over only after
  // a successful copy; otherwise the result stays false.
  std::vector<BYTE> bgr(static_cast<size_t>(out.w) * out.h * 3);
  if (SUCCEEDED(converter->CopyPixels(nullptr, out.w * 3, static_cast<UINT>(bgr.size()), bgr.data())))
    out.bgr = std::move(bgr);
  return out;
}

// The brightest and darkest channel value in a box (fractions) of a picture, and how much redder
// than green and blue its reddest pixel is.
void Extremes(const Pixels& picture, FloatRect box, int& darkest, int& brightest, int& maxRed) {
  // The start values are the opposite ends of the range, so the first pixel replaces them. A box
  // that covers no pixel leaves 255, 0 and 0, and maxRed never goes below 0.
  darkest = 255, brightest = 0, maxRed = 0;
  picture.Each(box, [&](UINT, UINT, const BYTE* p) {
    darkest = std::min<int>(darkest, std::min({p[0], p[1], p[2]}));
    brightest = std::max<int>(brightest, std::max({p[0], p[1], p[2]}));
    maxRed = std::max(maxRed, static_cast<int>(p[2]) - static_cast<int>(std::max(p[0], p[1])));
  });
}

// The right end (fraction of the picture's width) of the ink in a box of the picture: the last
// column with at least three darker pixels (a stray JPEG ripple has fewer); 0 for none.
double RightmostInk(const Pixels& picture, FloatRect box) {
  // A pixel counts as ink only when its brightest channel is below 150, so a strongly coloured but
  // light pixel is ignored.
  std::map<UINT, int> dark;
  picture.Each(box, [&](UINT x, UINT, const BYTE* p) {
    if (std::max({p[0], p[1], p[2]}) < 150) ++dark[x];
  });
  UINT right = 0;
  // The map is walked in rising column order, so the last assignment is the rightmost column that
  // has enough ink.
  for (const auto& [x, count] : dark)
    if (count >= 3) right = x;
  return static_cast<double>(right) / picture.w;
}

std::string Host(const std::wstring& path) { return HostPathOf(path); }

// Failures are recorded with EXPECT, so the caller carries on and gets whatever output there was.
std::string RunHost(const std::string& command) {
  std::string out;
  int code = -1;
  EXPECT_TRUE(RunHostCommand(command, out, code)) << command;
  EXPECT_EQ(code, 0) << command << "\n" << out;
  return out;
}

// pdftotext ends each page with a form feed, which isspace accepts, so output without words still
// counts as blank. The cast is needed because isspace is undefined for negative char values.
bool Blank(const std::string& text) {
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

class RecognitionSave : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWorker(); }
  // Puts a default-made factory in place of the fake one set by a test, so suites that run later
  // in the same process do not meet the fake engine.
  static void TearDownTestSuite() {
    StopWorker();
    SetOcrEngineFactory(OcrEngineFactory{});
  }

  WicScope com;
  std::wstring folder = MakeTestFolder(L"recognition");

  static MarkupObject Box(int32_t pageId, FloatRect r) {
    MarkupObject m;
    m.kind = MarkupKind::Redaction;
    m.pageId = pageId;
    m.rects = {r};
    return m;
  }
  // Valid only for a page saved as one whole-page picture, whose resources name it /Im0.
  QPDFObjectHandle PageImage(QPDFPageObjectHelper page) {
    return page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
  }
  // The raw stream data is the JPEG file itself, since /DCTDecode is the only filter. Data decoded
  // by qpdf would be bare samples that DecodeJpeg could not open.
  Pixels Picture(QPDFPageObjectHelper page) {
    auto data = PageImage(page).getRawStreamData();
    return DecodeJpeg(com.wic, std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
  }
};

// Fractions of the page measured from its top left corner. On a Letter page this is 61 to 459
// points across and 166 to 202 down, around the secret line, whose baseline at y 600 lies 192
// points below the top.
const FloatRect kSecretBox{0.1f, 0.21f, 0.75f, 0.255f};

// The link lies over the last line, well outside kSecretBox, so its absence after saving shows
// that annotations go from the whole redacted page and not just from under the box.
std::string LetterWithSecret() {
  TestPage page;
  page.texts = {{72, 700, 20, "Keep this first line"},
                {72, 600, 20, "SECRET LINE TO HIDE"},
                {72, 500, 20, "Keep this last line"}};
  TestPdfOptions options;
  options.pages = {page};
  TestLink link;
  link.x0 = 72, link.y0 = 495, link.x1 = 300, link.y1 = 520;
  link.uri = "https://example.com/";
  return AddTestAnnotations(MakeTestPdf(options), 0, {link}, {});
}

TEST_F(RecognitionSave, ARedactedPageHoldsOnlyItsPictureWithTheBoxBlack) {
  std::wstring out = folder + L"\\redacted.pdf";
  // MakePage takes the page id, the source id and the page index within that source; the mark
  // below finds its page by the first of these.
  Job job = MakeSaveJob(out, {MakePage(1, 1, 0)}, {MakePdfSource(1, LetterWithSecret(), L"secret")});
  job.marks = {Box(1, kSecretBox)};
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);

  auto pdf = OpenSaved(out);
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0);
  QPDFObjectHandle dict = page.getObjectHandle();
  EXPECT_FALSE(dict.hasKey("/Annots")) << "the link went with the page's objects";
  EXPECT_EQ(dict.getKey("/Rotate").getIntValue(), 0);
  EXPECT_EQ(dict.getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
  // Compares the whole dictionary, so a font or any other resource left over from the source page
  // would fail here.
  EXPECT_EQ(dict.getKey("/Resources").unparse(), "<< /XObject << /Im0 " + PageImage(page).unparse() + " >> >>");
  EXPECT_EQ(PageContent(page), "q 612.0000 0 0 792.0000 0 0 cm /Im0 Do Q");
  QPDFObjectHandle image = PageImage(page);
  // 612 and 792 points at 220 pixels per inch give 1870 and 2420.
  EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 1870);
  EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 2420);
  EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");

  Pixels picture = Picture(page);
  ASSERT_TRUE(picture);
  int dark = 0, bright = 0, red = 0;
  Extremes(picture, kSecretBox, dark, bright, red);
  // JPEG is lossy, so black is tested with some tolerance instead of as exactly 0.
  EXPECT_LT(bright, 40) << "the box is black";
  // This strip holds the last line, with its baseline at 0.369 of the height. Dark ink and bright
  // paper are both required, so a page painted black all over would not pass.
  Extremes(picture, FloatRect{0.1f, 0.34f, 0.5f, 0.37f}, dark, bright, red);
  EXPECT_LT(dark, 100) << "the last line is still seen";
  EXPECT_GT(bright, 200);

  std::string host = Host(out);
  // The skip returns from the test at once, so every check that needs no host tool has to stand
  // above it.
  if (host.empty()) GTEST_SKIP() << "not under Wine: no poppler check";
  EXPECT_TRUE(Blank(RunHost("pdftotext '" + host + "' -"))) << "no text is left on the page";
  // At 72 pixels per inch one pixel is one point, so the crop of 61 to 461 across and 166 to 203
  // down is the secret box itself.
  EXPECT_TRUE(Blank(RunHost("pdftotext -r 72 -x 61 -y 166 -W 400 -H 37 '" + host + "' -")));
  std::istringstream list(RunHost("pdfimages -list '" + host + "'"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u) << "two header lines and one picture";
  std::istringstream row(rows[2]);
  std::string pageNo, num, type, width, height;
  row >> pageNo >> num >> type >> width >> height;
  EXPECT_EQ(type, "image");
  EXPECT_EQ(width + "x" + height, "1870x2420");
}

// The page is 612 x 792 with /Rotate 90 and therefore displayed as 792 x 612. The saved page takes
// the displayed size and /Rotate 0, since the picture is already upright; keeping the 90 would
// turn it twice.
TEST_F(RecognitionSave, APageTurnedInItsFileIsSavedUprightAsDisplayed) {
  TestPdfOptions options;
  options.pages = {{612, 792, "Turned", 90}};
  std::wstring out = folder + L"\\turned.pdf";
  Job job = MakeSaveJob(out, {MakePage(5, 3, 0)}, {MakePdfSource(3, MakeTestPdf(options), L"turned")});
  job.marks = {Box(5, FloatRect{0.0f, 0.0f, 0.2f, 0.2f})};
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  auto pdf = OpenSaved(out);
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0);
  EXPECT_EQ(PageRotate(page), 0);
  EXPECT_EQ(page.getObjectHandle().getKey("/MediaBox").unparse(), "[ 0 0 792 612 ]");
  // The long side is now the width, so the 2420 pixels go there.
  EXPECT_EQ(PageImage(page).getDict().getKey("/Width").getIntValue(), 2420);
  EXPECT_EQ(PageImage(page).getDict().getKey("/Height").getIntValue(), 1870);
  EXPECT_EQ(RunQpdfCheck(out), 0);
}

// A fake engine that finds "Potato 3" on the first line of whatever it is shown.
std::atomic<int> gRecognitions{0};
OcrEngineFactory PotatoEngine() {
  OcrEngineFactory f;
  f.fromUserProfile = [](std::shared_ptr<OcrEngine>& engine) {
    engine = std::make_shared<OcrEngine>();
    engine->maxImageDimension = 10000;
    engine->recognize = [](const uint8_t*, uint32_t w, uint32_t h, std::vector<OcrPixelLine>& lines) {
      ++gRecognitions;
      // The boxes are in pixels of the picture passed in, scaled from its size, so the words land
      // at the same place on the page whatever resolution it was rendered at.
      lines = {{{L"Potato", w * 0.1f, h * 0.1f, w * 0.3f, h * 0.05f}, {L"3", w * 0.45f, h * 0.1f, w * 0.05f, h * 0.05f}}};
      return true;
    };
    return true;
  };
  return f;
}

TEST_F(RecognitionSave, AScannedPageGetsAnInvisibleTextLayerThatReadersFindInPlace) {
  SetOcrEngineFactory(PotatoEngine());
  // The counter is global, so it is cleared before the exact count below.
  gRecognitions = 0;
  std::wstring out = folder + L"\\searchable.pdf";
  // Three cases in one job: a scan without marks, a page that has its own text, and a second page
  // of the same scan that carries a redaction.
  Job job = MakeSaveJob(out, {MakePage(1, 1, 0), MakePage(2, 2, 0), MakePage(3, 1, 1)},
                        {MakePdfSource(1, MakeScannedPdf(2), L"scan"), MakePdfSource(2, MakeSimplePdf(1), L"text")});
  job.settings.ocrLayer = true;
  job.marks = {Box(3, FloatRect{0.5f, 0.5f, 0.6f, 0.6f})};
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(gRecognitions, 1) << "neither the page with text nor the redacted page is recognised";

  auto pdf = OpenSaved(out);
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(pages.size(), 3u);
  auto fonts = [](QPDFPageObjectHelper p) { return p.getObjectHandle().getKey("/Resources").getKey("/Font"); };
  EXPECT_TRUE(fonts(pages[0]).hasKey("/TsOcr"));
  // Text render mode 3 neither fills nor strokes the glyphs: the words can be searched and
  // selected but leave no ink over the scan.
  EXPECT_NE(PageContent(pages[0]).find("3 Tr\n/TsOcr 1 Tf"), std::string::npos);
  // A page may have no font dictionary at all, so the type is tested before the key is looked up.
  EXPECT_FALSE(fonts(pages[1]).isDictionary() && fonts(pages[1]).hasKey("/TsOcr"));
  EXPECT_FALSE(fonts(pages[2]).isDictionary() && fonts(pages[2]).hasKey("/TsOcr"));
  EXPECT_EQ(RunQpdfCheck(out), 0);

  std::string host = Host(out);
  if (host.empty()) GTEST_SKIP() << "not under Wine: no poppler check";
  // The words' boxes on the 612 x 792 page: "Potato" 61..245 across, 79..119 down.
  std::string inPlace = RunHost("pdftotext -f 1 -l 1 -r 72 -x 55 -y 75 -W 270 -H 50 '" + host + "' -");
  // The crop reaches 325 points across, enough for the "3", which ends at 306.
  EXPECT_NE(inPlace.find("Potato 3"), std::string::npos) << inPlace;
  // Were the height counted from the bottom edge, the words would lie around 673 to 713 points
  // down and reach into this area.
  EXPECT_TRUE(Blank(RunHost("pdftotext -f 1 -l 1 -r 72 -x 0 -y 300 -W 612 -H 400 '" + host + "' -")));
  std::string fontList = RunHost("pdffonts '" + host + "'");
  EXPECT_NE(fontList.find("GlyphLessFont"), std::string::npos) << fontList;
  EXPECT_NE(fontList.find("CID TrueType"), std::string::npos) << fontList;
}

// With edited form values the page is rendered from the filled copy of its file; the program's
// own stored marks in that copy must not be burnt into the picture (they are live marks, added
// again as annotations, or were deleted by the user).
TEST_F(RecognitionSave, AFilledRedactedPageShowsTheEditedValueAndNoStoredMarkOfTheFile) {
  std::string form = MakeFormPdf();
  // A filled red square stored by the program on page 1, at [300 100 400 200].
  QPDF doc;
  // The document keeps reading from this string, so it must not change or go away before the
  // writer has finished.
  doc.processMemoryFile("form", form.data(), form.size());
  QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&doc, std::string("1 0 0 rg 0 0 100 100 re f"));
  appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  // The same 100 x 100 size as /Rect, so the square is drawn unscaled and fills its rectangle with
  // pure red.
  appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 100]"));
  QPDFObjectHandle square = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [300 100 400 200] /F 4 >>");
  QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
  ap.replaceKey("/N", appearance);
  square.replaceKey("/AP", ap);
  // The literals are split because a hex escape takes in every hex digit that follows: "\x1f5"
  // would be read as one escape and not as a separator followed by 5.
  square.replaceKey("/TessaroData",
                    QPDFObjectHandle::newUnicodeString("TS1\x1f" "5\x1f" "0\x1f" "12\x1f" "1\x1f" "0\x1f" "0\x1f" "1\x1f\x1f"));
  QPDFPageObjectHelper first = QPDFPageDocumentHelper(doc).getAllPages().at(0);
  first.getObjectHandle().getKey("/Annots").appendItem(doc.makeIndirectObject(square));
  QPDFWriter writer(doc);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  std::string withMark(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

  Source source = MakePdfSource(9, withMark, L"form");
  // The probe asks the program's own reader whether it accepts the handmade mark. A file that
  // cannot be loaded gives -1 and an unaccepted mark gives 0, and both lead to the skip, since the
  // check for red would then say nothing about stored marks.
  int32_t stored = OnWorker<int32_t>([&] {
    WorkerDoc probe;
    probe.bytes = source.bytes;
    if (!LoadDocument(probe, source.path, std::nullopt).empty()) return -1;
    std::vector<StoredMarkup> found;
    ImportStoredMarkups(probe, 2, found);
    CloseWorkerDoc(probe);
    return static_cast<int32_t>(found.size());
  });
  if (stored <= 0) GTEST_SKIP() << "stored marks are not read back in this build";

  std::wstring out = folder + L"\\filled.pdf";
  Job job = MakeSaveJob(out, {MakePage(1, 9, 0)}, {source});
  // The key is the source id, a bar and the field name, so the value applies to source 9.
  job.settings.formValues[L"9|name"] = L"Bob";
  // Placed near the lower left corner, away from the field and the red square: it makes the page a
  // rendered picture without covering what is measured.
  job.marks = {Box(1, FloatRect{0.05f, 0.9f, 0.2f, 0.95f})};
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  auto pdf = OpenSaved(out);
  Pixels picture = Picture(QPDFPageDocumentHelper(*pdf).getAllPages().at(0));
  ASSERT_TRUE(picture);
  int dark = 0, bright = 0, red = 0;
  // The square spans about 0.49 to 0.65 across and 0.75 to 0.87 down; this box stays inside it, so
  // smeared JPEG edges do not matter.
  Extremes(picture, FloatRect{0.5f, 0.76f, 0.64f, 0.86f}, dark, bright, red);
  EXPECT_LT(red, 60) << "the stored red square is not in the picture";
  EXPECT_EQ(RunQpdfCheck(out), 0);

  // The field "name" shows the edited "Bob", which ends well left of the file's own "Alice".
  std::wstring plain = folder + L"\\unfilled.pdf";
  // The same page and box without form values, as the measure for where "Alice" ends.
  Job unfilled = MakeSaveJob(plain, {MakePage(1, 9, 0)}, {source});
  unfilled.marks = job.marks;
  WritePdf(unfilled);
  ASSERT_TRUE(unfilled.ok) << ToUtf8(unfilled.error);
  auto plainPdf = OpenSaved(plain);
  Pixels alice = Picture(QPDFPageDocumentHelper(*plainPdf).getAllPages().at(0));
  ASSERT_TRUE(alice);
  // Slightly smaller than the field on every side, so that a border line is not taken for text.
  const FloatRect field{0.12f, 0.092f, 0.44f, 0.115f};  // [72 700 272 720] on the Letter page
  double bobEnd = RightmostInk(picture, field), aliceEnd = RightmostInk(alice, field);
  // RightmostInk returns 0 when it finds nothing, so this makes sure that some value was drawn; an
  // empty field would otherwise pass the next check.
  EXPECT_GT(bobEnd, 0.12);
  // The margin of 0.003 is between five and six pixels on a picture 1870 wide.
  EXPECT_LT(bobEnd + 0.003, aliceEnd);
}

TEST_F(RecognitionSave, ARedactionThatCannotBeRenderedKeepsTheOldFile) {
  std::wstring out = folder + L"\\kept.pdf";
  const std::string oldBytes = MakeSimplePdf(1);
  ASSERT_TRUE(WriteTestFile(out, oldBytes));
  Job job = MakeSaveJob(out, {MakePage(1, 1, 0)}, {MakePdfSource(1, LetterWithSecret(), L"secret")});
  job.marks = {Box(1, kSecretBox)};
  StopWorker();  // as at the end of the program: nothing can be rendered any more
  WritePdf(job);
  // Restarted before any assertion can leave the test, because the tests after it share this
  // worker.
  StartWorker();
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"涂黑的那一页画不出来，没有存储。");
  std::string now;
  ASSERT_TRUE(ReadTestFile(out, now));
  // The old file must survive byte for byte: a redaction that fails may neither replace it nor
  // write the page without its box.
  EXPECT_EQ(now, oldBytes);
  for (const std::wstring& name : ListFolder(folder)) EXPECT_EQ(name.find(L".tmp"), std::wstring::npos);
}

}  // namespace
