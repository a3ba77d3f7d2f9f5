// The whole program on small files that declare or hold far more than they look like: stored
// marks at and beyond every limit, images declaring absurd sizes. Each opens (or is refused) with
// the window still drawing, its frames drawn within a second, and the process's peak memory far
// below what the files declare. And a stored stamp whose picture is not one stays a plain
// annotation that a later save keeps, without failing.
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/guards/Bounds.h"
#include "engine/guards/ImageHeader.h"
#include "engine/MarkupRecord.h"
#include "engine/guards/StreamLimits.h"
#include "output/TextUtf8.h"
#include "support/ExpandingPdfs.h"
#include "support/FormPdf.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/ProgramRun.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

std::wstring Record(MarkupKind kind, const std::wstring& text, size_t points = 0, const std::string& picture = "") {
  MarkupRecord r;
  r.kind = static_cast<int32_t>(kind);
  r.textSizePt = 14;
  r.rgb[2] = 1;
  r.strokePt = 2;
  r.text = text;
  // A zigzag across the box: every point of a long stroke lies on the page.
  for (size_t i = 0; i < points; ++i)
    r.points.emplace_back(110.0 + static_cast<double>(i % 180), 560.0 + static_cast<double>((i / 180) % 40));
  if (!picture.empty()) r.image = Base64Text(picture);
  return FormatMarkupRecord(r);
}

std::wstring Lines(size_t count) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i) text += std::wstring(1, static_cast<wchar_t>(L'a' + i % 26)) + L"\n";
  return text;
}

ULONGLONG WriteTimeMs(const std::wstring& path) { return FileWriteTimeUs(path) / 1000; }

struct RunOutcome {
  bool opened = false;             // the file's page was in the document (false: still none at the end)
  bool drawn = false;              // the frames after that were written
  std::vector<ULONGLONG> frameMs;  // the time each frame took after the one before
  std::string marks;               // the marks dump: one line per mark read back
  uint64_t peakBytes = 0;
  bool ended = false;  // the process ended within 20 s of the window's close
};

// Opens the file in the program, whose script waits until the open has ended and the pages are
// drawn (so the peak memory counts their decoding), dumps the pages and the marks and then draws
// two frames in a row; the test waits for the second frame, measures the
// frames and closes the window.
RunOutcome OpenAndDraw(const std::wstring& folder, const std::wstring& name, const std::wstring& file,
                       const std::string& stem, const std::wstring& password = L"") {
  RunOutcome out;
  auto named = [&](const wchar_t* what) { return folder + L"\\" + name + what; };
  // A password is typed into whatever dialog the open shows (the password question, or the
  // message that the file cannot be opened).
  const std::wstring answer = password.empty() ? L"" : L"dlg:" + password + L";idle;";
  const std::wstring script = L"size:1000,760;idle;" + answer + L"settled;dump:" + named(L"-pages.txt") +
                              L";adump:" + named(L"-marks.txt") + L";shot:" + named(L"-a.png") + L";shot:" +
                              named(L"-b.png") + L";wait:600000;quit";
  PROCESS_INFORMATION pi{};
  if (!StartProgram(L"--script \"" + script + L"\" \"" + file + L"\"", &pi)) return out;
  HWND window = FindMainWindow(pi.dwProcessId, 30000);
  if (window && WaitForFile(named(L"-b.png"), 120000)) {
    std::string pages;
    ReadTestFile(named(L"-pages.txt"), pages);
    out.opened = pages.find(stem + "#1") != std::string::npos;
    out.drawn = true;
  }
  out.peakBytes = PeakMemoryOf(pi.hProcess);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  out.ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
  if (!out.ended) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hProcess);
  if (!out.drawn) return out;
  ULONGLONG before = WriteTimeMs(named(L"-marks.txt"));
  for (const wchar_t* shot : {L"-a.png", L"-b.png"}) {
    const ULONGLONG at = WriteTimeMs(named(shot));
    out.frameMs.push_back(at >= before ? at - before : 0);
    before = at;
  }
  ReadTestFile(named(L"-marks.txt"), out.marks);
  return out;
}

// Writes the file into the folder and opens it as OpenAndDraw does, its name without the
// extension naming the dumps and the page.
RunOutcome WriteAndOpen(const std::wstring& folder, const wchar_t* name, const std::string& bytes,
                        const std::wstring& password = L"") {
  const std::wstring path = folder + L"\\" + name;
  if (!WriteTestFile(path, bytes)) return RunOutcome();
  const std::wstring stem = std::wstring(name).substr(0, wcslen(name) - 4);
  return OpenAndDraw(folder, stem, path, std::string(stem.begin(), stem.end()), password);
}

