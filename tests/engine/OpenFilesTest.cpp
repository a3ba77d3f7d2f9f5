// Opening PDFs and images on the worker: the LoadResult of each kind of input and failure.
#include <gtest/gtest.h>

#include <cmath>

#include "WorkerHarness.h"
#include "engine/DocumentNames.h"
#include "engine/EarlyLook.h"
#include "engine/guards/Bounds.h"
#include "engine/guards/EncryptionCheck.h"
#include "engine/FileHelpers.h"
#include "engine/ImageDecode.h"
#include "engine/OrientedBitmap.h"
#include "engine/OfficeConversion.h"
#include "engine/OnWorker.h"
#include "engine/WorkerDoc.h"
#include "engine/OpenThreads.h"
#include "engine/OpenFiles.h"
#include "support/ExpandingPdfs.h"
#include "support/HostileFiles.h"
#include "support/KeptContentPdfs.h"
#include "support/TestImages.h"
#include "support/TestPdfAnnots.h"
#include "support/TestPdfs.h"

namespace {

using OpenTest = WorkerTest;

// The lists in a LoadResult run parallel to sources, so index 0 in sizes, aspects, outlines and
// marks belongs to the one file opened here. Without marksMayFollow, the measured sizes and the
// outline are already in this first answer.
TEST_F(OpenTest, ThreePagePdfGivesSizesAspectsPageCountAndOutline) {
  TestPdfOptions options;
  options.pages = {{612, 792, "One"}, {300, 200, "Two"}, {595, 842, "Three"}};
  options.outline = {{"Intro   ", 0}, {"  End", 2}};
  std::string bytes = MakeTestPdf(options);
  std::wstring path = WriteFixture(folder_, L"three.pdf", bytes);
  OpenRequest request;
  request.paths = {path};
  request.insertAt = 3;
  // The request is moved away here, so later checks compare with path and bytes, which were kept
  // in variables of their own.
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  const Source& s = result->sources[0];
  EXPECT_GT(s.id, 0);
  EXPECT_EQ(s.path, path);
  EXPECT_EQ(s.displayName, L"three");
  EXPECT_FALSE(s.isImage);
  EXPECT_EQ(s.pageCount, 3);
  EXPECT_TRUE(s.password.empty());
  ASSERT_TRUE(s.bytes);
  // The source holds the whole file in memory, which is why its size must match the generated PDF
  // byte for byte.
  EXPECT_EQ(s.bytes->size(), bytes.size());
  ASSERT_EQ(result->sizes.at(0).size(), 3u);
  // An aspect is width divided by height: the second page, 300 by 200, gives 1.5, while the first,
  // 612 by 792, gives about 0.77.
  const float expected[3][2] = {{612, 792}, {300, 200}, {595, 842}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(result->sizes[0][i].first, expected[i][0]);
    EXPECT_FLOAT_EQ(result->sizes[0][i].second, expected[i][1]);
    EXPECT_FLOAT_EQ(result->aspects.at(0).at(i), expected[i][0] / expected[i][1]);
  }
  ASSERT_EQ(result->outlines.at(0).size(), 2u);
  EXPECT_EQ(result->outlines[0][0].title, L"Intro");  // trailing blanks go, leading ones stay
  EXPECT_EQ(result->outlines[0][0].page, 0);
  EXPECT_EQ(result->outlines[0][1].title, L"  End");
  EXPECT_EQ(result->outlines[0][1].page, 2);
  EXPECT_EQ(result->outlines[0][1].depth, 0);
  EXPECT_TRUE(result->marks.at(0).empty());
  EXPECT_TRUE(result->messages.empty());
  EXPECT_EQ(result->insertAt, 3);
  EXPECT_TRUE(result->needPassword.empty());
}

// A file the window opens gives every page its first page's size and no outline, and the measured
// sizes and the outline follow once the first page was asked for.
TEST_F(OpenTest, TheWindowsOpenMeasuresTheOtherPagesAfterTheFirst) {
  TestPdfOptions options;
  options.pages = {{612, 792, "One"}, {300, 200, "Two"}, {595, 842, "Three"}};
  options.outline = {{"Intro", 0}, {"End", 2}};
  OpenRequest request;
  request.paths = {WriteFixture(folder_, L"three.pdf", MakeTestPdf(options))};
  request.marksMayFollow = true;
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  const int32_t id = result->sources[0].id;
  EXPECT_EQ(result->pagesFollow, std::vector<int32_t>{id});
  ASSERT_EQ(result->sizes.at(0).size(), 3u);
  // Pages two and three carry 612 x 792 for now, although the file gives them 300 x 200 and 595 x
  // 842. The list already has its full length, so page indexes hold before the measuring is done.
  for (const auto& size : result->sizes[0]) EXPECT_EQ(size, std::make_pair(612.0f, 792.0f));
  EXPECT_TRUE(result->outlines.at(0).empty());

  {
    // The queue is shared with the worker thread, so the push happens under gWorkerMutex. The
    // block ends before the notify, so the woken worker does not run straight into a mutex this
    // thread still holds.
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.renderQueue.push_back(RenderRequest{900, id, 0, 200});
  }
  gWorkerCond.notify_all();
  MSG msg;
  ASSERT_TRUE(WaitForMessage(WM_APP_PAGE_RENDER, msg));
  // The bitmap handed over here belongs to the caller, who must release it. Its content does not
  // matter to this test, which needs the first page to have been asked for and drawn.
  if (IWICBitmap* b = TakePageBitmap(msg.message, msg.wParam, msg.lParam)) b->Release();
  LetLaterWorkBegin();
  ASSERT_TRUE(WaitForMessage(WM_APP_LATER_NOTICES, msg));
  auto later = TakeLaterNotices(msg.wParam, msg.lParam);
  ASSERT_TRUE(later);
  // The pages flag tells a notice that carries measured sizes and the outline from one that
  // reports parts left out of a file. Both kinds arrive as WM_APP_LATER_NOTICES.
  EXPECT_TRUE(later->pages);
  EXPECT_EQ(later->sourceId, id);
  const std::vector<std::pair<float, float>> sizes = {{612, 792}, {300, 200}, {595, 842}};
  EXPECT_EQ(later->sizes, sizes);
  ASSERT_EQ(later->aspects.size(), 3u);
  EXPECT_FLOAT_EQ(later->aspects[1], 1.5f);
  ASSERT_EQ(later->outline.size(), 2u);
  EXPECT_EQ(later->outline[1].title, L"End");
  EXPECT_EQ(later->outline[1].page, 2);
}

// A later page the window asks for is drawn before the sizes of all pages are measured (in a long
// file that takes seconds, and the page would wait for all of them), and the sizes still come
// whole and right once measured, also across the slices the measuring is done in.
TEST_F(OpenTest, ALaterPageIsDrawnBeforeTheSizesOfAllPagesAreMeasured) {
  // Two full slices and one page more, so the measuring has to cross two slice borders and end
  // with a slice of a single page. With slices of 10 pages this would be 21 pages: 0 to 9, 10 to
  // 19, and 20 alone.
  const int pages = static_cast<int>(kLaterPagesSlice) * 2 + 1;
  TestPdfOptions options;
  for (int i = 0; i < pages; ++i) options.pages.push_back({612, 792, "P"});
  // The second and the last page differ from the rest, so a size merely copied from the first
  // page, or one stored at a wrong index, shows up in the checks below.
  options.pages[1] = {300, 200, "Two"};
  options.pages.back() = {595, 842, "Last"};
  OpenRequest request;
  request.paths = {WriteFixture(folder_, L"slices.pdf", MakeTestPdf(options))};
  request.marksMayFollow = true;
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->pagesFollow.size(), 1u);
  const int32_t id = result->sources.at(0).id;
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.renderQueue.push_back(RenderRequest{950, id, 1, 200});
  }
  gWorkerCond.notify_all();
  // Whichever of the two the worker posts first is taken first.
  MSG msg;
  bool rendered = false;
  std::unique_ptr<LaterNotices> later;
  // Elapsed time is taken as an unsigned difference, which stays right when the tick count wraps:
  // from 0xFFFFFFF0 to 0x10 it still gives 32 ms. After 120 seconds the loop gives up, and the
  // check behind it reports that nothing came.
  const DWORD start = GetTickCount();
  while (!rendered && !later && GetTickCount() - start < 120000) {
    // The filter covers the range between the two message numbers, so whichever was posted first
    // is taken first. Waiting for one of them by name would hide the order this test is about.
    if (PeekMessageW(&msg, gMainWnd, WM_APP_PAGE_RENDER, WM_APP_LATER_NOTICES, PM_REMOVE)) {
      if (msg.message == WM_APP_LATER_NOTICES) later = TakeLaterNotices(msg.wParam, msg.lParam);
      if (IWICBitmap* b = TakePageBitmap(msg.message, msg.wParam, msg.lParam)) {
        rendered = true;
        b->Release();
      }
      // After a message the queue is looked at again before sleeping, because the wait below wakes
      // for newly arrived messages and not for ones an earlier look already passed over.
      continue;
    }
    // With no handles this is a plain wait for a posted message. The limit of 50 ms lets the loop
    // check its own deadline even when nothing arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
  }
  // The loop stops at the first answer of either kind, so rendered is false in two cases: the
  // sizes came before the page, or neither came in time. The text tells the two apart.
  EXPECT_TRUE(rendered) << (later ? "the page waited for the sizes of every page" : "no answer");
  LetLaterWorkBegin();
  // When the page won, the sizes are still to come. A notice that was already taken must not be
  // waited for again, as this test expects no second one with sizes.
  if (!later) {
    ASSERT_TRUE(WaitForMessage(WM_APP_LATER_NOTICES, msg));
    later = TakeLaterNotices(msg.wParam, msg.lParam);
  }
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->pages);
  ASSERT_EQ(later->sizes.size(), static_cast<size_t>(pages));
  ASSERT_EQ(later->aspects.size(), static_cast<size_t>(pages));
  EXPECT_EQ(later->sizes[0], std::make_pair(612.0f, 792.0f));
  EXPECT_EQ(later->sizes[1], std::make_pair(300.0f, 200.0f));
  // With pages counted from 0, this is the first page of the second slice. A slice that began one
  // page early or late would put a wrong size near here or shorten the list.
  EXPECT_EQ(later->sizes[kLaterPagesSlice], std::make_pair(612.0f, 792.0f));
  EXPECT_EQ(later->sizes.back(), std::make_pair(595.0f, 842.0f));
  EXPECT_FLOAT_EQ(later->aspects.back(), 595.0f / 842.0f);
}

