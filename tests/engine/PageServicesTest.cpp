// Page services through the worker's queues and the blocking calls: renders, night colours,
// thumbnails, characters, links, form widgets, search, pruning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "WorkerHarness.h"
#include "engine/guards/Bounds.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "support/HostileFiles.h"
#include "support/ImagePdfs.h"
#include "support/TestImages.h"
#include "support/TestPdfAnnots.h"
#include "support/TestPdfs.h"

namespace {

class PageServicesTest : public WorkerTest {
 protected:
  // Opens one file and returns its source (id 0 on failure).
  Source OpenOne(const std::wstring& name, const std::string& bytes) {
    auto result = OpenPaths({WriteFixture(folder_, name, bytes)});
    if (!result || result->sources.size() != 1) {
      ADD_FAILURE() << "could not open " << Narrow(name);
      return Source();
    }
    return result->sources[0];
  }

  // The searched pages the worker posts, batch after batch, until the one that ends the search (or
  // a wait for the next batch times out); the batches keep the records alive.
  static std::vector<const SearchHits*> TakeSearchedPages(std::vector<std::unique_ptr<SearchHitsBatch>>& batches) {
    std::vector<const SearchHits*> pages;
    while (pages.empty() || !pages.back()->last) {
      MSG msg;
      if (!WaitForMessage(WM_APP_SEARCH_HITS, msg)) break;
      batches.push_back(TakeSearchHits(msg.wParam, msg.lParam));
      if (!batches.back()) break;
      for (const SearchHits& page : batches.back()->pages) pages.push_back(&page);
    }
    return pages;
  }

  static void QueueRender(const RenderRequest& request) {
    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      gWorkerQueues.renderQueue.push_back(request);
    }
    gWorkerCond.notify_all();
  }

  static void QueuePageInfo(const PageRef& page) {
    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      gWorkerQueues.pageInfoQueue.push_back(page);
    }
    gWorkerCond.notify_all();
  }

  static std::unique_ptr<PageInfo> WaitPageInfo() {
    MSG msg;
    if (!WaitForMessage(WM_APP_PAGE_INFO, msg)) return nullptr;
    return TakePageInfo(msg.wParam, msg.lParam);
  }
};

struct Bitmap {
  IWICBitmap* p = nullptr;
  ~Bitmap() {
    if (p) p->Release();
  }
  UINT Width() const {
    UINT w = 0, h = 0;
    p->GetSize(&w, &h);
    return w;
  }
  UINT Height() const {
    UINT w = 0, h = 0;
    p->GetSize(&w, &h);
    return h;
  }
  double DpiX() const {
    double x = 0, y = 0;
    p->GetResolution(&x, &y);
    return x;
  }
  void Pixel(UINT x, UINT y, int bgra[4]) const {
    WICRect rect{static_cast<INT>(x), static_cast<INT>(y), 1, 1};
    BYTE px[4] = {};
    EXPECT_TRUE(SUCCEEDED(p->CopyPixels(&rect, 4, 4, px)));
    for (int i = 0; i < 4; ++i) bgra[i] = px[i];
  }
};