// Lines of a dump end with CR LF; a mark's own text holds bare line feeds.
size_t CountLinesOf(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

// A page listing another stored mark (a note) once and then a stored square 10,000 times over.
std::string ListedManyTimesPdf() {
  StoredMarkAnnot square{Record(MarkupKind::Rectangle, L""), "/Square"};
  square.listed = 10000;
  return MakeStoredMarkPdf({{Record(MarkupKind::Note, L"other")}, square});
}

// Past the bounds: a progressive RGB JPEG of this width (4 : 3, its colour at half size each way)
// whose coefficients pass kMaxHeldJpegBytes, and an RGB PNG of this side whose pixels pass
// kMaxDecodedImageBytes.
const uint32_t kPastJpegWidth = static_cast<uint32_t>(std::sqrt(kMaxHeldJpegBytes / (2 * 1.5 * 0.75))) + 16;
const uint32_t kPastPngSide = static_cast<uint32_t>(std::sqrt(kMaxDecodedImageBytes / 3.0)) + 1;

constexpr uint64_t kPeakLimit = 700ull * 1024 * 1024;  // far below the 1.5 GB these files once took

TEST(HostileFilesRun, EachFileOpensOrIsRefusedAndTheWindowDrawsOn) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"hostile-run");
  const std::string png = EncodeTestImage(GUID_ContainerFormatPng, 40, 30);
  const std::string jpeg = EncodeTestImage(GUID_ContainerFormatJpeg, 40, 30);
  std::wstring lineText;
  struct File {
    const wchar_t* name;
    std::string bytes;
    size_t marks;  // read back as marks
    bool opens;    // a PDF that opens, or an image that is refused
    const wchar_t* password = L"";  // typed when the open asks
  } files[] = {
      // Marks as large as a mark may be: each is read back and drawn.
      {L"at-limits.pdf",
       MakeStoredMarkPdf({{Record(MarkupKind::FreeText, std::wstring(kMaxMarkTextChars, L'长'))},
                          {Record(MarkupKind::FreeText, Lines(kMaxMarkTextLines - 1))},
                          {Record(MarkupKind::Ink, L"", kMaxMarkPoints), "/Ink"},
                          {Record(MarkupKind::Highlight, L""), "/Highlight", static_cast<int>(kMaxMarkRects)},
                          {Record(MarkupKind::ImageStamp, L"", 0, png), "/Stamp"}}),
       5, true},
      // Beyond them, and records that are not marks: each stays a plain annotation.
      {L"beyond-limits.pdf",
       MakeStoredMarkPdf({{Record(MarkupKind::Note, L"many fields") + std::wstring(5000000, L'\x1f')},
                          {Record(MarkupKind::FreeText, std::wstring(70000, L'长'))},
                          {Record(MarkupKind::FreeText, std::wstring(100000, L'\n'))},
                          {Record(MarkupKind::Ink, L"", 100000), "/Ink"},
                          {Record(MarkupKind::Highlight, L""), "/Highlight", 50000},
                          {Record(MarkupKind::ImageStamp, L"", 0, WithDeclaredSize(png, 20000, 20000)), "/Stamp"},
                          {Record(MarkupKind::ImageStamp, L"", 0, WithDeclaredSize(jpeg, 65500, 65500)), "/Stamp"},
                          {Record(MarkupKind::ImageStamp, L"", 0, "not a picture"), "/Stamp"}}),
       1, true},
      {L"wide.bmp", MakeBmpHeaders(0x40000001, 1, true), 0, false},
      {L"intmin.bmp", MakeBmpHeaders(INT_MIN, INT_MIN, false), 0, false},
      {L"huge.jpg", WithDeclaredSize(jpeg, 65500, 65500), 0, false},
      // AES-256 dictionaries with an older revision: refused before the password reaches PDFium.
      {L"aes256-r2.pdf", WithEncryptionEntry(MakeEncryptedTestPdf(6, "pw"), "/R 6", "/R 2"), 0, false, L"pw"},
      {L"aes256-r4.pdf", WithEncryptionEntry(MakeEncryptedTestPdf(6, "pw"), "/R 6", "/R 4"), 0, false, L"x"},
      {L"aes256.pdf", MakeEncryptedTestPdf(6, "pw"), 0, true, L"pw"},
      // A page tree 10,000 levels deep: opened as far as PDFium reads it, never walked by recursion.
      {L"deep-tree.pdf", MakeDeepPageTreePdf(10000), 0, true},
      // An attachment that inflates to 256 MB: nothing decodes it to show the file.
      {L"attachment-bomb.pdf", MakeAttachmentBombPdf(256u << 20), 0, true},
      // One stored mark listed 10,000 times: read once, as one mark.
      {L"listed-10k.pdf", ListedManyTimesPdf(), 2, true},
      // The catalog and the page packed in an object stream that inflates to a gigabyte: refused
      // as damaged before anything inflates it.
      {L"packed-bomb-1g.pdf", MakeObjectStreamBombPdf(1ull << 30, true), 0, false},
      {L"xref-bomb-1g.pdf", MakeObjectStreamBombPdf(0, false, "", 1ull << 30), 0, false},
      // A form the page draws and the program of the font of its text, each inflating to a gigabyte:
      // shown without them, with the notice.
      {L"form-bomb-1g.pdf", MakeInflatingPdf(InflatingStream::Form, 1ull << 30, true), 0, true},
      {L"font-bomb-1g.pdf", MakeInflatingPdf(InflatingStream::FontProgram, 1ull << 30, true), 0, true},
      // An inline picture whose data inflates to a gigabyte, in the page's content and in a form it
      // draws: readers decode that data whole while they read the content.
      {L"inline-bomb-1g.pdf", MakeInflatingPdf(InflatingStream::InlinePicture, 1ull << 30, true), 0, true},
      {L"inline-form-bomb-1g.pdf", MakeInflatingPdf(InflatingStream::InlinePictureInForm, 1ull << 30, true), 0, true},
      {L"inline-split-bomb-1g.pdf", MakeInflatingPdf(InflatingStream::InlinePictureSplit, 1ull << 30, true), 0, true},
      // A progressive JPEG of 30000 x 30000 in 1 KB: readers hold every coefficient while decoding.
      {L"progressive-30k.pdf",
       MakeJpegPagePdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, 1), 0, true},
      // The same drawn inline, its data in the page's content.
      {L"inline-progressive-30k.pdf",
       MakeInlineJpegPdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 1), 30000, 30000), 30000, 30000, "/DCT", false),
       0, true},
      // The same in an encrypted file (the empty user password opens it): decrypted to be measured.
      {L"packed-bomb-encrypted-1g.pdf", MakeEncryptedObjectStreamBombPdf(1ull << 30, true, 3, ""), 0, false},
  };
  for (const File& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    EXPECT_LT(f.bytes.size(), 400000u) << "a small fixture";
    const RunOutcome run = WriteAndOpen(folder, f.name, f.bytes, f.password);
    ASSERT_TRUE(run.drawn) << "the window stopped drawing";
    EXPECT_EQ(run.opened, f.opens);
    EXPECT_EQ(CountLinesOf(run.marks), f.marks) << run.marks.substr(0, 400);
    // The first frame of a round may pay once for what the program had not drawn before (a font, a
    // mark's layout at a new size); the next one is drawn from what it keeps.
    ASSERT_EQ(run.frameMs.size(), 2u);
    EXPECT_LT(run.frameMs[0], 5000u) << "the first frame";
    EXPECT_LT(run.frameMs[1], 1000u) << "the next frame";
    EXPECT_GT(run.peakBytes, 0u) << "the program's memory could not be read";
    EXPECT_LT(run.peakBytes, kPeakLimit) << run.peakBytes / 1048576 << " MB at the peak";
  }
}