// The first page is opened and drawn while the rest of the file is looked at. A later page whose
// form draws itself is told of as soon as anything but the first page is asked for, and is drawn
// without the form; the same page first is told of at once.
TEST_F(OpenTest, TheFirstPageShowsWhileTheRestOfTheFileIsLookedAt) {
  const std::string selfForm = MakeExpandingPdf(Expanding::SelfForm);
  auto first = OpenPaths({WriteFixture(folder_, L"self-first.pdf", selfForm)});
  ASSERT_TRUE(first);
  // The 1 stays the same in the notice for self-last below, where the page with the form has moved
  // to the end, so it does not stand for the page's position.
  EXPECT_EQ(first->notices, std::vector<std::wstring>{MessagePartsLeftOut(L"self-first", 1)});

  OpenRequest request;  // as the window opens files
  request.paths = {WriteFixture(folder_, L"self-last.pdf", WithFirstPageLast(selfForm))};
  request.marksMayFollow = true;
  auto last = OpenAndWait(std::move(request));
  ASSERT_TRUE(last);
  ASSERT_EQ(last->sources.size(), 1u);
  // The first answer comes before the rest of the file has been looked at, so it cannot yet tell
  // of the form on the last page. That notice is expected once page 1 is asked for.
  EXPECT_TRUE(last->notices.empty());
  const int32_t id = last->sources[0].id;
  // The order matters: page 0 is drawn first and no notice about the form is awaited for it; the
  // request for page 1 is the one that has to bring the notice. Each pass waits for its bitmap
  // before the next begins.
  for (const int32_t page : {0, 1}) {
    {
      std::lock_guard<std::mutex> lock(gWorkerMutex);
      gWorkerQueues.renderQueue.push_back(RenderRequest{700 + page, id, page, 300});
    }
    gWorkerCond.notify_all();
    MSG msg;
    if (page == 1) {
      std::unique_ptr<LaterNotices> later;
      // Notices with measured sizes are skipped until one without them arrives. The assertions
      // inside also end the test when nothing comes, so the loop cannot run forever.
      while (!later || later->pages) {  // the measured sizes of the pages come first
        ASSERT_TRUE(WaitForMessage(WM_APP_LATER_NOTICES, msg));
        later = TakeLaterNotices(msg.wParam, msg.lParam);
        ASSERT_TRUE(later);
      }
      EXPECT_EQ(later->sourceId, id);
      EXPECT_EQ(later->notices, std::vector<std::wstring>{MessagePartsLeftOut(L"self-last", 1)});
    }
    ASSERT_TRUE(WaitForMessage(WM_APP_PAGE_RENDER, msg)) << "page " << page;
    if (IWICBitmap* b = TakePageBitmap(msg.message, msg.wParam, msg.lParam)) b->Release();
  }
  // gOpenDocs is looked up on the worker thread, which opens and draws the documents, and not from
  // the test's thread. A non-null readBytes marks a document that is read from a changed copy
  // instead of the file's own bytes.
  const bool blanked = OnWorker<bool>([&] { return gOpenDocs[id].readBytes != nullptr; });
  EXPECT_TRUE(blanked) << "PDFium reads the copy without the form";
}