TEST_F(PageServicesTest, RenderRequestYieldsBitmapOfThatSizeAndStaleOnesAreDropped) {
  TestPdfOptions options;
  options.pages = {{595, 842, "A4 page"}};
  Source s = OpenOne(L"a4.pdf", MakeTestPdf(options));
  ASSERT_GT(s.id, 0);
  QueueRender({12, s.id, 0, 1024});
  MSG msg;
  ASSERT_TRUE(WaitForMessage(WM_APP_PAGE_RENDER, msg));
  EXPECT_EQ(SourceIdOfWParam(msg.wParam), s.id);
  EXPECT_EQ(PageIdOfWParam(msg.wParam), 12);
  Bitmap b{TakePageBitmap(msg.message, msg.wParam, msg.lParam)};
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(b.Width(), 724u);
  EXPECT_EQ(b.Height(), 1024u);
  EXPECT_DOUBLE_EQ(b.DpiX(), 96.0);
  int px[4];
  b.Pixel(3, 3, px);  // the white margin, opaque
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 255);
  b.Pixel(362, 512, px);  // inside the grey panel of the test page
  EXPECT_EQ(px[3], 255);
  EXPECT_LT(px[2], 245);

  QueueRender({12, s.id, 0, 768});  // already taken larger: dropped
  EXPECT_TRUE(NoMessageWithin(WM_APP_PAGE_RENDER, 400));
  ForgetPageRender(12);
  QueueRender({12, s.id, 0, 768});
  ASSERT_TRUE(WaitForMessage(WM_APP_PAGE_RENDER, msg));
  Bitmap again{TakePageBitmap(msg.message, msg.wParam, msg.lParam)};
  ASSERT_NE(again.p, nullptr);
  EXPECT_EQ(again.Height(), 768u);

  // A render that yields nothing posts nothing and forgets its size.
  QueueRender({13, 999999, 0, 500});
  EXPECT_TRUE(NoMessageWithin(WM_APP_PAGE_RENDER, 400));
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  EXPECT_EQ(gWorkerQueues.renderSizes.count(13), 0u);
}

// The pixels PDFium draws into a bitmap of its own (BGRx, white fill, page and form layer), the
// alpha byte set to 255: what a page render must equal.
struct Pixels {
  int width = 0, height = 0;
  std::vector<BYTE> bgra;
};

Pixels PdfiumAlone(WorkerDoc& doc, int pageIndex, int sizePx) {
  Pixels out;
  FPDF_FORMHANDLE form = EnsureFormHandle(doc);
  FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, pageIndex);
  if (!page) return out;
  if (form) gPdf.FORM_OnAfterLoadPage(page, form);
  double w = gPdf.FPDF_GetPageWidthF(page), h = gPdf.FPDF_GetPageHeightF(page);
  double scale = sizePx / std::max(std::max(w, h), 1.0);
  out.width = std::max(1, static_cast<int>(std::round(w * scale)));
  out.height = std::max(1, static_cast<int>(std::round(h * scale)));
  FPDF_BITMAP bitmap = gPdf.FPDFBitmap_CreateEx(out.width, out.height, kPdfBitmapBGRx, nullptr, 0);
  gPdf.FPDFBitmap_FillRect(bitmap, 0, 0, out.width, out.height, 0xFFFFFFFF);
  gPdf.FPDF_RenderPageBitmap(bitmap, page, 0, 0, out.width, out.height, 0, kPdfRenderAnnot);
  if (form) gPdf.FPDF_FFLDraw(form, bitmap, page, 0, 0, out.width, out.height, 0, kPdfRenderAnnot);
  const BYTE* pixels = static_cast<const BYTE*>(gPdf.FPDFBitmap_GetBuffer(bitmap));
  int stride = gPdf.FPDFBitmap_GetStride(bitmap);
  for (int y = 0; y < out.height; ++y) {
    const BYTE* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < out.width; ++x) out.bgra.insert(out.bgra.end(), {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 255});
  }
  gPdf.FPDFBitmap_Destroy(bitmap);
  if (form) gPdf.FORM_OnBeforeClosePage(page, form);
  gPdf.FPDF_ClosePage(page);
  return out;
}

