// Markup, a watermark and page numbers saved into real files: one mark of each kind on pages of
// each rotation, checked with qpdf and poppler on the host (structure, and each mark's colour at
// its place in a render), read back by the worker as the program reopens files, and saved again;
// and the saves that must fail because a picture is missing, keeping the old file.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <sstream>

#include "../engine/WorkerHarness.h"
#include "SaveTestSupport.h"
#include "engine/MarkupRecord.h"
#include "engine/OnWorker.h"
#include "engine/PdfiumApi.h"
#include "engine/WorkerDoc.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/DamagedPdfs.h"
#include "support/HostTools.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

using MarkupSave = WorkerTest;

Rgb ToRgb(const float c[4]) {
  return {static_cast<int>(std::lround(c[0] * 255)), static_cast<int>(std::lround(c[1] * 255)),
          static_cast<int>(std::lround(c[2] * 255))};
}

MarkupObject Mark(MarkupKind kind, int32_t pageId, FloatRect rect, Rgb color, float stroke = 0.01f) {
  MarkupObject m;
  m.kind = kind;
  m.pageId = pageId;
  m.rects = {rect};
  m.color[0] = color.r / 255.0f;
  m.color[1] = color.g / 255.0f;
  m.color[2] = color.b / 255.0f;
  m.color[3] = 1;
  m.strokeWidth = stroke;
  return m;
}

// One mark of each kind on the page, apart from each other; the stamp is turned by `turns`.
std::vector<MarkupObject> MarksOfPage(int32_t pageId, int turns, const std::wstring& stamp) {
  std::vector<MarkupObject> marks;
  MarkupObject highlight = Mark(MarkupKind::Highlight, pageId, {0.05f, 0.05f, 0.45f, 0.09f}, {128, 255, 128});
  highlight.rects.push_back({0.05f, 0.11f, 0.30f, 0.15f});
  marks.push_back(highlight);
  MarkupObject text = Mark(MarkupKind::FreeText, pageId, {0.55f, 0.04f, 0.95f, 0.16f}, {0, 150, 0});
  text.text = L"Ab 字";
  text.textSize = 0.05f;
  text.filled = (turns & 1) != 0;
  marks.push_back(text);
  MarkupObject image = Mark(MarkupKind::ImageStamp, pageId, {0.05f, 0.22f, 0.45f, 0.42f}, {0, 0, 0});
  image.imagePath = stamp;
  image.rotation = turns;
  marks.push_back(image);
  MarkupObject ink = Mark(MarkupKind::Ink, pageId, {0.55f, 0.25f, 0.95f, 0.40f}, {204, 0, 204});
  ink.points = {{0.55f, 0.25f}, {0.75f, 0.40f}, {0.95f, 0.25f}};
  marks.push_back(ink);
  MarkupObject arrow = Mark(MarkupKind::Arrow, pageId, {0.05f, 0.50f, 0.45f, 0.60f}, {0, 77, 230}, 0.008f);
  arrow.points = {{0.05f, 0.55f}, {0.45f, 0.55f}};
  marks.push_back(arrow);
  marks.push_back(Mark(MarkupKind::Rectangle, pageId, {0.55f, 0.50f, 0.95f, 0.65f}, {255, 128, 0}));
  marks.push_back(Mark(MarkupKind::Ellipse, pageId, {0.05f, 0.72f, 0.45f, 0.95f}, {128, 64, 0}));
  MarkupObject note = Mark(MarkupKind::Note, pageId, {0.60f, 0.78f, 0.70f, 0.88f}, {10, 20, 30});
  note.text = std::wstring(L"便签 one") + L'\x1f' + L"two" + L'\x1b' + L"three";
  marks.push_back(note);
  return marks;
}