// The first file of a start is looked at before the worker opens it. PDFium may open it before
// that look ends, once the file's object streams and metadata were looked at: never before, never
// a bomb, and what it opened gives way to the copy without the streams the look blanks.
TEST_F(OpenTest, TheFirstFileOfAStartOpensAheadOnlyOnceItMayBeRead) {
  const std::string selfForm = MakeExpandingPdf(Expanding::SelfForm);  // its first page's form draws itself
  // The three flags vary independently. A file may be opened ahead and still need blanking
  // (self-first), be refused outright (packed-bomb), or be held back until its oversized metadata
  // is blanked without counting as a bomb (metadata).
  struct Case {
    const wchar_t* name;
    std::string pdf;
    bool ahead, bomb, blanked;
  };
  // Both inflating files go 1 << 20, or 1,048,576 bytes, beyond the limit they test, and both are
  // built from the limit constants, so the cases still hold if a limit is changed.
  const Case cases[] = {
      {L"plain", MakeSimplePdf(3), true, false, false},
      {L"self-first", selfForm, true, false, true},
      {L"packed-bomb", MakeObjectStreamBombPdf(kMaxPackedStream + (1u << 20), true), false, true, false},
      {L"metadata", MakeInflatingPdf(InflatingStream::Metadata, kMaxMetadataBytes + (1u << 20), true), false, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pdf.size() << " bytes, " << (c.ahead ? "ahead" : "not ahead"));
    const std::wstring path = WriteFixture(folder_, std::wstring(c.name) + L".pdf", c.pdf);
    StartEarlyLook({path});
    size_t openedAhead = 0;
    // This callback takes the place of the real opening. It counts its calls and returns an empty
    // AheadDocument, so the first half of each case tests when opening ahead is allowed without
    // involving PDFium.
    std::unique_ptr<EarlyLook> look = TakeEarlyLook(path, [&](const ByteVector& bytes) {
      ++openedAhead;
      EXPECT_EQ(bytes.size(), c.pdf.size());
      return AheadDocument();
    });
    ASSERT_TRUE(look);
    EXPECT_EQ(openedAhead, c.ahead ? 1u : 0u);
    EXPECT_EQ(look->found.bomb, c.bomb);
    EXPECT_EQ(!look->found.ranges.empty(), c.blanked);
    // For a bomb the check ends here, since the rest of the loop expects the file to open and
    // yield a source.
    if (c.bomb) continue;

    // TakeEarlyLook has handed over the first look, so the real opening gets a fresh one for the
    // same path.
    StartEarlyLook({path});  // now as a start opens it, PDFium's opening ahead included
    OpenRequest request;
    request.paths = {path};
    request.marksMayFollow = true;
    auto opened = OpenAndWait(std::move(request));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->sources.size(), 1u);
    const int32_t id = opened->sources[0].id;
    // Comparing with a std::wstring compares the characters; two plain pointers would compare
    // addresses. The plain file was made with 3 pages, and the two files with a blanked stream
    // have 2.
    EXPECT_EQ(opened->sources[0].pageCount, c.name == std::wstring(L"plain") ? 3 : 2);
    const bool copy = OnWorker<bool>([&] { return gOpenDocs[id].readBytes != nullptr; });
    EXPECT_EQ(copy, c.blanked) << "the copy is read exactly when the look blanked a stream";
  }
}

// What PDFium opened ahead is the document the worker keeps, unless the look blanked streams of the
// file: then the copy without them is read instead. (The document opened ahead here is of another
// file, of five pages, so that the one kept can be told.)
TEST_F(OpenTest, TheDocumentOpenedAheadIsKeptOnlyWhenNothingIsBlanked) {
  // PDFium reads a document loaded from memory out of the caller's buffer for as long as it is
  // open. This string therefore has to outlive the document, which is why it is declared outside
  // the loop and the worker calls.
  const std::string five = MakeSimplePdf(5);
  for (const bool blanked : {false, true}) {
    SCOPED_TRACE(blanked ? "blanked" : "nothing blanked");
    const std::string selfForm = MakeExpandingPdf(Expanding::SelfForm);
    const std::wstring path = WriteFixture(folder_, L"ahead.pdf", selfForm);
    const int pages = OnWorker<int>([&] {
      // The look is filled in by hand instead of being started, so that the found streams and the
      // document opened ahead can be combined freely. In the first pass found stays empty although
      // the file does contain the form.
      EarlyLook early;
      early.path = path;
      early.bytes = std::make_shared<const ByteVector>(selfForm.begin(), selfForm.end());
      if (blanked) early.found = FindOversizedStreams(early.bytes, "");
      early.openedAhead = AheadDocument(gPdf.FPDF_LoadMemDocument64(five.data(), five.size(), nullptr));
      WorkerDoc doc;
      // A failed load leaves -1, which no page count can equal, so it is not mistaken for a
      // result. LoadDocument returns an empty string on success.
      int count = -1;
      if (LoadDocument(doc, path, std::nullopt, true, true, &early).empty()) count = gPdf.FPDF_GetPageCount(doc.document);
      // The document is closed on the worker that opened it, after its pages were counted and
      // while the buffer behind it still exists.
      DestroyWorkerDoc(doc);
      return count;
    });
    EXPECT_EQ(pages, blanked ? 2 : 5);
  }
}

// Outline links are data from the file and may point back to an entry already seen. A reader that
// follows them without remembering where it has been would never finish, so each entry may appear
// once.
TEST_F(OpenTest, AnOutlineWhoseLinksLoopIsReadOnce) {
  OpenRequest request;
  request.paths = {WriteFixture(folder_, L"loop.pdf", MakeLoopedOutlinePdf())};
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->outlines.size(), 1u);
  std::vector<std::wstring> read;
  // Title, depth and page are joined into one string per entry, so a single comparison checks
  // number, order and nesting. C/1/1 is entry C, one level down, leading to page index 1; it
  // stands between A and B because children come before the next sibling.
  for (const OutlineItem& item : result->outlines[0])
    read.push_back(item.title + L"/" + std::to_wstring(item.depth) + L"/" + std::to_wstring(item.page));
  EXPECT_EQ(read, (std::vector<std::wstring>{L"A/0/0", L"C/1/1", L"B/0/1"}));
}

// Seven paths go in and three sources come out. A path that fails adds a message but no entry to
// the parallel lists, and the paths after it are still opened.
TEST_F(OpenTest, SeveralFilesOpenInRequestOrderAndFailuresBecomeMessages) {
  std::string valid = MakeSimplePdf(2);
  std::wstring a = WriteFixture(folder_, L"a.pdf", MakeSimplePdf(1));
  std::wstring photo = WriteFixture(folder_, L"photo.png", EncodeTestImage(GUID_ContainerFormatPng, 40, 20));
  std::wstring missing = folder_ + L"\\missing.pdf";
  std::wstring junk = WriteFixture(folder_, L"junk.pdf", "this is not a PDF at all");
  // The first 30 bytes keep the start of the PDF but lose the cross-reference data and trailer at
  // its end, so the file looks like a PDF and still cannot be opened.
  std::wstring truncated = WriteFixture(folder_, L"cut.pdf", valid.substr(0, 30));
  std::wstring empty = WriteFixture(folder_, L"empty.pdf", MakeEmptyPdf());
  std::wstring b = WriteFixture(folder_, L"b.PDF", valid);
  OpenRequest request;
  request.paths = {a, missing, photo, junk, truncated, empty, b};
  request.messages = {L"earlier note"};
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 3u);
  EXPECT_EQ(result->sources[0].path, a);
  EXPECT_EQ(result->sources[1].path, photo);
  EXPECT_TRUE(result->sources[1].isImage);
  EXPECT_EQ(result->sources[2].path, b);
  EXPECT_EQ(result->sources[2].pageCount, 2);
  // Failed paths use up no id: three of them lie between photo.png and b.PDF, yet the ids of these
  // two are neighbours.
  EXPECT_EQ(result->sources[1].id, result->sources[0].id + 1);
  EXPECT_EQ(result->sources[2].id, result->sources[1].id + 1);
  EXPECT_EQ(result->aspects.size(), 3u);
  EXPECT_EQ(result->sizes.size(), 3u);
  EXPECT_EQ(result->outlines.size(), 3u);
  EXPECT_EQ(result->marks.size(), 3u);
  // Messages the request brought along come first, then the failures in the order of the paths.
  // Unreadable, damaged and empty files each have their own wording, and the name is shown without
  // its extension.
  std::vector<std::wstring> expected = {
      L"earlier note",
      L"「missing」读不出来。",
      L"「junk」不是能打开的 PDF，可能已经损坏。",
      L"「cut」不是能打开的 PDF，可能已经损坏。",
      L"「empty」里一页都没有。",
  };
  EXPECT_EQ(result->messages, expected);
}