TEST_F(PageServicesTest, PageRendersMatchPdfiumAlonePixelForPixel) {
  // Text on a turned page, pictures like a scanned page, and form widgets over text.
  TestPdfOptions text;
  text.pages = {{612, 792, "The quick brown fox jumps over the lazy dog"}, {842, 595, "Landscape", 90}};
  std::string jpeg;
  std::vector<TestWidget> widgets(2);
  widgets[0] = {TestWidget::Text, "name", "Ann", 72, 500, 272, 520};
  widgets[1] = {TestWidget::CheckBox, "agree", "", 72, 450, 92, 470};
  widgets[1].checked = true;
  TestPdfOptions formPage;
  formPage.pages = {{612, 792, "Form"}};
  const std::pair<const wchar_t*, std::string> files[] = {
      {L"text.pdf", MakeTestPdf(text)},
      {L"pictures.pdf", MakeImageExtractionPdf(jpeg)},
      {L"form.pdf", AddTestAnnotations(MakeTestPdf(formPage), 0, {}, widgets)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(Narrow(name));
    Source s = OpenOne(name, bytes);
    ASSERT_GT(s.id, 0);
    for (int pageIndex = 0; pageIndex < s.pageCount; ++pageIndex) {
      for (int size : {400, 1024}) {
        Pixels expected;
        Bitmap rendered;
        OnWorker<int32_t>([&]() -> int32_t {
          WorkerDoc& doc = gOpenDocs.at(s.id);
          expected = PdfiumAlone(doc, pageIndex, size);
          rendered.p = RenderDocPage(doc, pageIndex, static_cast<uint32_t>(size));
          return 0;
        });
        ASSERT_NE(rendered.p, nullptr);
        ASSERT_EQ(static_cast<int>(rendered.Width()), expected.width);
        ASSERT_EQ(static_cast<int>(rendered.Height()), expected.height);
        std::vector<BYTE> got(expected.bgra.size());
        ASSERT_TRUE(SUCCEEDED(rendered.p->CopyPixels(nullptr, expected.width * 4, static_cast<UINT>(got.size()),
                                                     got.data())));
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i) differing += got[i] != expected.bgra[i];
        EXPECT_EQ(differing, 0u) << "page " << pageIndex << " at " << size;
      }
    }
  }
}

TEST_F(PageServicesTest, NightColoursFollowTheTransformAndTagTheBitmap) {
  struct Case {
    int r, g, b;
    int nr, ng, nb;
  } cases[] = {
      {255, 255, 255, 31, 31, 31},
      {0, 0, 0, 240, 240, 240},
      {255, 0, 0, 255, 151, 151},
      {0, 0, 255, 210, 210, 255},
  };
  for (const Case& c : cases) {
    unsigned char r = c.r, g = c.g, b = c.b;
    NightColor(r, g, b);
    EXPECT_EQ(r, c.nr);
    EXPECT_EQ(g, c.ng);
    EXPECT_EQ(b, c.nb);
  }
  Source pdf = OpenOne(L"night.pdf", MakeSimplePdf(1));
  Source image = OpenOne(L"night.png", EncodeTestImage(GUID_ContainerFormatPng, 40, 20));
  gNightMode = true;
  QueueRender({21, pdf.id, 0, 200});
  MSG msg;
  ASSERT_TRUE(WaitForMessage(WM_APP_PAGE_RENDER, msg));
  Bitmap night{TakePageBitmap(msg.message, msg.wParam, msg.lParam)};
  QueueRender({22, image.id, 0, 200});
  ASSERT_TRUE(WaitForMessage(WM_APP_PAGE_RENDER, msg));
  Bitmap photo{TakePageBitmap(msg.message, msg.wParam, msg.lParam)};
  gNightMode = false;
  ASSERT_NE(night.p, nullptr);
  EXPECT_DOUBLE_EQ(night.DpiX(), 97.0);
  int px[4];
  night.Pixel(1, 1, px);  // white margin
  EXPECT_EQ(px[0], 31);
  EXPECT_EQ(px[1], 31);
  EXPECT_EQ(px[2], 31);
  EXPECT_EQ(px[3], 255);
  ASSERT_NE(photo.p, nullptr);
  EXPECT_DOUBLE_EQ(photo.DpiX(), 97.0);  // rendered in night mode, colours left alone
  photo.Pixel(2, 10, px);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[0], 0);
}