// Pictures: larger than a page, turned, 16 bits a sample, with text chunks that inflate to a
// gigabyte or number in tens of thousands, TIFF directory chains that loop or run for thousands of
// pages, JPEGs of thousands of scans, a GIF whose hundred later frames declare 8000 x 8000 pixels
// each. Each opens (scaled down when larger than a page) or is
// refused, within the memory its row allows, and the window draws on.
TEST(HostileFilesRun, EachPictureOpensOrIsRefusedWithinItsMemory) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"hostile-pictures");
  std::string manyTexts;
  for (int i = 0; i < 80000; ++i) manyTexts += PngChunk("tEXt", "Comment\0" + std::to_string(i));
  struct Picture {
    const wchar_t* name;
    std::string bytes;
    bool opens;
    uint64_t peakMb;  // the whole program's peak
  } pictures[] = {
      {L"large.png", MakeSolidPng(12000, 11000, 2, 8, 0x3070B0FF), true, 1024},
      {L"deep.png", MakeSolidPng(10950, 10950, 6, 16, 0x3070B0FF), true, 1536},
      {L"turned.jpg", AddExifOrientation(MakeSolidJpeg(10900, 10900, false), 6), true, 1024},
      {L"ztxt.png", MakeSolidPng(400, 300, 2, 8, 0x3070B0FF, PngTextBomb(1ull << 30, false)), true, 700},
      {L"itxt.png", MakeSolidPng(400, 300, 2, 8, 0x3070B0FF, PngTextBomb(1ull << 30, true)), true, 700},
      {L"texts.png", MakeSolidPng(400, 300, 2, 8, 0x3070B0FF, manyTexts), true, 700},
      {L"loop.tif", MakeTiffChain(1, true), false, 700},
      {L"frames.tif", MakeTiffChain(10000, false), true, 700},
      {L"scans.jpg", WithRepeatedScans(MakeSolidJpeg(64, 8, true), 20000), false, 700},
      {L"frames.gif", MakeGifFrames(16, 100, 8000), true, 700},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(p.name, p.name + wcslen(p.name)));
    EXPECT_LT(p.bytes.size(), 3000000u) << "a small fixture";
    const RunOutcome run = WriteAndOpen(folder, p.name, p.bytes);
    ASSERT_TRUE(run.drawn) << "the window stopped drawing";
    EXPECT_EQ(run.opened, p.opens);
    ASSERT_EQ(run.frameMs.size(), 2u);
    EXPECT_LT(run.frameMs[1], 1000u) << "the next frame";
    EXPECT_GT(run.peakBytes, 0u) << "the program's memory could not be read";
    EXPECT_LT(run.peakBytes, p.peakMb << 20) << run.peakBytes / 1048576 << " MB at the peak";
  }
}