// Per page, one line per annotation: subtype, the count of /QuadPoints numbers, whether /Rect has
// four numbers, whether /AP /N is a stream, whether it carries the record.
const char kAnnotationSummary[] =
    "import json, sys\n"
    "d = json.load(sys.stdin)\n"
    "objs = {}\n"
    "for part in d['qpdf']:\n"
    "    for k, v in part.items():\n"
    "        if k.startswith('obj:'): objs[k[4:]] = v\n"
    "def val(ref):\n"
    "    o = objs.get(ref, {}) if isinstance(ref, str) and ref.endswith(' R') else {'value': ref}\n"
    "    return o.get('value', o.get('stream', {}).get('dict'))\n"
    "for n, page in enumerate(d['pages']):\n"
    "    annots = val(page['object']).get('/Annots', [])\n"
    "    for ref in (val(annots) if isinstance(annots, str) else annots):\n"
    "        a = val(ref)\n"
    "        ap = a.get('/AP', {})\n"
    "        ap = val(ap) if isinstance(ap, str) else ap\n"
    "        n_ref = ap.get('/N', '')\n"
    "        stream = isinstance(n_ref, str) and 'stream' in objs.get(n_ref, {})\n"
    "        print(n, a.get('/Subtype'), len(a.get('/QuadPoints', [])), len(a.get('/Rect', [])), stream,\n"
    "              '/TessaroData' in a)\n";