TEST_F(PageServicesTest, IdleThumbnailIsRenderedOnceAt400) {
  Source s = OpenOne(L"thumb.pdf", MakeSimplePdf(2));
  SetThumbnailWishList({PageRef{31, s.id, 1}, PageRef{32, 999999, 0}});
  MSG msg;
  ASSERT_TRUE(WaitForMessage(WM_APP_THUMBNAIL, msg));
  EXPECT_EQ(PageIdOfWParam(msg.wParam), 31);
  Bitmap b{TakePageBitmap(msg.message, msg.wParam, msg.lParam)};
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(b.Height(), 400u);
  // The unknown page is taken, yields nothing and is not tried again.
  EXPECT_TRUE(NoMessageWithin(WM_APP_THUMBNAIL, 400));
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    EXPECT_EQ(gWorkerQueues.thumbDone.count(32), 1u);
  }
  ForgetThumbnail(31);
  SetThumbnailWishList({PageRef{31, s.id, 1}});
  ASSERT_TRUE(WaitForMessage(WM_APP_THUMBNAIL, msg));
  Bitmap again{TakePageBitmap(msg.message, msg.wParam, msg.lParam)};
  EXPECT_NE(again.p, nullptr);
  SetThumbnailWishList({});
}

bool Near(float a, float b, float tolerance = 0.01f) { return std::fabs(a - b) <= tolerance; }

TEST_F(PageServicesTest, PageInfoGivesCharactersLinksAndFormWidgets) {
  TestPdfOptions options;
  options.pages = {{612, 792, "Visit http://example.com now"}, {612, 792, "Target"}};
  std::vector<TestLink> links = {
      {100, 600, 200, 620, "https://tessaro.example/doc", -1},
      {300, 600, 400, 620, "", 1},
  };
  std::vector<TestWidget> widgets(7);
  widgets[0] = {TestWidget::Text, "name", "Ann", 72, 500, 272, 520};
  widgets[0].flags = 1 | (1 << 12);  // read-only, multiline
  widgets[1] = {TestWidget::CheckBox, "agree", "", 72, 450, 92, 470};
  widgets[1].checked = true;
  widgets[2] = {TestWidget::CheckBox, "bare", "", 100, 450, 120, 470};
  widgets[2].onState = "";
  widgets[3] = {TestWidget::ComboBox, "pick", "b", 72, 400, 200, 420, {"a", "b", "c"}};
  widgets[4] = {TestWidget::PushButton, "go", "", 72, 350, 120, 370};
  widgets[5] = {TestWidget::Text, "secret", "x", 72, 300, 200, 320};
  widgets[5].hidden = true;
  widgets[6] = {TestWidget::Text, "", "nameless", 72, 250, 200, 270};
  std::string pdf = AddTestAnnotations(MakeTestPdf(options), 0, links, widgets);
  Source s = OpenOne(L"info.pdf", pdf);
  ASSERT_GT(s.id, 0);
  QueuePageInfo({41, s.id, 0});
  auto info = WaitPageInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pageId, 41);
  EXPECT_EQ(info->sourceId, s.id);

  std::wstring text;
  for (const TextChar& c : info->chars) text.push_back(c.ch);
  EXPECT_NE(text.find(L"Visit http://example.com now"), std::wstring::npos) << Narrow(text);
  ASSERT_FALSE(info->chars.empty());
  const TextChar& v = info->chars[0];
  EXPECT_EQ(v.ch, L'V');
  EXPECT_TRUE(Near(v.box.x0, 72.0f / 612, 0.01f)) << v.box.x0;
  EXPECT_GT(v.box.x1, v.box.x0);
  EXPECT_GT(v.box.y1, v.box.y0);
  EXPECT_TRUE(Near(v.box.y1, 96.0f / 792, 0.02f)) << v.box.y1;  // baseline 96 pt below the top

  ASSERT_EQ(info->links.size(), 3u);
  EXPECT_EQ(info->links[0].uri, L"https://tessaro.example/doc");
  EXPECT_EQ(info->links[0].destPage, -1);
  ASSERT_EQ(info->links[0].rects.size(), 1u);
  const FloatRect& r = info->links[0].rects[0];
  EXPECT_TRUE(Near(r.x0, 100.0f / 612) && Near(r.x1, 200.0f / 612)) << r.x0 << " " << r.x1;
  EXPECT_TRUE(Near(r.y0, 172.0f / 792) && Near(r.y1, 192.0f / 792)) << r.y0 << " " << r.y1;
  EXPECT_EQ(info->links[1].destPage, 1);
  EXPECT_TRUE(info->links[1].uri.empty());
  EXPECT_EQ(info->links[2].uri, L"http://example.com");  // found in the page text
  EXPECT_EQ(info->links[2].destPage, -1);
  EXPECT_FALSE(info->links[2].rects.empty());

  ASSERT_EQ(info->fields.size(), 4u);
  const FormField& name = info->fields[0];
  EXPECT_EQ(name.kind, FormFieldKind::Text);
  EXPECT_EQ(name.name, L"name");
  EXPECT_EQ(name.value, L"Ann");
  EXPECT_TRUE(name.readOnly);
  EXPECT_TRUE(name.multiline);
  EXPECT_FALSE(name.password);
  EXPECT_TRUE(Near(name.rect.x0, 72.0f / 612) && Near(name.rect.y0, 272.0f / 792));
  const FormField& agree = info->fields[1];
  EXPECT_EQ(agree.kind, FormFieldKind::CheckBox);
  EXPECT_TRUE(agree.checked);
  EXPECT_EQ(agree.exportValue, L"Yes");
  const FormField& bare = info->fields[2];
  EXPECT_FALSE(bare.checked);
  EXPECT_EQ(bare.exportValue, L"Yes") << Narrow(bare.name);  // PDFium's name for a box without appearances
  const FormField& pick = info->fields[3];
  EXPECT_EQ(pick.kind, FormFieldKind::ComboBox);
  EXPECT_EQ(pick.options, (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(pick.value, L"b");

  // A page of a source the worker does not know still gets its (empty) answer.
  QueuePageInfo({42, 999999, 0});
  auto empty = WaitPageInfo();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->pageId, 42);
  EXPECT_TRUE(empty->chars.empty() && empty->fields.empty() && empty->links.empty());
}