// Pixels of the shot in the colours of MakeLargeProgressiveJpeg's pattern (blue near 150, red and
// green apart from it and from each other enough not to be a grey of the window or the page), or,
// with `solid`, near that one colour (0xRRGGBB).
size_t PicturePixelsIn(const std::wstring& shot, uint32_t solid = 0) {
  Png png;
  if (!ReadPng(shot, &png)) return 0;
  size_t n = 0;
  for (size_t at = 0; at + 3 < png.bgra.size(); at += 4) {
    const int b = png.bgra[at], g = png.bgra[at + 1], r = png.bgra[at + 2];
    if (solid) {
      n += std::abs(r - static_cast<int>(solid >> 16)) < 8 && std::abs(g - static_cast<int>(solid >> 8 & 0xFF)) < 8 &&
           std::abs(b - static_cast<int>(solid & 0xFF)) < 8;
      continue;
    }
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    n += b > 130 && b < 170 && r > 40 && r < 200 && g > 40 && g < 200 && high - low > 12;
  }
  return n;
}

// The memory budget of the whole program.
constexpr uint64_t kMemoryBudget = 1536ull << 20;

// Large files that users meet, each just within what the memory budget of the whole program
// allows, and beside each the hostile edge just past it: a progressive photo of 100 megapixels
// (its colour at half or at full size) and of 192 placed in a PDF is drawn (its picture shows on
// the page), one past the bound leaves the page without it; a TIFF of hundreds or thousands of
// pages opens its first, while one whose directories loop is refused; a 320-megapixel scan opens
// scaled down and shows, while one past the bound is refused as too large.
TEST(HostileFilesRun, LargeFilesUsersMeetOpenWithinTheBudget) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"large-honest");
  enum class Shows { Anything, Photo, NoPhoto, Scan };
  struct File {
    const wchar_t* name;
    std::function<std::string()> make;
    bool opens;
    Shows shows;
  } files[] = {
      {L"photo-100mp.pdf",
       [] { return MakeJpegPagePdf(MakeLargeProgressiveJpeg(11648, 8736, false), 11648, 8736, 3); }, true,
       Shows::Photo},
      {L"photo-100mp-full-colour.pdf",
       [] { return MakeJpegPagePdf(MakeLargeProgressiveJpeg(11648, 8736, false, true), 11648, 8736, 3); }, true,
       Shows::Photo},
      {L"photo-192mp.pdf",
       [] { return MakeJpegPagePdf(MakeLargeProgressiveJpeg(16000, 12000, false), 16000, 12000, 3); }, true,
       Shows::Photo},
      {L"photo-past.pdf",
       [] {
         const uint32_t w = kPastJpegWidth, h = kPastJpegWidth * 3 / 4;
         return MakeJpegPagePdf(WithDeclaredSize(MakeProgressiveJpeg(64, 48, 3), w, h), w, h, 3);
       },
       true, Shows::NoPhoto},
      {L"book-520.tif", [] { return MakeTiffChain(520, false); }, true, Shows::Anything},
      {L"archive-200k.tif", [] { return MakeTiffChain(200000, false); }, true, Shows::Anything},
      {L"loop-520.tif", [] { return MakeTiffChain(520, true); }, false, Shows::Anything},
      {L"scan-320mp.png", [] { return MakeSolidPng(20000, 16000, 2, 8, 0x3070B0FF); }, true, Shows::Scan},
      {L"scan-past.png", [] { return MakeSolidPng(kPastPngSide, kPastPngSide, 2, 8, 0x3070B0FF); }, false,
       Shows::Anything},
  };
  for (const File& f : files) {
    const std::string name(f.name, f.name + wcslen(f.name));
    SCOPED_TRACE(testing::Message() << "file " << name);
    const RunOutcome run = WriteAndOpen(folder, f.name, f.make());
    std::printf("%s: %llu MB at the peak\n", name.c_str(), static_cast<unsigned long long>(run.peakBytes >> 20));
    ASSERT_TRUE(run.drawn) << "the window stopped drawing";
    EXPECT_EQ(run.opened, f.opens);
    const std::wstring shot = folder + L"\\" + std::wstring(f.name).substr(0, wcslen(f.name) - 4) + L"-b.png";
    if (f.shows == Shows::Photo) {
      EXPECT_GT(PicturePixelsIn(shot), 20000u) << "the photo is missing from the page";
    } else if (f.shows == Shows::NoPhoto) {
      EXPECT_LT(PicturePixelsIn(shot), 100u) << "the photo past the bound was drawn";
    } else if (f.shows == Shows::Scan) {
      EXPECT_GT(PicturePixelsIn(shot, 0x3070B0), 20000u) << "the scan is not shown";
    }
    EXPECT_GT(run.peakBytes, 0u) << "the program's memory could not be read";
    EXPECT_LT(run.peakBytes, kMemoryBudget) << run.peakBytes / 1048576 << " MB at the peak";
  }
}