TEST_F(MarkupSave, EveryKindOnPagesOfEveryRotation) {
  TestPdfOptions options;
  for (int r = 0; r < 4; ++r) {
    TestPage page;
    page.fill = "1 1 1";
    page.rotate = 90 * r;
    options.pages.push_back(page);
  }
  std::wstring fixture = WriteFixture(folder_, L"turned.pdf", MakeTestPdf(options));
  std::wstring stamp = WriteFixture(folder_, L"stamp.png", EncodeTestImage(GUID_ContainerFormatPng, 40, 20));
  std::string stampBytes;
  ASSERT_TRUE(ReadTestFile(stamp, stampBytes));
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 1u);
  const int32_t id = opened->sources[0].id;

  std::vector<PageItem> pages;
  std::vector<MarkupObject> marks;
  for (int p = 0; p < 4; ++p) {
    pages.push_back(MakePage(p + 1, id, p));
    for (MarkupObject& m : MarksOfPage(p + 1, p, stamp)) marks.push_back(m);
  }
  Job job = MakeSaveJob(folder_ + L"\\marked.pdf", pages, opened->sources);
  job.marks = marks;
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);

  if (UnderWine(job.output)) {
    std::wstring script = folder_ + L"\\annotations.py";
    ASSERT_TRUE(WriteTestFile(script, kAnnotationSummary));
    HostCommand("qpdf --check '" + HostPathOf(job.output) + "'");
    std::string summary = HostCommand("qpdf --json=2 --json-key=pages --json-key=qpdf '" + HostPathOf(job.output) +
                                      "' | python3 '" + HostPathOf(script) + "'");
    std::string expected;
    const char* subtypes[] = {"/Highlight", "/FreeText", "/Stamp", "/Ink", "/Line", "/Square", "/Circle", "/Text"};
    for (int p = 0; p < 4; ++p)
      for (const char* s : subtypes)
        expected += std::to_string(p) + " " + s + " " + (s == subtypes[0] ? "16" : "0") + " 4 True True\n";
    EXPECT_EQ(summary, expected);

    // Each mark's colour where it was placed, on pages displayed in each rotation.
    std::vector<Render> renders = RenderPages(job.output, folder_, "marked");
    ASSERT_EQ(renders.size(), 4u);
    for (int p = 0; p < 4; ++p) {
      SCOPED_TRACE(testing::Message() << "page " << p + 1);
      const Render& page = renders[p];
      EXPECT_EQ(page.width > page.height, (p & 1) == 1);
      for (const MarkupObject& m : MarksOfPage(p + 1, p, stamp)) {
        SCOPED_TRACE(static_cast<int>(m.kind));
        Rgb color = m.kind == MarkupKind::Note ? Rgb{255, 219, 64} : ToRgb(m.color);
        if (m.kind == MarkupKind::ImageStamp) {
          // Red comes first along the picture's width, which the mark turned clockwise by p.
          const FloatRect& r = m.rects[0];
          float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
          FloatRect redHalf[4] = {{r.x0, r.y0, mx, r.y1}, {r.x0, r.y0, r.x1, my}, {mx, r.y0, r.x1, r.y1},
                                  {r.x0, my, r.x1, r.y1}};
          FloatRect blueHalf[4] = {redHalf[2], redHalf[3], redHalf[0], redHalf[1]};
          EXPECT_GT(page.Count(redHalf[p], {255, 0, 0}, 20), 20);
          EXPECT_GT(page.Count(blueHalf[p], {0, 0, 255}, 20), 20);
          EXPECT_EQ(page.Count(blueHalf[p], {255, 0, 0}, 20, -3), 0);
          continue;
        }
        FloatRect place = m.rects[0];
        if (m.kind == MarkupKind::Note) {
          // Readers keep a sticky note upright on a turned page, pinned at the corner that is its
          // top-left in user space, so it may show up to its own size away.
          float w = place.x1 - place.x0, h = place.y1 - place.y0;
          place = {place.x0 - w, place.y0 - h, place.x1 + w, place.y1 + h};
        }
        EXPECT_GT(page.Count(place, color), 3);
        // And not elsewhere: the same colour a page width away is absent.
        FloatRect away = m.rects[0];
        float shift = away.x0 < 0.5f ? 0.5f : -0.5f;
        away.x0 += shift;
        away.x1 += shift;
        if (m.kind != MarkupKind::Note) {
          EXPECT_EQ(page.Count(away, color, 12), 0);
        }
      }
    }
  }

  // Reopened as the program opens files: every mark comes back the same.
  auto reopened = OpenPaths({job.output});
  ASSERT_TRUE(reopened);
  ASSERT_EQ(reopened->marks.size(), 1u);
  const std::vector<StoredMarkup>& back = reopened->marks[0];
  std::string kinds;
  for (const StoredMarkup& s : back) kinds += std::to_string(s.pageIndex) + ":" + std::to_string(static_cast<int>(s.markup.kind)) + " ";
  ASSERT_EQ(back.size(), marks.size()) << kinds;
  for (size_t i = 0; i < marks.size(); ++i) {
    const MarkupObject& a = marks[i];
    const MarkupObject& b = back[i].markup;
    SCOPED_TRACE(testing::Message() << "mark " << i);
    EXPECT_EQ(back[i].pageIndex, static_cast<int32_t>(i / 8));
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.rotation, a.rotation);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.filled, a.filled);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(b.color[c], a.color[c], 1e-4);
    EXPECT_NEAR(b.strokeWidth, a.strokeWidth, 2e-6);
    EXPECT_NEAR(b.textSize, a.textSize, 2e-6);
    ASSERT_EQ(b.rects.size(), a.rects.size());
    for (size_t r = 0; r < a.rects.size(); ++r) {
      EXPECT_NEAR(b.rects[r].x0, a.rects[r].x0, 3e-4);
      EXPECT_NEAR(b.rects[r].y0, a.rects[r].y0, 3e-4);
      EXPECT_NEAR(b.rects[r].x1, a.rects[r].x1, 3e-4);
      EXPECT_NEAR(b.rects[r].y1, a.rects[r].y1, 3e-4);
    }
    ASSERT_EQ(b.points.size(), a.points.size());
    for (size_t q = 0; q < a.points.size(); ++q) {
      EXPECT_NEAR(b.points[q].first, a.points[q].first, 3e-4);
      EXPECT_NEAR(b.points[q].second, a.points[q].second, 3e-4);
    }
    if (a.kind == MarkupKind::ImageStamp) {
      std::string bytes;
      ASSERT_TRUE(ReadTestFile(b.imagePath, bytes)) << ToUtf8(b.imagePath);
      EXPECT_EQ(bytes, stampBytes);
    }
  }
  // The worker's copy no longer holds the annotations it turned into marks.
  const int32_t reopenedId = reopened->sources[0].id;
  int left = OnWorker<int>([&]() {
    int count = 0;
    for (int p = 0; p < 4; ++p) {
      FPDF_PAGE page = gPdf.FPDF_LoadPage(gOpenDocs[reopenedId].document, p);
      if (!page) return -1;
      count += gPdf.FPDFPage_GetAnnotCount(page);
      gPdf.FPDF_ClosePage(page);
    }
    return count;
  });
  EXPECT_EQ(left, 0);

  // Saved again with the marks as they came back: the old annotations go, the marks are written
  // once.
  std::vector<PageItem> again;
  std::vector<MarkupObject> againMarks;
  for (int p = 0; p < 4; ++p) again.push_back(MakePage(p + 1, reopenedId, p));
  for (const StoredMarkup& s : back) {
    againMarks.push_back(s.markup);
    againMarks.back().pageId = s.pageIndex + 1;
  }
  Job second = MakeSaveJob(folder_ + L"\\marked-again.pdf", again, reopened->sources);
  second.marks = againMarks;
  WritePdf(second);
  ASSERT_TRUE(second.ok) << ToUtf8(second.error);
  auto saved = OpenSaved(second.output);
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*saved).getAllPages()) {
    int own = 0;
    for (QPDFObjectHandle a : page.getObjectHandle().getKey("/Annots").aitems())
      if (a.hasKey("/TessaroData")) ++own;
    EXPECT_EQ(own, 8);
  }
}