// A drawing of 6,000 squares and one of as many as a page may draw show them all; one past that
// shows none, and its page information says so. Reading them as marks is bounded apart.
TEST_F(PageServicesTest, AnnotationsAreDrawnUpToTheirBound) {
  struct Case {
    const wchar_t* name;
    size_t squares;
    bool drawn;
  } cases[] = {
      {L"squares-6000.pdf", 6000, true},
      {L"squares-at-bound.pdf", static_cast<size_t>(kMaxDrawnPageAnnots), true},
      {L"squares-past-bound.pdf", static_cast<size_t>(kMaxDrawnPageAnnots) + 1, false},
  };
  int32_t pageId = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    Source s = OpenOne(c.name, MakeManyAnnotsPdf(ManyAnnots::Squares, c.squares));
    ASSERT_GT(s.id, 0);
    Bitmap rendered{RenderSourceSync(s, 0, 400)};
    ASSERT_TRUE(rendered.p);
    const size_t red = CountPixelsNear(rendered.p, 0xFF0000, 90);
    if (c.drawn) {
      EXPECT_GT(red, 5000u);
    } else {
      EXPECT_EQ(red, 0u);
    }
    QueuePageInfo({++pageId, s.id, 0});
    auto info = WaitPageInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->annotsLeftOut, !c.drawn);
  }
}

// A page's annotation layer is drawn within the page's bound and, in a document, while the pages
// drawn with theirs list no more than the document's bound; each page keeps its first answer.
TEST(DrawsPageAnnots, PagesAndDocumentsKeepWithinTheirBounds) {
  EXPECT_TRUE(DrawsPageAnnots(nullptr, 0, kMaxDrawnPageAnnots));
  EXPECT_FALSE(DrawsPageAnnots(nullptr, 0, kMaxDrawnPageAnnots + 1));
  WorkerDoc doc;
  const int perPage = static_cast<int>(kMaxDrawnDocAnnots / 4);
  for (int32_t page = 0; page < 4; ++page) EXPECT_TRUE(DrawsPageAnnots(&doc, page, perPage)) << page;
  EXPECT_FALSE(DrawsPageAnnots(&doc, 4, 1));
  EXPECT_TRUE(DrawsPageAnnots(&doc, 5, 0));  // nothing to draw
  EXPECT_TRUE(DrawsPageAnnots(&doc, 2, perPage));  // drawn before: drawn again
  EXPECT_FALSE(DrawsPageAnnots(&doc, 4, 1));
  EXPECT_FALSE(DrawsPageAnnots(&doc, 6, kMaxDrawnPageAnnots + 1));
  EXPECT_EQ(doc.annotsDrawn, kMaxDrawnDocAnnots);
}