// Pages that list far more annotations, links or form fields than any real page, and streams that
// inflate far beyond any page: each opens, draws its frames in time, takes bounded memory, and the
// program ends at once after the close.
TEST(HostileFilesRun, PagesOfManyAnnotationsOpenAndTheProgramEnds) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"hostile-many");
  constexpr uint64_t kGigabyte = 1ull << 30;
  struct File {
    const wchar_t* name;
    std::string bytes;
  } files[] = {
      {L"fields-100k.pdf", MakeManyAnnotsPdf(ManyAnnots::TextFields, 100000)},
      {L"fields-60k.pdf", MakeManyAnnotsPdf(ManyAnnots::TextFields, 60000)},
      {L"squares-100k.pdf", MakeManyAnnotsPdf(ManyAnnots::Squares, 100000)},
      {L"one-square-100k.pdf", MakeManyAnnotsPdf(ManyAnnots::OneSquare, 100000)},
      {L"links-100k.pdf", MakeManyAnnotsPdf(ManyAnnots::Links, 100000)},
      // Streams of a few kilobytes that inflate to a gigabyte.
      {L"content-1g.pdf", MakeInflatingPdf(InflatingStream::PageContent, kGigabyte, true)},
      {L"metadata-1g.pdf", MakeInflatingPdf(InflatingStream::Metadata, kGigabyte, true)},
      {L"content-1g-false-length.pdf",
       WithFalseStreamLength(MakeInflatingPdf(InflatingStream::PageContent, kGigabyte, false))},
  };
  for (const File& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    EXPECT_LT(f.bytes.size(), 4000000u) << "a small fixture";
    const std::wstring path = folder + L"\\" + f.name;
    ASSERT_TRUE(WriteTestFile(path, f.bytes));
    const std::wstring stem = std::wstring(f.name).substr(0, wcslen(f.name) - 4);
    const RunOutcome run = OpenAndDraw(folder, stem, path, std::string(stem.begin(), stem.end()));
    ASSERT_TRUE(run.drawn) << "the window stopped drawing";
    EXPECT_TRUE(run.opened);
    EXPECT_TRUE(run.ended) << "the program ran on after its window closed";
    ASSERT_EQ(run.frameMs.size(), 2u);
    EXPECT_LT(run.frameMs[1], 1000u) << "the next frame";
    EXPECT_LT(run.peakBytes, kPeakLimit) << run.peakBytes / 1048576 << " MB at the peak";
  }
}