TEST_F(MarkupSave, WatermarkAndPageNumbersShowButAreNoText) {
  // Pages turned by the user 0, 1, 2 and 3 times; the third also by its own /Rotate.
  TestPdfOptions options;
  for (int r = 0; r < 4; ++r) {
    TestPage page;
    page.fill = "1 1 1";
    page.text = "Plain heading";
    page.rotate = r == 2 ? 90 : 0;
    options.pages.push_back(page);
  }
  std::wstring fixture = WriteFixture(folder_, L"plain.pdf", MakeTestPdf(options));
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  const int32_t id = opened->sources[0].id;
  std::vector<PageItem> pages;
  for (int p = 0; p < 4; ++p) pages.push_back(MakePage(p + 1, id, p, p));

  Job job = MakeSaveJob(folder_ + L"\\numbered.pdf", pages, opened->sources);
  job.settings.watermarkText = L"WMARK 水印";
  job.settings.pageNumbers = true;
  job.pageNumbers = {5, 6, 7, 8};
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);

  // Page numbers alone: the page's content wrapped in q ... Q and one image.
  Job plain = MakeSaveJob(folder_ + L"\\numbers-only.pdf", {MakePage(1, id, 0)}, opened->sources);
  plain.settings.pageNumbers = true;
  WritePdf(plain);
  ASSERT_TRUE(plain.ok) << ToUtf8(plain.error);
  {
    auto saved = OpenSaved(plain.output);
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(*saved).getAllPages().front();
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    ASSERT_EQ(contents.getArrayNItems(), 3);
    EXPECT_EQ(contents.getArrayItem(0).getStreamData(qpdf_dl_all)->getSize(), 2u);
    auto data = contents.getArrayItem(2).getStreamData(qpdf_dl_all);
    std::string last(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_EQ(last.rfind("Q\nq ", 0), 0u) << last;
    EXPECT_EQ(page.getAttribute("/Resources", false).getKey("/XObject").getKeys(), std::set<std::string>{"/TsIm1"});
  }

  if (!UnderWine(job.output)) GTEST_SKIP() << "not running under Wine";
  std::string text = HostCommand("pdftotext '" + HostPathOf(job.output) + "' -");
  EXPECT_NE(text.find("Plain heading"), std::string::npos) << text;
  EXPECT_EQ(text.find("WMARK"), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("5678"), std::string::npos) << text;

  std::vector<Render> renders = RenderPages(job.output, folder_, "numbered", 144);
  std::vector<Render> without = RenderPages(fixture, folder_, "unnumbered", 144);
  ASSERT_EQ(renders.size(), 4u);
  ASSERT_EQ(without.size(), 4u);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(testing::Message() << "page " << p + 1);
    const Render& page = renders[p];
    // The number sits at the bottom centre of the page as finally displayed: upright for every
    // turn the user gave the page.
    const double gw = page.width / 2.0, gh = page.height / 2.0;  // points at 144 dpi
    FloatRect box{static_cast<float>(0.5 - 40 / gw), static_cast<float>(1 - 36 / gh), static_cast<float>(0.5 + 40 / gw),
                  static_cast<float>(1 - 14 / gh)};
    EXPECT_GT(page.Count(box, {51, 51, 51}, 40), 10);
    FloatRect top{box.x0, 1 - box.y1, box.x1, 1 - box.y0};
    EXPECT_EQ(page.Count(top, {51, 51, 51}, 40), 0);
    // The watermark's grey lies over the middle of the page, which was white.
    FloatRect middle{0.2f, 0.3f, 0.8f, 0.7f};
    EXPECT_GT(page.Count(middle, {216, 216, 216}, 14), 100);
    EXPECT_EQ(without[p].Count(middle, {216, 216, 216}, 14), 0);
  }
}

std::wstring RoamingFolder() {
  PWSTR known = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)) && known) folder = known;
  CoTaskMemFree(known);
  return folder;
}