TEST_F(PageServicesTest, SearchPagesPostHitsAndTheLastOneSaysSo) {
  Source s = OpenOne(L"search.pdf", MakeSimplePdf(2));
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.searchGen = 3;
    gWorkerQueues.searchQuery = L"PAGE";
    gWorkerQueues.searchQueue = {PageRef{51, s.id, 0}, PageRef{52, s.id, 1}, PageRef{53, 999999, 0}};
  }
  gWorkerCond.notify_all();
  std::vector<std::unique_ptr<SearchHitsBatch>> batches;
  std::vector<const SearchHits*> results = TakeSearchedPages(batches);
  ASSERT_EQ(results.size(), 3u);
  // The first hits of a search are posted at once, alone: the view moves to them.
  ASSERT_EQ(batches[0]->pages.size(), 1u);
  EXPECT_EQ(results[0]->pageId, 51);
  EXPECT_EQ(results[0]->generation, 3);
  ASSERT_EQ(results[0]->hits.size(), 1u);
  ASSERT_EQ(results[0]->hits[0].size(), 1u);
  const FloatRect& hit = results[0]->hits[0][0];
  EXPECT_TRUE(Near(hit.x0, 72.0f / 612, 0.01f)) << hit.x0;
  EXPECT_GT(hit.x1, hit.x0);
  EXPECT_FALSE(results[0]->last);
  EXPECT_EQ(results[1]->hits.size(), 1u);
  EXPECT_FALSE(results[1]->last);
  EXPECT_EQ(results[2]->pageId, 53);
  EXPECT_TRUE(results[2]->hits.empty());
  EXPECT_TRUE(results[2]->last);
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  gWorkerQueues.searchGen = -1;
  gWorkerQueues.searchQuery.clear();
}

// A page searched without a hit is not posted unless it ends the search: the window learns of
// the hits of page 2 and then of the end.
TEST_F(PageServicesTest, SearchPagesWithoutHitsAreNotPostedUnlessLast) {
  Source s = OpenOne(L"search-sparse.pdf", MakeSimplePdf(3));
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.searchGen = 4;
    gWorkerQueues.searchQuery = L"Page 2";
    gWorkerQueues.searchQueue = {PageRef{61, s.id, 0}, PageRef{62, s.id, 1}, PageRef{63, s.id, 2}};
  }
  gWorkerCond.notify_all();
  std::vector<std::unique_ptr<SearchHitsBatch>> batches;
  std::vector<const SearchHits*> results = TakeSearchedPages(batches);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->pageId, 62);
  EXPECT_EQ(results[0]->hits.size(), 1u);
  EXPECT_FALSE(results[0]->last);
  EXPECT_EQ(results[1]->pageId, 63);
  EXPECT_TRUE(results[1]->hits.empty());
  EXPECT_TRUE(results[1]->last);
  std::lock_guard<std::mutex> lock(gWorkerMutex);
  gWorkerQueues.searchGen = -1;
  gWorkerQueues.searchQuery.clear();
}