TEST_F(OpenTest, PasswordsNeededRejectedAndAccepted) {
  const std::string ascii = "s3cret";
  // A hex escape goes on for as long as hex digits follow. Here the letter s ends \xA4; a letter
  // from a to f in its place would be swallowed into the escape and change the password.
  const std::string unicode = "p\xC3\xA4ss\xE5\xAF\x86\xE7\xA0\x81";  // "päss密码" in UTF-8
  // The give flag separates a missing password from one that was tried and failed. Both leave the
  // file closed, but just the second counts as wrong.
  struct Case {
    const char* name;
    std::string filePassword;
    bool give;
    std::string given;
    bool opens;
    bool wrong;
  } cases[] = {
      {"no password given", ascii, false, "", false, false},
      {"wrong password", ascii, true, "nope", false, true},
      {"right password", ascii, true, ascii, true, false},
      {"non-ASCII password", unicode, true, unicode, true, false},
      {"non-ASCII file, ASCII guess", unicode, true, "pass", false, true},
  };
  // The counter gives each case a file of its own, so no case works on a path that an earlier one
  // has already opened.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdfOptions options;
    options.pages = {{612, 792, "Secret"}};
    options.userPassword = c.filePassword;
    std::wstring path = WriteFixture(folder_, L"locked" + std::to_wstring(n++) + L".pdf", MakeTestPdf(options));
    OpenRequest request;
    request.paths = {path};
    // Passwords are looked up by path, so the key has to be the same string as the entry in paths.
    if (c.give) request.passwords[path] = c.given;
    auto result = OpenAndWait(std::move(request));
    ASSERT_TRUE(result);
    // A locked file is not treated as a failure with a message. It is listed in needPassword
    // instead, so that the password can be asked for.
    EXPECT_TRUE(result->messages.empty());
    if (c.opens) {
      ASSERT_EQ(result->sources.size(), 1u);
      EXPECT_EQ(result->sources[0].password, c.given);
      EXPECT_EQ(result->sources[0].pageCount, 1);
      EXPECT_TRUE(result->needPassword.empty());
    } else {
      EXPECT_TRUE(result->sources.empty());
      ASSERT_EQ(result->needPassword.size(), 1u);
      EXPECT_EQ(result->needPassword[0], path);
      // wrongPassword runs parallel to needPassword. An entry is true when a password was given
      // and refused, and false when none was given yet.
      ASSERT_EQ(result->wrongPassword.size(), 1u);
      EXPECT_EQ(result->wrongPassword[0], c.wrong);
    }
  }
}