// Honest files past the bounds the program once had, opened in the English window: a filled form
// of 12,000 fields draws its values and says in English that it is shown only, a drawing of 6,000
// squares draws them without a note, a page of 100,000 squares is drawn without them with a note
// in English, and pages of questions after 70 inline JPEG or LZW pictures draw in full without a
// note. The notes are read as the window shows its toasts; the pages from its shot.
TEST(HostileFilesRun, HonestFilesPastTheOldBoundsDrawInTheEnglishWindow) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"honest-large");
  struct File {
    const wchar_t* name;
    std::string bytes;
    unsigned color;        // 0xRRGGBB of what the page draws: the fields' fill, the squares' borders
    size_t pixels;         // at least this many pixels of it in the shot (0: none at all)
    const wchar_t* note;   // English the window draws after the open (empty: no note of this file)
  } files[] = {
      {L"tax-12000.pdf", MakeFilledFormPdf(40, 300), 0x99CCFF, 40000,
       L"has too many form fields to fill in here; the form is shown only."},
      {L"drawing-6000.pdf", MakeManyAnnotsPdf(ManyAnnots::Squares, 6000), 0xFF0000, 5000, L""},
      {L"squares-100k.pdf", MakeManyAnnotsPdf(ManyAnnots::Squares, 100000), 0xFF0000, 0,
       L"has pages with too many annotations to draw here; they are shown without them."},
      // Questions "Do you ...?" beside a 5 MB figure, after 70 inline pictures whose data's end
      // only their decoder knows; the page's orange square comes last.
      {L"questions-after-jpegs.pdf", MakeHonestDrawingPdf(HonestDrawing::AfterJpegs), 0xFF8000, 3000, L""},
      {L"questions-after-lzw.pdf", MakeHonestDrawingPdf(HonestDrawing::AfterLzw), 0xFF8000, 3000, L""},
  };
  for (const File& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    const std::wstring path = folder + L"\\" + f.name;
    ASSERT_TRUE(WriteTestFile(path, f.bytes));
    const std::wstring stem = std::wstring(f.name).substr(0, wcslen(f.name) - 4);
    const std::wstring texts = folder + L"\\" + stem + L"-texts.txt", shot = folder + L"\\" + stem + L"-shot.png";
    // The note of the open shows once it has ended, the note of a page once its information has
    // come; the last one stays the toast's text after it has faded.
    const std::wstring script = L"size:1000,760;idle;toastdump:" + texts + L";settled;toastdump:" + texts +
                                L";shot:" + shot + L";wait:600000;quit";
    ProgramRun run;
    ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {path}), {{L"TESSARO_LANG", L"en"}}));
    ASSERT_TRUE(WaitForFile(shot, 120000)) << "the window did not draw the page";
    EndProgram(run);
    std::string drawn;
    ASSERT_TRUE(ReadTestFile(texts, drawn));
    const std::string note = ToUtf8(std::wstring(f.note));
    if (!note.empty()) {
      EXPECT_NE(drawn.find(note), std::string::npos) << drawn;
    }
    EXPECT_EQ(drawn.find("too large"), std::string::npos) << drawn;
    Png picture;
    ASSERT_TRUE(ReadPng(shot, &picture));
    size_t count = 0;
    const int want[3] = {static_cast<int>(f.color & 0xFF), static_cast<int>((f.color >> 8) & 0xFF),
                         static_cast<int>(f.color >> 16)};
    for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4)
      count += std::abs(picture.bgra[i] - want[0]) <= 40 && std::abs(picture.bgra[i + 1] - want[1]) <= 40 &&
               std::abs(picture.bgra[i + 2] - want[2]) <= 40;
    if (f.pixels) {
      EXPECT_GT(count, f.pixels) << "the page did not draw it";
    } else {
      EXPECT_EQ(count, 0u) << "the page drew what it should have left out";
    }
  }
}