TEST(SearchOcrChars, OverlappingHitsAndLineBreaks) {
  auto box = [](float x0, float y0) { return FloatRect{x0, y0, x0 + 0.01f, y0 + 0.02f}; };
  std::vector<TextChar> aaa = {{L'a', box(0.1f, 0.1f)}, {L'a', box(0.11f, 0.1f)}, {L'A', box(0.12f, 0.1f)}};
  std::vector<std::vector<FloatRect>> hits;
  SearchOcrChars(aaa, L"aa", hits);
  EXPECT_EQ(hits.size(), 2u);
  // "ab" then a line feed without a box then "cd" on the next line: one hit, two rectangles.
  std::vector<TextChar> lines = {{L'a', box(0.1f, 0.1f)}, {L'b', box(0.11f, 0.1f)}, {L'\n', FloatRect{-1, -1, -1, -1}},
                                 {L'c', box(0.1f, 0.2f)}, {L'd', box(0.11f, 0.2f)}};
  hits.clear();
  SearchOcrChars(lines, L"b\nc", hits);
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(hits[0].size(), 2u);
  EXPECT_FLOAT_EQ(hits[0][0].x0, 0.11f);
  EXPECT_FLOAT_EQ(hits[0][1].y0, 0.2f);
  hits.clear();
  SearchOcrChars(lines, L"", hits);
  EXPECT_TRUE(hits.empty());
}

TEST_F(PageServicesTest, PruningClosesDocumentsNoLongerLive) {
  Source keep = OpenOne(L"keep.pdf", MakeSimplePdf(1));
  Source drop = OpenOne(L"drop.pdf", MakeSimplePdf(1));
  SetLiveDocs({keep.id});
  int32_t state = OnWorker<int32_t>([&]() {
    return (gOpenDocs.count(keep.id) ? 1 : 0) + (gOpenDocs.count(drop.id) ? 2 : 0);
  });
  EXPECT_EQ(state, 1);
  // The dropped source can still be rendered from its own bytes by the blocking calls.
  Bitmap b{RenderSourceSync(drop, 0, 100)};
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(b.Height(), 100u);
}