// A stamp whose picture cannot be read fails the save, naming the page, and the old file stays;
// a signature deleted after it was placed is still found in the "removed" folder.
TEST_F(MarkupSave, StampPicturesAreNeverLeftOut) {
  std::wstring fixture = WriteFixture(folder_, L"two.pdf", MakeSimplePdf(2));
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  const int32_t id = opened->sources[0].id;
  const std::string oldBytes = "%PDF-1.7 the old file";
  std::wstring target = folder_ + L"\\kept.pdf";
  std::wstring broken = WriteFixture(folder_, L"broken.png", "\x89PNG\r\n\x1a\n cut off");

  for (const std::wstring& picture : {folder_ + L"\\missing.png", broken}) {
    SCOPED_TRACE(ToUtf8(picture));
    ASSERT_TRUE(WriteTestFile(target, oldBytes));
    Job job = MakeSaveJob(target, {MakePage(1, id, 0), MakePage(2, id, 1)}, opened->sources);
    job.pageNumbers = {3, 4};
    MarkupObject stamp = Mark(MarkupKind::ImageStamp, 2, {0.1f, 0.1f, 0.3f, 0.2f}, {0, 0, 0});
    stamp.imagePath = picture;
    job.marks = {stamp};
    WritePdf(job);
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, L"第 4 页上签名或图片的文件读不出来，没有存储。");
    std::string now;
    ASSERT_TRUE(ReadTestFile(target, now));
    EXPECT_EQ(now, oldBytes);
    for (const std::wstring& name : ListFolder(folder_)) EXPECT_EQ(name.find(L".tmp"), std::wstring::npos) << ToUtf8(name);
  }

  // Deleted in another window while placed here: the picture moved to signatures\removed.
  std::wstring signatures = RoamingFolder() + L"\\Tessaro\\signatures";
  std::wstring removed = signatures + L"\\removed";
  SHCreateDirectoryExW(nullptr, removed.c_str(), nullptr);
  std::wstring name = L"\\sig-test-" + std::to_wstring(GetCurrentProcessId()) + L".png";
  std::string picture = EncodeTestImage(GUID_ContainerFormatPng, 8, 8);
  ASSERT_TRUE(WriteTestFile(removed + name, picture));
  Job job = MakeSaveJob(folder_ + L"\\signed.pdf", {MakePage(1, id, 0)}, opened->sources);
  MarkupObject stamp = Mark(MarkupKind::ImageStamp, 1, {0.1f, 0.1f, 0.3f, 0.2f}, {0, 0, 0});
  stamp.imagePath = signatures + name;
  job.marks = {stamp};
  WritePdf(job);
  DeleteFileW((removed + name).c_str());
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  auto reopened = OpenPaths({job.output});
  ASSERT_TRUE(reopened);
  ASSERT_EQ(reopened->marks.size(), 1u);
  ASSERT_EQ(reopened->marks[0].size(), 1u);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(reopened->marks[0][0].markup.imagePath, bytes));
  EXPECT_EQ(bytes, picture);
}

// The text of a stored mark's annotation dictionary: a free text with `rect` as its /Rect entry
// (the whole entry, key included; empty: none).
std::string StoredMarkText(const std::wstring& text, const std::string& rect) {
  MarkupRecord record;
  record.kind = static_cast<int32_t>(MarkupKind::FreeText);
  record.textSizePt = 12;
  record.rgb[0] = 1;
  record.text = text;
  return "<< /Type /Annot /Subtype /FreeText " + rect + " /TessaroData " +
         PdfHexTextString(FormatMarkupRecord(record)) + " >>";
}

// The entries of each page's /Annots in a saved file, as "null", "mark:<text>" or the subtype.
std::vector<std::vector<std::string>> AnnotEntries(const std::wstring& path) {
  std::vector<std::vector<std::string>> pages;
  auto pdf = OpenSaved(path);
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    std::vector<std::string> entries;
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (annots.isArray())
      for (QPDFObjectHandle a : annots.aitems()) {
        if (!a.isDictionary())
          entries.push_back("null");
        else if (MarkupRecord record; a.hasKey("/TessaroData") &&
                                      ParseMarkupRecord(FromUtf8(a.getKey("/TessaroData").getUTF8Value()), record))
          entries.push_back("mark:" + ToUtf8(record.text));
        else
          entries.push_back(a.getKey("/Subtype").unparse());
      }
    pages.push_back(entries);
  }
  return pages;
}

// The marks read back, as a save job gets them: page ids are the page indexes + 1.
std::vector<MarkupObject> MarksOf(const LoadResult& opened) {
  std::vector<MarkupObject> marks;
  for (const StoredMarkup& s : opened.marks.at(0)) {
    marks.push_back(s.markup);
    marks.back().pageId = s.pageIndex + 1;
  }
  return marks;
}

