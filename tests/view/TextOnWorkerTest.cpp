// Text selection, search and links on real PDFs through the real worker and the view's result
// handlers: a search finds what pdftotext shows, in order, and steps through it wrapping; a
// two-column page is copied column after column onto the clipboard; the links of a page go to
// their page or to the system, or say why not.
#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"
#include "output/TextUtf8.h"
#include "shell/AppState.h"
#include "shell/Toast.h"
#include "support/HostTools.h"
#include "support/SpacelessTextPdfs.h"
#include "support/TestPdfAnnots.h"
#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/Links.h"
#include "view/PageCaches.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

class TextOnWorker : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    gScale = 1;
    folder_ = MakeTestFolder(L"text");
    StartWorker();
  }
  static void TearDownTestSuite() {
    StopWorker();
    DestroyWindow(gMainWnd);
    gMainWnd = nullptr;
  }
  void SetUp() override {
    gDoc = Document{};
    gSelection.clear();
    gPageChars.clear();
    gPageLinks.clear();
    gCurrentPage = 0;
    ClearTextSelection();
    StartSearch(L"");
    LayoutViewAreas(1120, 760);
  }

  // Hands the worker's messages to the view's handlers until done() holds (false on time-out).
  static bool Pump(const std::function<bool()>& done, DWORD timeoutMs = 30000) {
    ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
      if (GetTickCount64() > end) return false;
      MSG msg;
      while (PeekMessageW(&msg, gMainWnd, WM_APP + 1, WM_APP + 6, PM_REMOVE)) {
        if (msg.message == WM_APP_LOAD_RESULT) ViewOnLoaded(TakeLoadResult(msg.wParam, msg.lParam));
        else if (msg.message == WM_APP_PAGE_INFO) OnPageInfo(TakePageInfo(msg.wParam, msg.lParam));
        else if (msg.message == WM_APP_SEARCH_HITS) OnSearchHits(TakeSearchHits(msg.wParam, msg.lParam));
        else if (IWICBitmap* b = TakePageBitmap(msg.message, msg.wParam, msg.lParam)) b->Release();
      }
      Sleep(5);
    }
    return true;
  }

  // Opens the PDF into the empty document and reads every page's characters and links.
  static std::wstring OpenWithText(const std::wstring& name, const std::string& bytes, size_t pages) {
    std::wstring path = folder_ + L"\\" + name;
    EXPECT_TRUE(WriteTestFile(path, bytes));
    OpenRequest request;
    request.paths = {path};
    PostOpenRequest(std::move(request));
    EXPECT_TRUE(Pump([&] { return gDoc.pages.size() == pages; }));
    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      for (const PageItem& p : gDoc.pages) gWorkerQueues.pageInfoQueue.push_back({p.id, p.sourceId, p.pageIndex});
    }
    gWorkerCond.notify_all();
    EXPECT_TRUE(Pump([&] {
      for (const PageItem& p : gDoc.pages)
        if (!gPageChars.count(p.id)) return false;
      return true;
    }));
    return path;
  }

  static std::wstring folder_;
};