// Pages whose forms, pattern or Type 3 glyphs draw themselves or fan out without bound (PDFium
// alone takes gigabytes or never ends): the window draws the rest of the page (the blue square),
// says a part was left out, stays within its memory, saves, and ends at once when closed.
TEST(HostileFilesRun, PagesThatDrawThemselvesShowTheRestAndTheProgramEnds) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"hostile-expanding");
  const struct {
    const wchar_t* name;
    std::string bytes;
    bool hostileLast = false;  // the page that draws itself is the second: the first (green) shows at once
  } files[] = {
      {L"self-form.pdf", MakeExpandingPdf(Expanding::SelfForm)},
      {L"mutual-forms.pdf", MakeExpandingPdf(Expanding::MutualForms)},
      {L"chain-2-30.pdf", MakeExpandingPdf(Expanding::FormChain, 30, 2)},
      {L"self-pattern.pdf", MakeExpandingPdf(Expanding::SelfPattern)},
      {L"type3-8-12.pdf", MakeExpandingPdf(Expanding::Type3Chain, 12, 8)},
      {L"self-form-second.pdf", WithFirstPageLast(MakeExpandingPdf(Expanding::SelfForm)), true},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(testing::Message() << "file " << std::string(f.name, f.name + wcslen(f.name)));
    const std::wstring path = folder + L"\\" + f.name;
    ASSERT_TRUE(WriteTestFile(path, f.bytes));
    const DrawSaveRun run = RunDrawAndSave(folder, std::wstring(f.name).substr(0, wcslen(f.name) - 4), path, 120000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.drawn) << "the window did not draw the page";
    EXPECT_TRUE(run.savedAndDrawn) << "the window did not draw on after the save";
    EXPECT_EQ(run.code, 0) << "ended " << run.closeMs << " ms after the close";
    EXPECT_GT(run.peak, 0u);
    EXPECT_LT(run.peak, kPeakLimit) << run.peak / 1048576 << " MB at the peak";
    std::string toasts;
    ASSERT_TRUE(ReadTestFile(run.texts, toasts));
    EXPECT_NE(toasts.find("too large to draw here; it was left out"), std::string::npos) << toasts;
    EXPECT_NE(GetFileAttributesW(run.saved.c_str()), INVALID_FILE_ATTRIBUTES) << "the save wrote nothing";
    Png picture;
    ASSERT_TRUE(ReadPng(run.shot, &picture));
    // The square of the first page: blue beside the form left out, or the plain page's green.
    const size_t strong = f.hostileLast ? 1 : 0;
    size_t square = 0;
    for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4)
      square += picture.bgra[i + strong] > 200 && picture.bgra[i + 1 - strong] < 60 && picture.bgra[i + 2] < 60;
    EXPECT_GT(square, 2000u) << "the rest of the page was not drawn";
  }
}

// Opens the file in the program, whose script dumps the marks, saves to `saved` and quits once the
// save and the reopening of its output have ended. False when the program could not be started.
bool DumpMarksAndSave(const std::wstring& path, const std::wstring& dump, const std::wstring& saved) {
  const std::wstring script = L"size:1000,760;idle;adump:" + dump + L";save:" + saved + L";idle;quit";
  PROCESS_INFORMATION pi{};
  if (!StartProgram(L"--script \"" + script + L"\" \"" + path + L"\"", &pi)) return false;
  HWND window = FindMainWindow(pi.dwProcessId, 30000);
  const bool ended = window && WaitForSingleObject(pi.hProcess, 180000) == WAIT_OBJECT_0;
  if (!ended) {
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  }
  CloseHandle(pi.hProcess);
  return true;
}

// The /Subtype of each entry of the first page's /Annots of a saved file; nothing when the file
// cannot be read or the page has no /Annots array.
std::optional<std::vector<std::string>> FirstPageAnnotSubtypes(const std::wstring& saved) {
  std::string bytes;
  if (!ReadTestFile(saved, bytes)) return std::nullopt;
  QPDF pdf;
  pdf.processMemoryFile("saved", bytes.data(), bytes.size());
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return std::nullopt;
  std::vector<std::string> subtypes;
  for (QPDFObjectHandle a : annots.aitems())
    subtypes.push_back(a.getKey("/Subtype").isName() ? a.getKey("/Subtype").getName() : "");
  return subtypes;
}