TEST_F(OpenTest, LoadDocumentShortCodes) {
  TestPdfOptions options;
  options.pages = {{612, 792, "Secret"}};
  options.userPassword = "k";
  std::wstring locked = WriteFixture(folder_, L"codes-locked.pdf", MakeTestPdf(options));
  std::wstring plain = WriteFixture(folder_, L"codes-plain.pdf", MakeSimplePdf(1));
  // The header is right but nothing usable follows, so the file can be read and the code must be
  // the one for a damaged file, not the one for an unreadable file.
  std::wstring junk = WriteFixture(folder_, L"codes-junk.pdf", "%PDF-1.7\ngarbage");
  struct Case {
    std::wstring path;
    std::optional<std::string> password;
    std::string code;
  } cases[] = {
      {folder_ + L"\\nowhere.pdf", std::nullopt, "read"},
      {junk, std::nullopt, "bad"},
      {locked, std::nullopt, "password"},
      {locked, std::string("x"), "wrong"},
      {locked, std::string("k"), ""},
      {plain, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // The document is loaded and destroyed within one call on the worker. DestroyWorkerDoc also
    // runs after a failed load, so it has to cope with a WorkerDoc in which nothing was opened.
    std::string code = OnWorker<std::string>([&]() {
      WorkerDoc doc;
      std::string result = LoadDocument(doc, c.path, c.password);
      DestroyWorkerDoc(doc);
      return result;
    });
    EXPECT_EQ(code, c.code) << Narrow(c.path);
  }
}

// An encryption dictionary whose parts disagree (AES-256 with an older revision, and the other
// mismatches of version, revision, key length and crypt filter) is refused as a damaged file
// before PDFium is handed a password, and without asking for one; every revision written as the
// standard says still asks for its password and opens with it.
TEST_F(OpenTest, EncryptionDictionariesThatDisagreeAreRefusedBeforeAPassword) {
  const std::string pw = "s3cret";
  // Each mismatch starts from a valid file and changes one entry. The new text is as long as the
  // old, so a plain swap leaves the byte offsets in the file right, and what remains to be refused
  // is the disagreement itself.
  struct Case {
    const char* name;
    std::string pdf;
    bool agrees;
  } cases[] = {
      {"RC4 40", MakeEncryptedTestPdf(2, pw), true},
      {"RC4 128", MakeEncryptedTestPdf(3, pw), true},
      {"AES-128", MakeEncryptedTestPdf(4, pw), true},
      {"AES-256 R5", MakeEncryptedTestPdf(5, pw), true},
      {"AES-256 R6", MakeEncryptedTestPdf(6, pw), true},
      {"V5 R2", WithEncryptionEntry(MakeEncryptedTestPdf(6, pw), "/R 6", "/R 2"), false},
      {"V5 R3", WithEncryptionEntry(MakeEncryptedTestPdf(6, pw), "/R 6", "/R 3"), false},
      {"V5 R4", WithEncryptionEntry(MakeEncryptedTestPdf(6, pw), "/R 6", "/R 4"), false},
      {"V4 R6", WithEncryptionEntry(MakeEncryptedTestPdf(6, pw), "/V 5", "/V 4"), false},
      {"V5 key of 128 bits", WithEncryptionEntry(MakeEncryptedTestPdf(6, pw), "/Length 256", "/Length 128"), false},
      {"V5 with AES-128 filter", WithEncryptionEntry(MakeEncryptedTestPdf(6, pw), "/AESV3", "/AESV2"), false},
      {"V5 R4 keys", WithEncryptionEntry(MakeEncryptedTestPdf(4, pw), "/V 4", "/V 5"), false},
      {"V4 R5", WithEncryptionEntry(MakeEncryptedTestPdf(4, pw), "/R 4", "/R 5"), false},
      {"V4 unknown filter", WithEncryptionEntry(MakeEncryptedTestPdf(4, pw), "/StmF /StdCF", "/StmF /XxxCF"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes sure that the builder really produced an encrypted file; without the dictionary the
    // cases below would prove nothing.
    ASSERT_NE(c.pdf.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(EncryptionDictionariesAgree(reinterpret_cast<const unsigned char*>(c.pdf.data()), c.pdf.size()),
              c.agrees);
    const std::wstring path = WriteFixture(folder_, L"encrypt" + std::to_wstring(n++) + L".pdf", c.pdf);
    // Each file is loaded without a password, with the right one and with a wrong one, because a
    // dictionary that disagrees must give the same answer in all three cases.
    for (const std::optional<std::string>& given :
         {std::optional<std::string>(), std::optional<std::string>(pw), std::optional<std::string>("other")}) {
      std::string code = OnWorker<std::string>([&]() {
        WorkerDoc doc;
        std::string result = LoadDocument(doc, path, given);
        DestroyWorkerDoc(doc);
        return result;
      });
      // Disagreement is decided first, whatever was given: "V5 R2" with the right password still
      // gives kLoadBad. For a valid file the result is kLoadPassword without a password, an empty
      // string with s3cret and kLoadWrong with other.
      const char* expected = !c.agrees ? kLoadBad : !given ? kLoadPassword : *given == pw ? "" : kLoadWrong;
      EXPECT_EQ(code, expected) << (given ? *given : "no password");
    }
  }
  // Key strings shorter than the revision reads.
  EXPECT_FALSE(EncryptionDictionaryAgrees(
      QPDFObjectHandle::parse("<< /Filter /Standard /V 2 /R 3 /Length 128 /O <00> /U <00> /P -4 >>")));
  // With a filter other than Standard the version is not held against the dictionary, so even /V 9
  // passes this check.
  EXPECT_TRUE(EncryptionDictionaryAgrees(QPDFObjectHandle::parse("<< /Filter /Other /V 9 >>")));
}

// A path of 32,000 characters is refused with a message that names the file in a form a dialog
// can show.
TEST_F(OpenTest, AVeryLongPathGetsAMessageThatFitsItsDialog) {
  // The name has 5 + 31,990 + 3 = 31,998 characters. Its recognisable start and end let the check
  // below see which parts were kept.
  const std::wstring stem = L"start" + std::wstring(31990, L'a') + L"end";
  OpenRequest request;
  request.paths = {L"C:\\" + stem + L".pdf"};
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->sources.empty());
  ASSERT_EQ(result->messages.size(), 1u);
  const std::wstring& message = result->messages[0];
  EXPECT_LT(message.size(), 60u);
  // The name keeps its first 20 and last 12 characters around an ellipsis, 33 in all. With the two
  // brackets and the five characters of text the message has 40, below the limit of 60 checked
  // above.
  EXPECT_EQ(message, L"「" + stem.substr(0, 20) + L"…" + stem.substr(stem.size() - 12) + L"」读不出来。");
  EXPECT_EQ(NameForMessage(L"short name"), L"short name");
}

// A request without paths must still be answered, since whoever sent it may be waiting for the
// messages, the flags or the opId it carries.
TEST_F(OpenTest, RequestWithoutPathsCarriesOnlyItsMessagesAndFlags) {
  OpenRequest request;
  request.messages = {L"one", L"two"};
  request.insertAt = 2;
  request.reloadAfterSave = true;
  request.opId = 7;
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->sources.empty());
  EXPECT_EQ(result->messages, (std::vector<std::wstring>{L"one", L"two"}));
  EXPECT_EQ(result->insertAt, 2);
  EXPECT_TRUE(result->reloadAfterSave);
  EXPECT_EQ(result->opId, 7);
}

TEST_F(OpenTest, AFailureInsideOnePathStillAnswersWithAMessage) {
  std::wstring first = WriteFixture(folder_, L"first.pdf", MakeSimplePdf(1));
  std::wstring boom = WriteFixture(folder_, L"boom.pdf", MakeSimplePdf(1));
  std::wstring last = WriteFixture(folder_, L"last.pdf", MakeSimplePdf(2));
  auto result = OnWorker<std::shared_ptr<LoadResult>>([&]() {
    OpenRequest request;
    request.paths = {first, boom, last};
    // The hook is called with each path and throws for the middle one. The exception has to be
    // caught per path: if it left the loop, last.pdf would be lost, and if it left
    // BuildLoadResult, there would be no answer at all.
    std::unique_ptr<LoadResult> built = BuildLoadResult(request, [&](const std::wstring& path) {
      if (path == boom) throw std::runtime_error("simulated fault");
    });
    return std::shared_ptr<LoadResult>(std::move(built));
  });
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 2u);
  EXPECT_EQ(result->sources[0].path, first);
  EXPECT_EQ(result->sources[1].path, last);
  EXPECT_EQ(result->aspects.size(), 2u);
  EXPECT_EQ(result->messages, (std::vector<std::wstring>{L"「boom」读不出来。"}));
}

// No file is written for the path given here. The two pages can therefore come from nowhere but
// the bytes in the request, and the display name is the given one instead of the stem "layout".
TEST_F(OpenTest, PdfFromMemoryBytesUsesTheGivenName) {
  std::string pdf = MakeSimplePdf(2);
  OpenRequest request;
  request.paths = {L"C:\\somewhere\\layout.pdf"};
  request.bytes = std::make_shared<ByteVector>(pdf.begin(), pdf.end());
  request.name = L"排版";
  request.opId = 4;
  auto result = OpenAndWait(std::move(request));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_EQ(result->sources[0].displayName, L"排版");
  EXPECT_EQ(result->sources[0].pageCount, 2);
  EXPECT_EQ(result->opId, 4);
}

TEST_F(OpenTest, ImageFormatsOpenAsOnePageAndUndecodableOnesGetAMessage) {
  std::string jpeg = EncodeTestImage(GUID_ContainerFormatJpeg, 40, 20);
  // The byte strings below contain zeros, so they are passed with an explicit length; otherwise
  // std::string would stop at the first zero. Literals such as "\x18" "ftyp" are split because f
  // is a hex digit and would be read as part of the escape.
  struct Case {
    const wchar_t* name;
    std::string bytes;
    bool opens;
  } cases[] = {
      {L"i.png", EncodeTestImage(GUID_ContainerFormatPng, 40, 20), true},
      {L"i.jpg", jpeg, true},
      {L"i.jpeg", jpeg, true},
      {L"i.jfif", jpeg, true},
      {L"i.bmp", EncodeTestImage(GUID_ContainerFormatBmp, 40, 20), true},
      {L"i.gif", EncodeTestImage(GUID_ContainerFormatGif, 40, 20), true},
      {L"i.tiff", EncodeTestImage(GUID_ContainerFormatTiff, 40, 20), true},
      {L"i.tif", EncodeTestImage(GUID_ContainerFormatTiff, 40, 20), true},
      // No HEIF, WebP or AVIF decoder here; files of those kinds must fail cleanly.
      {L"h.heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), false},
      {L"h.heif", std::string("\0\0\0\x18" "ftypmif1\0\0\0\0mif1heic", 24), false},
      {L"w.webp", std::string("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34), false},
      {L"a.avif", std::string("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28), false},
      {L"broken.png", "\x89PNG\r\n\x1a\n broken", false},
      {L"nothing.jpg", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    // An empty string from the encoder would turn a case that should open into a failure of the
    // wrong kind. The entry nothing.jpg is empty on purpose and passes, since it is not expected
    // to open.
    ASSERT_TRUE(!c.opens || !c.bytes.empty()) << "the test could not encode this format";
    std::wstring path = WriteFixture(folder_, c.name, c.bytes);
    auto result = OpenPaths({path});
    ASSERT_TRUE(result);
    if (c.opens) {
      ASSERT_EQ(result->sources.size(), 1u);
      EXPECT_TRUE(result->sources[0].isImage);
      EXPECT_EQ(result->sources[0].pageCount, 1);
      EXPECT_FLOAT_EQ(result->aspects.at(0).at(0), 2.0f);
      // The page of a wide or square image is 842 points wide, and the height follows from the
      // proportions: 842 * 20 / 40 = 421. The pixel count itself does not affect the page size.
      EXPECT_FLOAT_EQ(result->sizes.at(0).at(0).first, 842.0f);
      EXPECT_FLOAT_EQ(result->sizes.at(0).at(0).second, 421.0f);
      EXPECT_TRUE(result->outlines.at(0).empty());
      EXPECT_TRUE(result->messages.empty());
    } else {
      EXPECT_TRUE(result->sources.empty());
      ASSERT_EQ(result->messages.size(), 1u);
      EXPECT_EQ(result->messages[0], L"「" + GetFileStem(path) + L"」这张图片打不开。");
    }
  }
}

// Reads the colour of one pixel of a 32-bit BGRA bitmap as (r, g, b).
void PixelAt(IWICBitmap* bitmap, UINT x, UINT y, int rgb[3]) {
  WICRect rect{static_cast<INT>(x), static_cast<INT>(y), 1, 1};
  BYTE px[4] = {};
  // One pixel takes 4 bytes, so row length and buffer size are both 4. On failure the assertion
  // leaves this helper but not the calling test, and it can be used here because the function
  // returns void.
  ASSERT_TRUE(SUCCEEDED(bitmap->CopyPixels(&rect, 4, 4, px)));
  // In memory the bytes lie as blue, green, red, alpha, so red is at index 2.
  rgb[0] = px[2];
  rgb[1] = px[1];
  rgb[2] = px[0];
}

TEST_F(OpenTest, JpegWithExifOrientationSixBecomesUprightWithSwappedSize) {
  // Stored 40 x 20, left half red, right half blue. Orientation 6 turns it a quarter clockwise,
  // so the upright image is 20 x 40 with red on top.
  std::string jpeg = EncodeTestImage(GUID_ContainerFormatJpeg, 40, 20);
  ASSERT_FALSE(jpeg.empty());
  std::wstring turned = WriteFixture(folder_, L"turned.jpg", AddExifOrientation(jpeg, 6));
  std::wstring plain = WriteFixture(folder_, L"plain.jpg", jpeg);

  IWICImagingFactory* factory = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))));
  uint32_t w = 0, h = 0;
  // Starts as true so that the false expected for the turned picture has to be written by
  // DecodeImage.
  bool plainJpeg = true;
  IWICBitmapSource* source = DecodeImage(factory, turned, w, h, plainJpeg, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(w, 20u);
  EXPECT_EQ(h, 40u);
  // A JPEG that had to be turned no longer counts as plain, because its stored pixels are not the
  // upright picture. The same picture without the orientation entry does count.
  EXPECT_FALSE(plainJpeg);
  source->Release();
  source = DecodeImage(factory, plain, w, h, plainJpeg, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 20u);
  EXPECT_TRUE(plainJpeg);
  source->Release();
  factory->Release();

  auto result = OpenPaths({turned});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_FLOAT_EQ(result->aspects.at(0).at(0), 0.5f);
  // An upright image gets a page 595 points wide: 595 * 40 / 20 = 1190. Had the size been taken
  // before turning, the page would be 842 x 421.
  EXPECT_FLOAT_EQ(result->sizes.at(0).at(0).first, 595.0f);
  EXPECT_FLOAT_EQ(result->sizes.at(0).at(0).second, 1190.0f);

  IWICBitmap* bitmap = RenderSourceSync(result->sources[0], 0, 400);  // never enlarged
  ASSERT_NE(bitmap, nullptr);
  UINT bw = 0, bh = 0;
  bitmap->GetSize(&bw, &bh);
  EXPECT_EQ(bw, 20u);
  EXPECT_EQ(bh, 40u);
  int top[3], bottom[3];
  // The colours meet at y = 20, and both samples lie well away from that edge. JPEG is lossy and
  // may blur colours near it, so the checks use wide limits instead of exact values.
  PixelAt(bitmap, 10, 5, top);
  PixelAt(bitmap, 10, 34, bottom);
  EXPECT_GT(top[0], 150);
  EXPECT_LT(top[2], 100);
  EXPECT_GT(bottom[2], 150);
  EXPECT_LT(bottom[0], 100);
  bitmap->Release();
}

// Values outside 1 to 8, here 9, count as upright. Orientation 5 needs a turn and a flip together,
// so its options are two flags joined.
TEST(ImageDecode, OrientationTransformsAndImagePageSizes) {
  EXPECT_EQ(OrientationTransform(1), WICBitmapTransformRotate0);
  EXPECT_EQ(OrientationTransform(3), WICBitmapTransformRotate180);
  EXPECT_EQ(OrientationTransform(6), WICBitmapTransformRotate90);
  EXPECT_EQ(OrientationTransform(8), WICBitmapTransformRotate270);
  EXPECT_EQ(OrientationTransform(5), WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal);
  EXPECT_EQ(OrientationTransform(9), WICBitmapTransformRotate0);
  float w = 0, h = 0;
  // Height follows from width: 595 * 2000 / 1000 = 1190. A square image is handled like a wide one
  // and gets the width of 842.
  ImagePageSize(1000, 2000, w, h);
  EXPECT_FLOAT_EQ(w, 595);
  EXPECT_FLOAT_EQ(h, 1190);
  ImagePageSize(500, 500, w, h);
  EXPECT_FLOAT_EQ(w, 842);
  EXPECT_FLOAT_EQ(h, 842);
}

// The picture has the rows 1 2 3 and 4 5 6. Orientation 6 turns it clockwise: the left column,
// read from the bottom, becomes the top row, giving 4 1, 5 2, 6 3. Width and height change places
// for orientations 5 to 8.
TEST(ImageDecode, PixelTransformsForEveryOrientation) {
  const std::vector<uint32_t> source = {1, 2, 3, 4, 5, 6};  // 3 x 2
  struct Case {
    uint32_t orientation;
    uint32_t width, height;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {1, 3, 2, {1, 2, 3, 4, 5, 6}},
      {2, 3, 2, {3, 2, 1, 6, 5, 4}},
      {3, 3, 2, {6, 5, 4, 3, 2, 1}},
      {4, 3, 2, {4, 5, 6, 1, 2, 3}},
      {5, 2, 3, {1, 4, 2, 5, 3, 6}},
      {6, 2, 3, {4, 1, 5, 2, 6, 3}},
      {7, 2, 3, {6, 3, 5, 2, 4, 1}},
      {8, 2, 3, {3, 6, 2, 5, 1, 4}},
  };
  for (const Case& c : cases) {
    WICBitmapTransformOptions options = OrientationTransform(c.orientation);
    uint32_t w = 0, h = 0;
    TransformedSize(3, 2, options, w, h);
    EXPECT_EQ(w, c.width) << c.orientation;
    EXPECT_EQ(h, c.height) << c.orientation;
    std::vector<uint32_t> out;
    TransformPixels(source, 3, 2, options, out);
    EXPECT_EQ(out, c.pixels) << "orientation " << c.orientation;
  }
}

// The source that turns and scales as pixels are read: every orientation, whole and in parts,
// gives the pixels the whole-picture transform gives; scaled, each pixel is the average of the
// ones it covers.
TEST(ImageDecode, TurnedAndScaledSourcesDeliverTheTransformedPixels) {
  // This test has no fixture, so it initialises COM for its thread itself; creating the WIC
  // factory below depends on it.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IWICImagingFactory* wic = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))));
  // The sides differ, so a mix-up of width and height shows, and both are even, so halving them
  // gives whole 2 x 2 blocks.
  const uint32_t W = 6, H = 4;
  std::vector<uint32_t> pixels(W * H);
  // Each pixel is unique and its channels differ. The largest index, 23, gives 184, 92 and 23, so
  // no channel spills into the next. Alpha is 255 throughout, which makes premultiplied and plain
  // colours the same.
  for (uint32_t i = 0; i < W * H; ++i) pixels[i] = 0xFF000000u | (i * 8) << 16 | (i * 4) << 8 | i;
  IWICBitmap* bitmap = nullptr;
  ASSERT_TRUE(SUCCEEDED(wic->CreateBitmapFromMemory(W, H, GUID_WICPixelFormat32bppPBGRA, W * 4, W * H * 4,
                                                    reinterpret_cast<BYTE*>(pixels.data()), &bitmap)));
  // The buffer is exactly as large as the rectangle, so the row length is that of the part read
  // and not of the whole picture. The check is an EXPECT because a lambda that returns a value
  // cannot use ASSERT.
  auto read = [](IWICBitmapSource* source, const WICRect& rect) {
    std::vector<uint32_t> out(static_cast<size_t>(rect.Width) * rect.Height);
    const HRESULT hr = source->CopyPixels(&rect, rect.Width * 4, static_cast<UINT>(out.size() * 4),
                                          reinterpret_cast<BYTE*>(out.data()));
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr << " " << rect.X << "," << rect.Y << " " << rect.Width << "x"
                               << rect.Height;
    return out;
  };
  // The 2 x 2 averages of the picture, 3 x 2.
  std::vector<uint32_t> halves;
  for (uint32_t y = 0; y < H; y += 2)
    for (uint32_t x = 0; x < W; x += 2) {
      uint32_t pixel = 0;
      for (int channel = 0; channel < 4; ++channel) {
        uint32_t sum = 0;
        // k runs over the block as two rows of two: for the first block these are the pixels 0, 1,
        // 6 and 7. The shift binds tighter than the mask, so the wanted channel is moved down
        // before it is cut out.
        for (uint32_t k = 0; k < 4; ++k) sum += pixels[(y + k / 2) * W + x + k % 2] >> (8 * channel) & 0xFF;
        // Adding 2 before dividing by 4 rounds to the nearest value, with halves going up. Blue in
        // the first block sums to 14, and 16 / 4 gives 4 for an average of 3.5.
        pixel |= ((sum + 2) / 4) << (8 * channel);
      }
      halves.push_back(pixel);
    }
  for (uint32_t orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const WICBitmapTransformOptions options = OrientationTransform(orientation);
    for (bool scaled : {false, true}) {
      // The size handed to CreateScaledSource is that of the scaled picture before it is turned.
      // For orientation 6 the source gets 3 x 2 and has to report 2 x 3.
      const uint32_t sw = scaled ? W / 2 : W, sh = scaled ? H / 2 : H;
      std::vector<uint32_t> expected;
      TransformPixels(scaled ? halves : pixels, sw, sh, options, expected);
      IWICBitmapSource* source = CreateScaledSource(wic, bitmap, sw, sh, options);
      ASSERT_TRUE(source);
      UINT w = 0, h = 0;
      source->GetSize(&w, &h);
      uint32_t ew = 0, eh = 0;
      TransformedSize(sw, sh, options, ew, eh);
      // This has to stop the test, because the reads and the index y * w + x below rely on w and h
      // matching the expected picture.
      ASSERT_TRUE(w == ew && h == eh);
      EXPECT_EQ(read(source, WICRect{0, 0, static_cast<INT>(w), static_cast<INT>(h)}), expected);
      // Without the first row and column.
      const WICRect inner{1, 1, static_cast<INT>(w) - 1, static_cast<INT>(h) - 1};
      std::vector<uint32_t> part;
      // The expected part is cut from the whole result. For a 6 x 4 picture it starts at index 1 *
      // 6 + 1 = 7, so a source that ignored the rectangle's offset would return different pixels.
      for (INT y = inner.Y; y < inner.Y + inner.Height; ++y)
        for (INT x = inner.X; x < inner.X + inner.Width; ++x) part.push_back(expected[y * w + x]);
      EXPECT_EQ(read(source, inner), part);
      source->Release();
    }
  }
  bitmap->Release();
  wic->Release();
}

TEST(ImageDecode, ExifOrientationFromJpegHeaderBlocks) {
  auto bytesOf = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
  const std::string soi("\xFF\xD8", 2);
  const std::string sos("\xFF\xDA\x00\x02", 4);
  auto app1 = [](const std::string& tiff) {
    std::string body = std::string("Exif\0\0", 6) + tiff;
    // The length field of a JPEG segment counts its own two bytes but not the marker. A 22-byte
    // TIFF part after the 6-byte Exif prefix gives 30. It is written high byte first, whatever
    // byte order the TIFF part uses.
    size_t length = body.size() + 2;
    return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + body;
  };
  const std::string littleShort("II\x2A\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00", 22);
  const std::string bigLong("MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x04\x00\x00\x00\x01\x00\x00\x00\x03", 22);
  const std::string otherTag("II\x2A\x00\x08\x00\x00\x00\x01\x00\x10\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00", 22);
  const std::string hugeCount("II\x2A\x00\x08\x00\x00\x00\xFF\xFF", 10);
  const std::string app0("\xFF\xE0\x00\x04\x00\x00", 6);
  // 0 means that no orientation was found, which differs from 1, a stored upright orientation. The
  // block cut short announces 30 bytes but the data ends at byte 20, so the reader has to check
  // the length against what is there.
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t orientation;
  } cases[] = {
      {"little-endian SHORT", soi + app1(littleShort) + sos, 8},
      {"big-endian LONG after another block", soi + app0 + app1(bigLong) + sos, 3},
      {"no orientation tag", soi + app1(otherTag) + sos, 0},
      {"entry count beyond the block", soi + app1(hugeCount) + sos, 0},
      {"block cut short", (soi + app1(littleShort)).substr(0, 20), 0},
      {"EXIF only after the image data", soi + sos + app1(littleShort), 0},
      {"not a JPEG", "\x89PNG\r\n\x1a\n", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = bytesOf(c.bytes);
    // For the empty case data() may be null, so the reader has to look at the size before it
    // touches the bytes.
    EXPECT_EQ(ReadJpegExifOrientation(bytes.data(), bytes.size()), c.orientation) << c.name;
  }
}

// Without Office or WPS (as under Wine) each Office file is left out with a message that says
// what it needs, or that it cannot be read, and the rest opens.
TEST_F(OpenTest, OfficeFilesWithoutOfficeAreReportedAndTheRestOpens) {
  std::wstring pdf = WriteFixture(folder_, L"beside.pdf", MakeSimplePdf(1));
  std::wstring docx = WriteFixture(folder_, L"report.final.docx", "PK not really");
  // This file is never written. It has to be reported as unreadable, whereas report.final.docx
  // exists and is reported as needing Office.
  std::wstring xlsx = folder_ + L"\\sheet.XLSX";
  auto* request = new OpenRequest();
  request->paths = {pdf, docx, xlsx};
  // Called directly, the function runs on the test's own thread. The answer still comes as a
  // posted message, so it is fetched through the message queue as usual.
  OpenOfficeFilesThread(request);  // owns and frees the request
  MSG msg;
  ASSERT_TRUE(WaitForMessage(WM_APP_LOAD_RESULT, msg));
  auto result = TakeLoadResult(msg.wParam, msg.lParam);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_EQ(result->sources[0].path, pdf);
  EXPECT_EQ(result->messages,
            (std::vector<std::wstring>{L"「report.final」打开 Word 文件要电脑上装了 Microsoft Office 或 WPS。",
                                       L"「sheet」读不出来。"}));
}

TEST(FileHelpers, NamesExtensionsAndSizes) {
  EXPECT_EQ(GetFileStem(L"C:\\docs\\report.final.pdf"), L"report.final");
  EXPECT_EQ(GetFileStem(L"C:\\docs.old\\readme"), L"readme");
  // The last dot starts the extension even at the front of the name, so nothing is left for the
  // stem. A dot in a folder name does not count, as the readme cases show.
  EXPECT_EQ(GetFileStem(L".hidden"), L"");
  EXPECT_EQ(GetFileStem(L"a/b/c.png"), L"c");
  EXPECT_EQ(GetLowerExtension(L"C:\\x\\A.PDF"), L"pdf");
  EXPECT_EQ(GetLowerExtension(L"notes.old\\readme"), L"");
  EXPECT_EQ(GetLowerExtension(L"noext"), L"");
  EXPECT_TRUE(IsOpenablePath(L"x.HEIC"));
  EXPECT_TRUE(IsOpenablePath(L"x.pptx"));
  EXPECT_FALSE(IsOpenablePath(L"x.txt"));
  EXPECT_EQ(GetOfficeKind(L"C:\\a.b\\report.final.xlsx"), 2);
  EXPECT_EQ(GetOfficeKind(L"x.DOCX"), 1);
  EXPECT_EQ(GetOfficeKind(L"x.dps"), 3);

  // The unit is chosen by the number of bytes before rounding: 1,048,575 is one byte short of a
  // megabyte and shows as 1024 KB. An empty file is shown as 1 KB, the smallest size displayed.
  EXPECT_EQ(FormatFileSize(0), L"1 KB");
  EXPECT_EQ(FormatFileSize(1048575), L"1024 KB");
  EXPECT_EQ(FormatFileSize(1048576), L"1.0 MB");
  EXPECT_EQ(FormatFileSize(1073741824), L"1.00 GB");
  EXPECT_EQ(FormatFileSize(-1), L"?") << "an unreadable size is not shown as 1 KB";
  // -1 marks a size that could not be read, and it is the value that FormatFileSize shows as a
  // question mark.
  EXPECT_EQ(GetFileSize64(L"C:\\no\\such\\file.pdf"), -1);

  // Paths without a supported extension are dropped without a message, and the others keep their
  // order. Office files are kept too, but they set hasOffice, since they have to be converted
  // before they can open.
  OpenPathSort sort = SortOpenPaths({L"a.PDF", L"b.JPEG", L"c.txt", L"notes.old\\readme"});
  EXPECT_EQ(sort.kept, (std::vector<std::wstring>{L"a.PDF", L"b.JPEG"}));
  EXPECT_FALSE(sort.hasOffice);
  sort = SortOpenPaths({L"a.pdf", L"b.docx"});
  EXPECT_EQ(sort.kept.size(), 2u);
  EXPECT_TRUE(sort.hasOffice);
  EXPECT_TRUE(SortOpenPaths({}).kept.empty());

  std::vector<Source> sources(2);
  sources[0].id = 4;
  sources[0].displayName = L"scan";
  sources[1].id = 5;
  sources[1].displayName = L"photo";
  // A path, when there is one, decides the name. Without it the source with the given id does: 5
  // is an id and not an index, so "photo" is chosen. With the flag false the result is empty.
  EXPECT_EQ(ChooseBaseName(L"C:\\d\\report.v2.pdf", sources, true, 5), L"report.v2");
  EXPECT_EQ(ChooseBaseName(L"", sources, true, 5), L"photo");
  EXPECT_EQ(ChooseBaseName(L"", sources, false, 0), L"");
}

TEST(FileHelpers, ReadFileBytesReadsWholeFilesAndFailsOnMissingOnes) {
  std::wstring folder = MakeTestFolder(L"bytes");
  std::wstring path = folder + L"\\data.bin";
  // The zero byte in the middle shows that the file is handled as binary data; a reader that
  // stopped at the zero would return 3 bytes instead of 7.
  ASSERT_TRUE(WriteTestFile(path, std::string("abc\0def", 7)));
  ByteVector bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes.size(), 7u);
  EXPECT_EQ(GetFileSize64(path), 7);
  std::wstring empty = folder + L"\\empty.bin";
  ASSERT_TRUE(WriteTestFile(empty, ""));
  // The buffer still holds the 7 bytes of the previous file and must be emptied. Reading an empty
  // file is a success, which keeps it apart from a missing file, where the function returns false.
  EXPECT_TRUE(ReadFileBytes(empty, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadFileBytes(folder + L"\\missing.bin", bytes));
}

}  // namespace