std::wstring TextOnWorker::folder_;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t CountOf(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

TEST_F(TextOnWorker, SearchFindsEveryOccurrencePdftotextShowsInOrderAndWraps) {
  TestPdfOptions options;
  for (int i = 0; i < 20; ++i) {
    TestPage page;
    page.text = i % 3 == 0 ? "Page " + std::to_string(i + 1) + " FOX den" : "Page " + std::to_string(i + 1);
    page.textLines = i % 5;  // "... brown fox jumps ..." on every line; none on some pages
    if (i % 4 == 1) page.texts = {{300, 60, 14, "Fox and foxes, said the fox"}};
    options.pages.push_back(page);
  }
  std::wstring path = OpenWithText(L"search20.pdf", MakeTestPdf(options), 20);

  std::string output;
  int code = -1;
  ASSERT_TRUE(RunHostCommand("pdftotext '" + HostPathOf(path) + "' -", output, code));
  ASSERT_EQ(code, 0) << output;
  std::vector<size_t> expected;
  size_t from = 0;
  for (int i = 0; i < 20; ++i) {
    size_t end = output.find('\f', from);
    expected.push_back(CountOf(Lower(output.substr(from, end - from)), "fox"));
    from = end == std::string::npos ? output.size() : end + 1;
  }

  gCurrentPage = 0;
  StartSearch(L"fox");
  ASSERT_TRUE(Pump([] { return gSearchDone; }));
  std::vector<std::pair<int, int>> flat = ListSearchHits();
  std::vector<size_t> found(20, 0);
  for (auto [p, h] : flat) ++found[static_cast<size_t>(p)];
  EXPECT_EQ(found, expected);
  size_t total = 0;
  for (size_t n : expected) total += n;
  EXPECT_GT(total, 40u);

  // In order: pages in list order, and on a page top to bottom, left to right.
  for (size_t i = 1; i < flat.size(); ++i) {
    auto [p0, h0] = flat[i - 1];
    auto [p1, h1] = flat[i];
    ASSERT_LE(p0, p1);
    if (p0 != p1) continue;
    const FloatRect& a = gSearchHits[gDoc.pages[p0].id][h0].front();
    const FloatRect& b = gSearchHits[gDoc.pages[p1].id][h1].front();
    EXPECT_TRUE(a.y0 < b.y0 - 0.005f || (std::abs(a.y0 - b.y0) <= 0.005f && a.x0 < b.x0)) << "page " << p0;
  }

  // The view moved to the first hit once; stepping wraps at both ends.
  EXPECT_TRUE(gSearchJumped);
  EXPECT_EQ(gSearchHitIndex, 0);
  GoToSearchHit(-1);
  EXPECT_EQ(gSearchHitIndex, static_cast<int>(flat.size()) - 1);
  EXPECT_EQ(gSelection, std::set<int32_t>{gDoc.pages[flat.back().first].id});
  GoToSearchHit(+1);
  EXPECT_EQ(gSearchHitIndex, 0);

  // A new search replaces the old one; the empty text ends it.
  StartSearch(L"no such word");
  ASSERT_TRUE(Pump([] { return gSearchDone; }));
  EXPECT_TRUE(ListSearchHits().empty());
  StartSearch(L"");
  EXPECT_TRUE(gSearchDone);
}

// Searched from a page in the middle, the view moves to the first hit at or after that page and
// stays on it while the hits of earlier pages come in; with none after it, to the first hit.
TEST_F(TextOnWorker, ASearchFromTheMiddleMovesToTheNextHit) {
  TestPdfOptions options;
  for (int i = 0; i < 12; ++i) {
    TestPage page;
    page.text = "Page " + std::to_string(i + 1);
    if (i == 1 || i == 4 || i == 8) page.texts = {{72, 300, 14, "zebra and zebra"}};
    options.pages.push_back(page);
  }
  OpenWithText(L"middle12.pdf", MakeTestPdf(options), 12);
  struct Case {
    int current, page;
  } cases[] = {{4, 4}, {5, 8}, {9, 1}, {0, 1}};
  for (const Case& c : cases) {
    gCurrentPage = c.current;
    gPendingPage = -1;
    StartSearch(L"zebra");
    ASSERT_TRUE(Pump([] { return gSearchDone; }));
    std::vector<std::pair<int, int>> flat = ListSearchHits();
    ASSERT_EQ(flat.size(), 6u);
    ASSERT_GE(gSearchHitIndex, 0) << "from page " << c.current;
    EXPECT_EQ(flat[static_cast<size_t>(gSearchHitIndex)], std::make_pair(c.page, 0)) << "from page " << c.current;
    EXPECT_EQ(gSelection, std::set<int32_t>{gDoc.pages[static_cast<size_t>(c.page)].id});
  }
  StartSearch(L"");
}

// The move to a hit shows the scroll bar only when the view moves: searched again with the view
// standing where the first hit puts it, the move leaves the scroll bar alone, so that nothing waits
// for its fade-out.
TEST_F(TextOnWorker, AMoveToAHitShowsTheScrollBarOnlyWhenTheViewMoves) {
  TestPdfOptions options;
  for (int i = 0; i < 12; ++i) {
    TestPage page;
    page.text = (i == 0 || i == 8) ? "Page " + std::to_string(i + 1) + " zebra" : "Page " + std::to_string(i + 1);
    options.pages.push_back(page);
  }
  OpenWithText(L"inplace12.pdf", MakeTestPdf(options), 12);
  gCurrentPage = 0;
  gScrollYShown = gScrollTarget = 0;
  gScrollX = gScrollXTarget = 0;
  StartSearch(L"zebra");
  ASSERT_TRUE(Pump([] { return gSearchDone; }));
  ASSERT_EQ(gSearchHitIndex, 0);
  const double atHit = gScrollTarget;
  gScrollYShown = atHit;
  gScrollX = gScrollXTarget;
  gLastScrollMs = -1e9;
  StartSearch(L"zebra");
  ASSERT_TRUE(Pump([] { return gSearchDone; }));
  ASSERT_EQ(gSearchHitIndex, 0);
  EXPECT_EQ(gScrollTarget, atHit);
  EXPECT_EQ(gLastScrollMs, -1e9);  // no scroll, no scroll bar
  GoToSearchHit(+1);
  ASSERT_EQ(gSearchHitIndex, 1);
  EXPECT_GT(gScrollTarget, atHit);
  EXPECT_GT(gLastScrollMs, 0);
}

// The worker posts the searched pages in batches; the view takes a batch as its pages one by one:
// the first move goes to the first hit at or after the current page even in the middle of a
// batch, and stays on that hit while hits of earlier pages come in, in the same batch or a later
// one; a page of an older search in a batch is dropped.
TEST_F(TextOnWorker, BatchesOfSearchedPagesAreTakenPageByPage) {
  TestPdfOptions options;
  for (int i = 0; i < 12; ++i) {
    TestPage page;
    page.text = "Page " + std::to_string(i + 1);
    options.pages.push_back(page);
  }
  OpenWithText(L"batches12.pdf", MakeTestPdf(options), 12);
  constexpr int kOlder = -1;  // stands for page 2 searched under an older search
  struct Case {
    int current;
    std::vector<std::vector<int>> batches;  // pages 1, 4 and 8 have two hits each
    int page;                               // the page of the current hit at the end
    size_t hits;
  } cases[] = {
      {5, {{8, 1, 4}}, 8, 6},
      {5, {{8}, {9, 0, 1, 4}}, 8, 6},
      {9, {{1, 4}, {8}}, 1, 6},
      {0, {{kOlder, 4}, {1, 8}}, 4, 6},
      {0, {{kOlder, 4, 8}}, 4, 4},
  };
  for (const Case& c : cases) {
    StartSearch(L"");
    gCurrentPage = c.current;
    gPendingPage = -1;
    // A search as StartSearch begins one, with the worker left out: the batches stand for it.
    ++gUiSearchGen;
    gSearchText = L"zebra";
    gSearchDone = false;
    for (size_t b = 0; b < c.batches.size(); ++b) {
      auto batch = std::make_unique<SearchHitsBatch>();
      for (size_t k = 0; k < c.batches[b].size(); ++k) {
        const int p = c.batches[b][k] == kOlder ? 2 : c.batches[b][k];
        SearchHits hits;
        hits.generation = c.batches[b][k] == kOlder ? gUiSearchGen - 1 : gUiSearchGen;
        hits.pageId = gDoc.pages[static_cast<size_t>(p)].id;
        hits.sourceId = gDoc.pages[static_cast<size_t>(p)].sourceId;
        if (p == 1 || p == 2 || p == 4 || p == 8)
          hits.hits = {{FloatRect{0.1f, 0.3f, 0.2f, 0.32f}}, {FloatRect{0.3f, 0.3f, 0.4f, 0.32f}}};
        hits.last = b + 1 == c.batches.size() && k + 1 == c.batches[b].size();
        batch->pages.push_back(std::move(hits));
      }
      OnSearchHits(std::move(batch));
    }
    std::vector<std::pair<int, int>> flat = ListSearchHits();
    EXPECT_TRUE(gSearchDone);
    ASSERT_EQ(flat.size(), c.hits) << "from page " << c.current;
    ASSERT_GE(gSearchHitIndex, 0) << "from page " << c.current;
    EXPECT_EQ(flat[static_cast<size_t>(gSearchHitIndex)], std::make_pair(c.page, 0)) << "from page " << c.current;
    EXPECT_EQ(gSelection, std::set<int32_t>{gDoc.pages[static_cast<size_t>(c.page)].id});
  }
  StartSearch(L"");
}

TEST_F(TextOnWorker, TwoColumnPageIsCopiedColumnAfterColumn) {
  TestPage page;
  std::wstring expected;
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 5; ++k) {
      std::string line = (side == 0 ? "Left column, line " : "Right column, line ") + std::to_string(k + 1) +
                         " of the text";
      if (!expected.empty()) expected += L"\r\n";
      expected += std::wstring(line.begin(), line.end());
    }
  }
  // Drawn across both columns row by row, so the content order alone would interleave them.
  for (int k = 0; k < 5; ++k) {
    double y = 700 - 18.0 * k;
    page.texts.push_back({56, y, 12, "Left column, line " + std::to_string(k + 1) + " of the text"});
    page.texts.push_back({330, y, 12, "Right column, line " + std::to_string(k + 1) + " of the text"});
  }
  TestPdfOptions options;
  options.pages = {page};
  OpenWithText(L"columns.pdf", MakeTestPdf(options), 1);

  ASSERT_TRUE(SelectPageText());
  EXPECT_EQ(GetSelectedText(), expected);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  CopySelection();
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  std::wstring pasted = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
  if (data) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(pasted, expected);

  // An empty selection leaves the clipboard alone.
  gTextSelFocus = gTextSelAnchor;
  CopySelection();
  ASSERT_TRUE(OpenClipboard(nullptr));
  data = GetClipboardData(CF_UNICODETEXT);
  EXPECT_EQ(std::wstring(data ? static_cast<const wchar_t*>(GlobalLock(data)) : L""), expected);
  if (data) GlobalUnlock(data);
  CloseClipboard();
}