// A stored stamp whose picture is not an image stays a plain annotation: a save succeeds and keeps
// it, with the mark beside it read back and written again.
TEST(HostileFilesRun, AStampWhosePictureIsNoImageNeverBlocksASave) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"hostile-save");
  const std::wstring path = folder + L"\\stamp.pdf", saved = folder + L"\\saved.pdf", dump = folder + L"\\marks.txt";
  ASSERT_TRUE(WriteTestFile(path, MakeStoredMarkPdf({{Record(MarkupKind::ImageStamp, L"", 0, "abc"), "/Stamp"},
                                                     {Record(MarkupKind::Note, L"note")}})));
  ASSERT_TRUE(DumpMarksAndSave(path, dump, saved));
  const bool written = GetFileAttributesW(saved.c_str()) != INVALID_FILE_ATTRIBUTES;
  ASSERT_TRUE(written) << "the save did not write the file";
  std::string marks;
  ASSERT_TRUE(ReadTestFile(dump, marks));
  EXPECT_EQ(CountLinesOf(marks), 1u) << marks;  // the note; the stamp stayed an annotation
  const std::string host = HostPathOf(saved);
  if (!host.empty()) {
    std::string output;
    int code = -1;
    ASSERT_TRUE(RunHostCommand("qpdf --check '" + host + "'", output, code));
    EXPECT_EQ(code, 0) << output;
  }
  const std::optional<std::vector<std::string>> subtypes = FirstPageAnnotSubtypes(saved);
  ASSERT_TRUE(subtypes);
  int stamps = 0, notes = 0;
  for (const std::string& subtype : *subtypes) {
    stamps += subtype == "/Stamp";
    notes += subtype == "/Text";
  }
  EXPECT_EQ(stamps, 1) << "the plain stamp annotation was not kept";
  EXPECT_EQ(notes, 1);
}

}  // namespace

namespace {

// Closing the window while the worker renders a page that takes many seconds (a large picture
// drawn over and over): the render ends early and the program ends on its own, not by the net that
// ends it, with exit code 3, when the worker is still busy after a wait.
TEST(HostileFilesRun, ClosingDuringALongRenderEndsTheProgramAtOnce) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"hostile-closing");
  const std::wstring path = folder + L"\\slow-page.pdf", pages = folder + L"\\pages.txt";
  ASSERT_TRUE(WriteTestFile(path, MakeLargeImagePdf(4000, 4000, 400)));
  // Once the open has ended, the first frame asks for the page, which the worker then renders; the
  // pages are dumped once the worker is at it, and the window is closed then.
  const std::wstring script = L"size:1000,760;idle;working;dump:" + pages + L";wait:600000;quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + path + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId, 30000);
  const bool opened = window && WaitForFile(pages, 120000);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  const ULONGLONG closedAt = GetTickCount64();
  const bool ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
  const ULONGLONG tookMs = GetTickCount64() - closedAt;
  DWORD code = 99;
  if (!ended) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(opened) << "the file did not open";
  EXPECT_TRUE(ended) << "the program ran on after its window closed";
  EXPECT_EQ(code, 0u) << "ended " << tookMs << " ms after the close";
}

// The same page saved: the mark listed 10,000 times is written once, beside the other one.
TEST(HostileFilesRun, AMarkListedManyTimesIsSavedOnce) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring folder = MakeTestFolder(L"hostile-listed");
  const std::wstring path = folder + L"\\listed.pdf", saved = folder + L"\\saved.pdf", dump = folder + L"\\marks.txt";
  ASSERT_TRUE(WriteTestFile(path, ListedManyTimesPdf()));
  ASSERT_TRUE(DumpMarksAndSave(path, dump, saved));
  std::string marks;
  ASSERT_TRUE(ReadTestFile(dump, marks));
  EXPECT_EQ(CountLinesOf(marks), 2u) << marks.substr(0, 400);
  ASSERT_NE(GetFileAttributesW(saved.c_str()), INVALID_FILE_ATTRIBUTES) << "the save did not write the file";
  const std::string host = HostPathOf(saved);
  ASSERT_FALSE(host.empty());
  std::string json;
  int code = -1;
  ASSERT_TRUE(RunHostCommand("qpdf --json --json-key=qpdf '" + host + "'", json, code));
  ASSERT_EQ(code, 0) << json.substr(0, 400);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = json.find(text); at != std::string::npos; at = json.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\"/Subtype\": \"/Square\""), 1u) << "square annotations written";
  EXPECT_EQ(count("\"/Subtype\": \"/Text\""), 1u) << "note annotations written";
  std::optional<std::vector<std::string>> subtypes = FirstPageAnnotSubtypes(saved);
  ASSERT_TRUE(subtypes);
  std::sort(subtypes->begin(), subtypes->end());
  EXPECT_EQ(*subtypes, (std::vector<std::string>{"/Square", "/Text"}));  // each listed once
}

}  // namespace