TEST_F(PageServicesTest, BlockingRendersTextAndSizes) {
  TestPdfOptions options;
  options.pages = {{595, 842, "Blocking text"}};
  std::string a4 = MakeTestPdf(options);
  std::wstring path = WriteFixture(folder_, L"blocking.pdf", a4);
  Bitmap wide{RenderFileSync(path, 0, 300, 1000)};
  ASSERT_NE(wide.p, nullptr);
  EXPECT_EQ(wide.Width(), 1000u);
  EXPECT_EQ(wide.Height(), 1415u);
  Bitmap tall{RenderFileSync(path, 0, 1024, 0)};
  ASSERT_NE(tall.p, nullptr);
  EXPECT_EQ(tall.Width(), 724u);
  EXPECT_EQ(tall.Height(), 1024u);
  EXPECT_EQ(RenderFileSync(path, 5, 100, 0), nullptr);

  EXPECT_NE(PageTextSync(path, 0).find(L"Blocking text"), std::wstring::npos);
  double w = 1, h = 1;
  EXPECT_TRUE(PageSizeSync(path, 0, w, h));
  EXPECT_DOUBLE_EQ(w, 595);
  EXPECT_DOUBLE_EQ(h, 842);
  // The document stays open by path: with the file gone it still answers until released.
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_TRUE(PageSizeSync(path, 0, w, h));
  ReleaseFileDoc();
  EXPECT_FALSE(PageSizeSync(path, 0, w, h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(PageTextSync(path, 0).empty());

  // A tiny page is scaled by at most 400 / 1 and an image is never enlarged.
  std::string tiny = MakeWhitePdf(0.5, 0.5);
  Source tinySource;
  tinySource.id = 777777;  // not open on the worker: a temporary document is used
  tinySource.bytes = std::make_shared<ByteVector>(tiny.begin(), tiny.end());
  Bitmap t{RenderSourceSync(tinySource, 0, 400)};
  ASSERT_NE(t.p, nullptr);
  EXPECT_EQ(t.Width(), 200u);
  EXPECT_EQ(t.Height(), 200u);
  Source image = OpenOne(L"wide.png", EncodeTestImage(GUID_ContainerFormatPng, 300, 200));
  Bitmap full{RenderSourceSync(image, 0, 400)};
  ASSERT_NE(full.p, nullptr);
  EXPECT_EQ(full.Width(), 300u);
  EXPECT_EQ(full.Height(), 200u);
  Bitmap half{RenderSourceSync(image, 0, 150)};
  ASSERT_NE(half.p, nullptr);
  EXPECT_EQ(half.Width(), 150u);
  EXPECT_EQ(half.Height(), 100u);

  std::vector<TextChar> chars = PageCharsSync(image, 0);  // no text layer, no recogniser here
  EXPECT_TRUE(chars.empty());
}

TEST_F(PageServicesTest, ContentBoxOfWhiteAndMarkedPages) {
  auto sourceOf = [](const std::string& pdf, int32_t id) {
    Source s;
    s.id = id;
    s.bytes = std::make_shared<ByteVector>(pdf.begin(), pdf.end());
    return s;
  };
  FloatRect box{9, 9, 9, 9};
  int32_t count = -1;
  EXPECT_EQ(DetectContentBox(sourceOf(MakeWhitePdf(612, 792), 880001), 0, box, &count), 0);
  EXPECT_EQ(box, (FloatRect{9, 9, 9, 9}));
  EXPECT_EQ(count, 0);
  // 1000 x 1200 points renders at 1200 pixels as one pixel per point.
  EXPECT_EQ(DetectContentBox(sourceOf(MakeWhitePdf(1000, 1200, true, 10, 20, 1), 880002), 0, box, &count), 1);
  EXPECT_NEAR(box.x0, 0.0f, 1e-6);
  EXPECT_NEAR(box.y0, 0.00467f, 1e-4);
  EXPECT_NEAR(box.x1, 0.023f, 1e-4);
  EXPECT_NEAR(box.y1, 0.0295f, 1e-4);
  EXPECT_EQ(count, 1);
  Source broken = sourceOf("not a pdf", 880003);
  EXPECT_EQ(DetectContentBox(broken, 0, box), -1);
}

TEST_F(PageServicesTest, OnWorkerReturnsResultsInOrderAndDefaultsForThrowingJobs) {
  EXPECT_EQ(OnWorker<int32_t>([] { return 42; }), 42);
  EXPECT_EQ(OnWorker<int32_t>([]() -> int32_t { throw std::runtime_error("fails"); }), 0);
  EXPECT_EQ(OnWorker<std::wstring>([]() -> std::wstring { throw 1; }), L"");
  EXPECT_EQ(OnWorker<int32_t>(nullptr), 0);
  EXPECT_EQ(OnWorker<std::wstring>([] { return std::wstring(L"after"); }), L"after");
  // Several threads at once: each gets its own answer.
  std::vector<int32_t> answers(8, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i, &answers] { answers[i] = OnWorker<int32_t>([i] { return i * 10; }); });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(answers[i], i * 10);
  // A blocking call made from inside a worker job runs there and then instead of waiting for
  // the worker, which is itself.
  EXPECT_EQ(OnWorker<int32_t>([] { return OnWorker<int32_t>([] { return 7; }) + 1; }), 8);
  EXPECT_EQ(OnWorker<int32_t>([] { return OnWorker<int32_t>([]() -> int32_t { throw 1; }) + 1; }), 1);
  EXPECT_FALSE(IsWorkerThread());
}

// The bitmap PDFium draws into may come without memory, or with rows or a size too small for the
// page: an error, nothing drawn.
TEST(PagePixels, DrawingRefusesMissingOrShortBuffers) {
  std::vector<BYTE> memory(2 * 8, 0);  // room for two rows of two 32-bit pixels
  struct Case {
    const BYTE* data;
    UINT stride, size;
    bool ok;
  } cases[] = {
      {nullptr, 8, 16, false},        // no memory
      {memory.data(), 4, 16, false},  // rows shorter than the width
      {memory.data(), 8, 12, false},  // memory smaller than its rows
      {memory.data(), 0x80000000u, 0xFFFFFFFFu, false},  // a stride PDFium cannot take
      {memory.data(), 8, 16, true},
      {memory.data(), 12, 24, true},  // padded rows
  };
  for (const Case& c : cases) EXPECT_EQ(PixelsFitLockedBitmap(c.data, c.stride, c.size, 2, 2), c.ok);
  EXPECT_FALSE(PixelsFitLockedBitmap(memory.data(), 8, 16, 0, 2));
}

}  // namespace