// Words that the page sets apart by kerning and moves alone, with no space characters, are
// copied apart, as pdftotext reads them; Chinese text gets no blanks between its characters.
TEST_F(TextOnWorker, WordsDrawnWithoutSpacesAreCopiedApart) {
  const std::wstring path = OpenWithText(L"spaceless.pdf", MakeSpacelessTextPdf(), 2);
  std::string paragraph = SpacelessParagraphText(), wanted;
  for (char c : paragraph) wanted += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string table;
  for (const SpacelessRow& row : kSpacelessRows)
    table += (table.empty() ? "" : "\r\n") + std::string(row.percent) + " " + row.text;
  std::string poppler;
  int code = -1;
  ASSERT_TRUE(RunHostCommand("pdftotext -l 1 '" + HostPathOf(path) + "' -", poppler, code));
  ASSERT_EQ(code, 0) << poppler;
  EXPECT_NE(poppler.find(paragraph), std::string::npos) << poppler;  // the fixture's words as poppler sees them

  for (int page : {0, 1}) {
    gCurrentPage = page;
    ASSERT_TRUE(SelectPageText());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    CopySelection();
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    std::wstring pasted = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
    if (data) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(ToUtf8(pasted), page == 0 ? wanted : table);
  }
}

TEST_F(TextOnWorker, LinksGoToTheirPageOrToTheSystem) {
  std::vector<TestLink> links(3);
  links[0] = {72, 600, 200, 620, "", 2};
  links[1] = {72, 500, 200, 520, "https://Example.com/Doc?a=1", -1};
  links[2] = {72, 400, 200, 420, "javascript:alert(1)", -1};
  OpenWithText(L"links.pdf", AddTestAnnotations(MakeSimplePdf(3), 0, links, {}), 3);
  const std::vector<PageLink>& got = gPageLinks[gDoc.pages[0].id];
  int internal = -1, web = -1, script = -1;
  for (size_t k = 0; k < got.size(); ++k) {
    if (got[k].destPage == 2) internal = static_cast<int>(k);
    if (got[k].uri == L"https://Example.com/Doc?a=1") web = static_cast<int>(k);
    if (got[k].uri == L"javascript:alert(1)") script = static_cast<int>(k);
  }
  ASSERT_GE(internal, 0);
  ASSERT_GE(web, 0);
  ASSERT_GE(script, 0);

  std::vector<std::wstring> opened;
  auto saved = gOpenExternalLink;
  gOpenExternalLink = [&](const std::wstring& target) { opened.push_back(target); };

  // The pointer over the middle of the web link finds it.
  PageLayout layout = ComputePageLayout();
  PageScreenFrame frame = GetPageScreenFrame(layout, 0);
  D2D1_RECT_F on = PageRectToScreen(D2D1::RectF(frame.x0, frame.y0, frame.x1, frame.y1), 0, got[web].rects[0]);
  POINT mid{static_cast<LONG>((on.left + on.right) / 2), static_cast<LONG>((on.top + on.bottom) / 2)};
  EXPECT_EQ(LinkAtPoint(layout, 0, mid), web);
  EXPECT_EQ(LinkAtPoint(layout, 0, POINT{mid.x, static_cast<LONG>(on.bottom) + 30}), -1);

  OpenLink(0, web);
  EXPECT_EQ(opened, std::vector<std::wstring>{L"https://Example.com/Doc?a=1"});
  gToast.text.clear();
  OpenLink(0, script);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(gToast.text, L"这个链接打不开");

  OpenLink(0, internal);
  EXPECT_EQ(gSelection, std::set<int32_t>{gDoc.pages[2].id});
  gDoc.pages.erase(gDoc.pages.begin() + 2);  // the target page deleted
  gToast.text.clear();
  OpenLink(0, internal);
  EXPECT_EQ(gToast.text, L"链接指向的那一页已经不在了");
  EXPECT_EQ(opened.size(), 1u);
  gOpenExternalLink = saved;
}

}  // namespace