// Annotations that the page names with a wrong generation ("11 1 R" for object 11 0) are found by
// PDFium by their numbers: a mark among them comes back and is saved once, an ordinary one is
// saved as it was, and the saved file holds no null in their place.
TEST_F(MarkupSave, AnnotationsNamedWithAWrongGenerationAreKept) {
  const std::string square = "<< /Type /Annot /Subtype /Square /Rect [ 40 200 100 260 ] /C [ 1 0 0 ] /BS << /W 4 >> >>";
  std::wstring fixture =
      WriteFixture(folder_, L"misnumbered.pdf",
                   MakeMisnumberedAnnotationsPdf({square, StoredMarkText(L"kept", "/Rect [ 40 40 200 80 ]")}));
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->marks.size(), 1u);
  ASSERT_EQ(opened->marks[0].size(), 1u);
  EXPECT_EQ(opened->marks[0][0].markup.text, L"kept");

  std::wstring path = folder_ + L"\\misnumbered-saved.pdf";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Job job = MakeSaveJob(path, {MakePage(1, opened->sources[0].id, 0), MakePage(2, opened->sources[0].id, 1)},
                          opened->sources);
    job.marks = MarksOf(*opened);
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(path), 0);
    std::vector<std::vector<std::string>> expected = {{}, {"/Square", "mark:kept"}};
    EXPECT_EQ(AnnotEntries(path), expected);
    opened = OpenPaths({path});
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->marks.at(0).size(), 1u);
  }
  if (UnderWine(path)) {
    std::string check = HostCommand("qpdf --check '" + HostPathOf(path) + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    // The square shows in poppler's render where it was: red near (40..100, 200..260) of 300.
    std::vector<Render> renders = RenderPages(path, folder_, "misnumbered", 72);
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_GT(renders[1].Count({40 / 300.f, 40 / 300.f, 100 / 300.f, 100 / 300.f}, {255, 0, 0}), 20);
  }
}

// The PDF with one more annotation on its first page: a stream whose dictionary is `dict`.
std::string WithStreamAnnotation(const std::string& bytes, const std::string& dict) {
  QPDF pdf;
  pdf.processMemoryFile("annotated.pdf", bytes.data(), bytes.size());
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, "");
  stream.replaceDict(QPDFObjectHandle::parse(dict));
  page.getKey("/Annots").appendItem(stream);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Whatever a mark's /Rect holds (nothing, two numbers, four, five, not numbers), a save removes
// exactly the annotations that opening turned into marks and writes those marks once: every round
// of saving and reopening gives the same marks and the same annotations. A record in a stream's
// dictionary is not read back, so that annotation stays as it is.
TEST_F(MarkupSave, MarksWithAnyRectAreReplacedNotCopied) {
  const std::vector<std::string> rects = {"", "/Rect [ 100 600 ]", "/Rect [ 100 600 300 650 ]",
                                          "/Rect [ 100 600 300 650 700 ]", "/Rect [ /a /b /c /d ]"};
  std::vector<std::string> annotations;
  for (size_t i = 0; i < rects.size(); ++i)
    annotations.push_back(StoredMarkText(L"rect " + std::to_wstring(i), rects[i]));
  std::string pdf = AddAnnotationObjects(MakeSimplePdf(1), 0, annotations);
  pdf = WithStreamAnnotation(pdf, StoredMarkText(L"stream", "/Rect [ 100 100 200 150 ]"));
  std::wstring path = WriteFixture(folder_, L"rects.pdf", pdf);
  auto opened = OpenPaths({path});
  ASSERT_TRUE(opened);
  const size_t imported = opened->marks.at(0).size();
  EXPECT_EQ(imported, rects.size());  // PDFium reads a box from any /Rect

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    std::wstring saved = folder_ + L"\\rects-" + std::to_wstring(round) + L".pdf";
    Job job = MakeSaveJob(saved, {MakePage(1, opened->sources[0].id, 0)}, opened->sources);
    job.marks = MarksOf(*opened);
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(saved), 0);
    std::vector<std::vector<std::string>> entries = AnnotEntries(saved);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size(), rects.size() + 1);
    opened = OpenPaths({saved});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->marks.at(0).size(), imported);
  }
}

}  // namespace
