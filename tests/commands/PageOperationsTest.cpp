// The background page operations end to end with the real worker, PDFium and qpdf: a command
// starts the operation on its thread, the result comes back as the window's message and is
// applied to the document, and the document is saved. The outputs are read back with qpdf here
// and checked with the host's qpdf and poppler tools (pdfinfo, pdftotext).
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDF.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <random>
#include <sstream>

#include "commands/DocumentCommands.h"
#include "commands/PageOperations.h"
#include "engine/OpenFiles.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"
#include "output/CropInMemory.h"
#include "output/SavePipeline.h"
#include "output/SheetLayout.h"
#include "output/TextUtf8.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "support/HiddenMainWindow.h"
#include "support/HostTools.h"
#include "support/KeptContentPdfs.h"
#include "support/PageOperationPdfs.h"
#include "support/TestPdfs.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/OutlinePanel.h"
#include "view/View.h"
#include "view/ViewState.h"
#include "view/WorkerResults.h"

namespace {

using OH = QPDFObjectHandle;

// The suite shares one worker, one window and one folder, while each test starts with a fresh
// document state. No window procedure handles the results here: a command starts the work, the
// worker posts its result to gMainWnd, WaitForResult takes it from the queue, and the test passes
// it to ViewOnLoaded on its own thread.
class PageOperations : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A message-only window is never shown but can receive posted messages, which is all the
    // worker's results need. It is made before StartWorker so that a result has a window to go to.
    gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    folder_ = MakeTestFolder(L"pageops");
    StartWorker();
  }
  static void TearDownTestSuite() {
    // The worker stops before its window is destroyed, so that it has no result left to post to a
    // dead handle.
    StopWorker();
    DestroyWindow(gMainWnd);
    gMainWnd = nullptr;
  }
  // Tests that loop over several cases also call this themselves, so that a case does not inherit
  // pages, undo steps or jobs from the one before.
  void SetUp() override {
    ResetDocumentState();
    gPageJobs.clear();
  }

  // Returns null when no result arrives in time, which callers must check. The result travels in
  // the message's two parameters, and TakeLoadResult turns them back into an owned object, so a
  // message may be taken only once.
  static std::unique_ptr<LoadResult> WaitForResult(DWORD timeoutMs = 60000) {
    MSG msg;
    DWORD start = GetTickCount();
    for (;;) {
      // The same message is given as both ends of the filter, so other posted messages stay in the
      // queue. Looking before waiting also finds a result that was posted before this call.
      if (PeekMessageW(&msg, gMainWnd, WM_APP_LOAD_RESULT, WM_APP_LOAD_RESULT, PM_REMOVE))
        return TakeLoadResult(msg.wParam, msg.lParam);
      // The unsigned subtraction stays right when the tick counter wraps around to zero.
      if (GetTickCount() - start > timeoutMs) return nullptr;
      // With no handles to wait for, this returns on a newly posted message or after 50 ms. The
      // short limit lets the loop look again and check the timeout even when nothing wakes it.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
    }
  }
  // Opens the bytes as the window's document.
  static void OpenDocument(const std::wstring& name, const std::string& bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE, or they would go on with an empty gDoc.pages.
    std::wstring path = folder_ + L"\\" + name;
    ASSERT_TRUE(WriteTestFile(path, bytes));
    OpenRequest request;
    request.paths.push_back(path);
    PostOpenRequest(std::move(request));
    std::unique_ptr<LoadResult> result = WaitForResult();
    ASSERT_TRUE(result);
    ViewOnLoaded(std::move(result));
    ASSERT_FALSE(gDoc.pages.empty());
  }
  // Waits for the one result of the running operation and applies it as the window does.
  static void FinishOperation() {
    // The command must already have marked the window busy. If it refused to start, this fails at
    // once instead of waiting a minute for a result that never comes.
    ASSERT_TRUE(gBusy);
    std::unique_ptr<LoadResult> result = WaitForResult();
    ASSERT_TRUE(result);
    EXPECT_NE(result->opId, 0);
    ViewOnLoaded(std::move(result));
    EXPECT_FALSE(gBusy);
    EXPECT_TRUE(gPageJobs.empty());
  }
  // Saves the window's document as the save command would.
  static std::wstring SaveDocumentAs(const std::wstring& name) {
    // The job is filled from the current document and written on the test's thread, so the file is
    // complete when this returns. A failed save is recorded but the path is still returned, and
    // the host tools called next then fail on it too.
    Job job;
    job.output = folder_ + L"\\" + name;
    job.pages = gDoc.pages;
    job.sources = gDoc.sources;
    job.marks = gDoc.marks;
    job.settings = gDoc.settings;
    job.outline = gDoc.outline;
    WritePdf(job);
    EXPECT_TRUE(job.ok) << ToUtf8(job.error);
    return job.output;
  }
  // A host tool's output; the tool must succeed.
  static std::string Host(const std::string& tool, const std::wstring& file, const std::string& after = "") {
    std::string out;
    // Starting at -1 keeps a command that never ran from passing as exit code 0. The text in
    // `after` follows the quoted path, as in " -", which makes pdftotext write to its standard
    // output.
    int code = -1;
    std::string path = HostPathOf(file);
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(RunHostCommand(tool + " '" + path + "'" + after, out, code)) << tool;
    EXPECT_EQ(code, 0) << tool << ": " << out;
    return out;
  }
  static std::wstring folder_;
};
std::wstring PageOperations::folder_;

// qpdf reads objects from the caller's buffer when they are needed and does not copy it, so the
// bytes must outlive the returned object and the page handles taken from it.
std::unique_ptr<QPDF> Parse(const SharedBytes& bytes) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processMemoryFile("out", reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return pdf;
}

// A missing key comes back from qpdf as a null object, which is no array. It gives an empty list,
// and ExpectBox then reports a wrong size.
std::vector<double> Numbers(OH array) {
  std::vector<double> out;
  if (array.isArray())
    for (int i = 0; i < array.getArrayNItems(); ++i) out.push_back(array.getArrayItem(i).getNumericValue());
  return out;
}

// The size is asserted first because the loop indexes four numbers. The tolerance of 0.01 point
// allows for boxes written as rounded decimals, such as 595.276 for the width of A4.
void ExpectBox(OH array, std::vector<double> expected, const std::string& what) {
  std::vector<double> got = Numbers(array);
  ASSERT_EQ(got.size(), 4u) << what;
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 0.01) << what << " #" << i;
}

// The four boxes pdfinfo -box reports as the crop boxes of the pages, in page order.
std::vector<std::vector<double>> CropBoxesOf(const std::string& pdfinfo) {
  std::vector<std::vector<double>> boxes;
  std::istringstream lines(pdfinfo);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("CropBox:");
    // With a page range pdfinfo starts these lines with "Page" and the number. The "Pages:" line
    // passes the first test too, but has no crop box and is skipped.
    if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
    std::vector<double> box(4);
    // The offset 8 is the length of "CropBox:". A line without four numbers is dropped, so callers
    // check the number of boxes before they index them.
    if (std::sscanf(line.c_str() + at + 8, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4)
      boxes.push_back(box);
  }
  return boxes;
}

// The page count pdfinfo reports, -1 when it does not.
int PageCountOf(const std::string& pdfinfo) {
  size_t at = pdfinfo.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(pdfinfo.c_str() + at + 6);
}

Source SourceOf(int32_t id, const std::string& bytes) {
  Source s;
  s.id = id;
  s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.displayName = L"src" + std::to_wstring(id);
  return s;
}

// The rotation counts quarter turns on top of the file's own /Rotate: 1 means 90 degrees more.
PageItem PageOf(int32_t id, int32_t sourceId, int32_t index, int32_t rotation = 0) {
  PageItem p;
  p.id = id;
  p.sourceId = sourceId;
  p.pageIndex = index;
  p.rotation = rotation;
  return p;
}

TEST_F(PageOperations, CropSetsTheCropBoxForEveryRotation) {
  TestPdfOptions options;
  for (int rotate : {0, 90, 180, 270, 0}) options.pages.push_back(TestPage{600, 800, "Crop", rotate});
  std::vector<Source> sources{SourceOf(500, MakeTestPdf(options))};
  std::vector<PageItem> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(PageOf(i + 1, 500, i));
  // Boxes are left, top, right and bottom as fractions of the page as displayed, with y running
  // down. On page 1, 0.1 to 0.6 of 600 gives x 60 to 360. The top at 0.25 and bottom at 0.75 of
  // 800 give y 600 and 200 in PDF space, where y runs up.
  std::vector<FloatRect> boxes{{0.1f, 0.25f, 0.6f, 0.75f}, {0, 0, 0.5f, 1}, {0, 0, 0.5f, 1}, {0, 0, 0.5f, 1},
                               {0, 0, 1, 1}};
  SharedBytes bytes;
  std::wstring error;
  ASSERT_TRUE(CropPagesToMemory(sources, pages, boxes, {}, bytes, error));
  // Pages 2 to 4 all lose their displayed right half, but /Rotate decides which half of the
  // unturned page that is. The displayed left is the bottom half at 90 degrees, the right half at
  // 180 and the top half at 270.
  const std::vector<std::vector<double>> expected{
      {60, 200, 360, 600}, {0, 0, 600, 400}, {300, 0, 600, 800}, {0, 400, 600, 800}, {0, 0, 600, 800}};
  auto pdf = Parse(bytes);
  std::vector<QPDFPageObjectHelper> out = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(out.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    ExpectBox(out[i].getObjectHandle().getKey("/CropBox"), expected[i], "page " + std::to_string(i + 1));
    // Cropping changes only the visible box; the media box keeps its full size.
    ExpectBox(out[i].getObjectHandle().getKey("/MediaBox"), {0, 0, 600, 800}, "media");
  }

  // The host's tools read the same boxes.
  std::wstring file = folder_ + L"\\crop-rotations.pdf";
  ASSERT_TRUE(WriteTestFile(file, std::string(bytes->begin(), bytes->end())));
  Host("qpdf --check", file);
  std::vector<std::vector<double>> hostBoxes = CropBoxesOf(Host("pdfinfo -box -f 1 -l 5", file));
  ASSERT_EQ(hostBoxes.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(hostBoxes[i][k], expected[i][k], 0.01) << i << "/" << k;

  // A page cropped before is cut inside its visible box; three pages with two boxes keep the third.
  std::vector<Source> again{SourceOf(501, std::string(bytes->begin(), bytes->end()))};
  // Page 1 now shows x 60 to 360 and y 200 to 600, so its upper left quarter is x 60 to 210 and y
  // 400 to 600. Boxes are matched to pages by position, which leaves the third page without one.
  ASSERT_TRUE(CropPagesToMemory(again, {PageOf(1, 501, 0), PageOf(2, 501, 4), PageOf(3, 501, 0)},
                                {{0, 0, 0.5f, 0.5f}, {0, 0, 1, 1}}, {}, bytes, error));
  pdf = Parse(bytes);
  out = QPDFPageDocumentHelper(*pdf).getAllPages();
  ExpectBox(out[0].getObjectHandle().getKey("/CropBox"), {60, 400, 210, 600}, "crop of a crop");
  ExpectBox(out[2].getObjectHandle().getKey("/CropBox"), {60, 200, 360, 600}, "page without a box");
}

TEST_F(PageOperations, CropRefusesABoxThatLeavesNothing) {
  std::vector<Source> sources{SourceOf(510, MakeSimplePdf(1))};
  // The three boxes have no width, lie right of the page, and end at its top edge. Each must give
  // the error text and leave the output pointer null.
  for (FloatRect box : {FloatRect{0.5f, 0.2f, 0.5f, 0.9f}, FloatRect{1.2f, 0, 1.5f, 1}, FloatRect{0, -0.5f, 1, 0}}) {
    SharedBytes bytes;
    std::wstring error;
    EXPECT_FALSE(CropPagesToMemory(sources, {PageOf(1, 510, 0)}, {box}, {}, bytes, error));
    EXPECT_EQ(error, kCropFailed);
    EXPECT_FALSE(bytes);
  }
}

TEST_F(PageOperations, CropCommandCutsTheDrawnBoxAndTheSaveKeepsIt) {
  TestPdfOptions options;
  options.pages = {TestPage{600, 800, "One", 90}, TestPage{600, 800, "Two"}};
  ASSERT_NO_FATAL_FAILURE(OpenDocument(L"crop-command.pdf", MakeTestPdf(options)));
  gDoc.pages[0].rotation = 1;  // the user's turn stays in the document, not in the cropped page
  gCropPage = gDoc.pages[0].id;
  // The box refers to the page as its own /Rotate shows it, before the user's turn. The left half
  // at 90 degrees is the bottom half in PDF space, {0, 0, 600, 400}; counting the user's turn as
  // well would give {300, 0, 600, 800}.
  gCropRect = FloatRect{0, 0, 0.5f, 1};
  CropCommand();
  EXPECT_EQ(gTool, ToolKind::Select);
  // The pending crop is cleared as soon as the command has started the job, before the result
  // arrives.
  EXPECT_EQ(gCropPage, -1);
  ASSERT_NO_FATAL_FAILURE(FinishOperation());
  EXPECT_EQ(gToast.text, L"已裁剪 · Ctrl+Z 撤销");
  EXPECT_EQ(gDoc.pages[0].rotation, 1);
  EXPECT_NEAR(gDoc.pages[0].widthPt, 400, 0.5);  // the displayed box of the /Rotate 90 page: 400 x 600
  // Only the cropped page moves to a new source; the other still points at the opened file.
  EXPECT_EQ(gDoc.pages[1].sourceId, gDoc.sources[0].id);

  std::wstring saved = SaveDocumentAs(L"crop-command-saved.pdf");
  Host("qpdf --check", saved);
  std::vector<std::vector<double>> boxes = CropBoxesOf(Host("pdfinfo -box -f 1 -l 2", saved));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (std::vector<double>{0, 0, 600, 400}));
  EXPECT_EQ(boxes[1], (std::vector<double>{0, 0, 600, 800}));
  auto pdf = std::make_unique<QPDF>();
  pdf->processFile(std::string(saved.begin(), saved.end()).c_str());
  OH first = pdf->getAllPages().at(0);
  EXPECT_EQ(first.getKey("/Rotate").getIntValue(), 180);  // its own 90 and the user's 90
}

TEST_F(PageOperations, TwoUpAndFourUpGiveA4SheetsWhoseTextStillReads) {
  struct Case {
    // Sheets are the pages divided by the mode, rounded up: 5 pages make 3 sheets two-up and 2
    // sheets four-up. Mode 1 puts each page on an A4 sheet of its own.
    int mode, pages, sheets;
    const char* size;
  } cases[] = {{2, 5, 3, "841.89 x 595.276 pts"}, {4, 5, 2, "595.276 x 841.89 pts"}, {1, 2, 2, "595.276 x 841.89 pts"}};
  for (const Case& c : cases) {
    SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDocument(L"nup-" + std::to_wstring(c.mode) + L".pdf", MakeSimplePdf(c.pages)));
    StartLayoutJob(c.mode);
    ASSERT_NO_FATAL_FAILURE(FinishOperation());
    ASSERT_EQ(gDoc.pages.size(), static_cast<size_t>(c.sheets)) << c.mode;
    std::wstring expectedToast = c.mode == 1 ? L"已统一成 A4，共 " + std::to_wstring(c.sheets) + L" 页 · Ctrl+Z 撤销"
                                             : L"已排成 " + std::to_wstring(c.sheets) + L" 页 · Ctrl+Z 撤销";
    EXPECT_EQ(gToast.text, expectedToast);
    const Source* sheetSource = FindSourceIn(gDoc.sources, gDoc.pages[0].sourceId);
    ASSERT_TRUE(sheetSource);
    // The sheets come from a new source that names the opened file as its parent.
    EXPECT_EQ(sheetSource->parentId, gDoc.sources[0].id);

    std::wstring saved = SaveDocumentAs(L"nup-" + std::to_wstring(c.mode) + L"-saved.pdf");
    Host("qpdf --check", saved);
    std::string info = Host("pdfinfo", saved);
    EXPECT_EQ(PageCountOf(info), c.sheets) << info;
    EXPECT_NE(info.find(c.size), std::string::npos) << info;
    std::string text = Host("pdftotext", saved, " -");
    for (int p = 1; p <= c.pages; ++p) EXPECT_NE(text.find("Page " + std::to_string(p)), std::string::npos) << p;

    UndoRedo(false);
    EXPECT_EQ(gDoc.pages.size(), static_cast<size_t>(c.pages));
  }
}

TEST_F(PageOperations, LayoutPlacesPagesCentredInTheirSlots) {
  TestPdfOptions options;
  options.pages = {TestPage{612, 792, "Letter"}, TestPage{842, 595, "Wide"}, TestPage{400, 400, "Square"},
                   TestPage{612, 792, "Turned", 90}};
  std::vector<Source> sources{SourceOf(520, MakeTestPdf(options))};
  SharedBytes bytes;
  std::wstring error;
  ASSERT_TRUE(LayoutPagesToMemory(sources, {PageOf(1, 520, 0), PageOf(2, 520, 1), PageOf(3, 520, 2), PageOf(4, 520, 3)},
                                  {}, {}, 1, bytes, error));
  auto pdf = Parse(bytes);
  std::vector<QPDFPageObjectHelper> sheets = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(sheets.size(), 4u);
  // The displayed shape picks the sheet's direction: wider than high gives landscape, and a square
  // stays portrait. The last page is 612 x 792 but turned by 90 degrees, so it shows as 792 x 612
  // and gets a landscape sheet.
  ExpectBox(sheets[0].getObjectHandle().getKey("/MediaBox"), {0, 0, 595.276, 841.89}, "letter: portrait");
  ExpectBox(sheets[1].getObjectHandle().getKey("/MediaBox"), {0, 0, 841.89, 595.276}, "wide: landscape");
  ExpectBox(sheets[2].getObjectHandle().getKey("/MediaBox"), {0, 0, 595.276, 841.89}, "square: portrait");
  ExpectBox(sheets[3].getObjectHandle().getKey("/MediaBox"), {0, 0, 841.89, 595.276}, "turned: landscape");
  EXPECT_FALSE(pdf->getRoot().hasKey("/AcroForm"));
  // US Letter on A4: scaled by 0.91385 and placed at (18, 59.061).
  std::shared_ptr<Buffer> data = sheets[0].getObjectHandle().getKey("/Contents").getStreamData();
  std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  ASSERT_EQ(std::sscanf(content.c_str(), "q\n%lf %lf %lf %lf %lf %lf cm\n/TsP0 Do\nQ", &a, &b, &c, &d, &e, &f), 6)
      << content;
  // The width sets the scale: 595.276 less 18 on both sides is 559.276, and divided by 612 that is
  // 0.91385. The height becomes 723.77, and half of the remaining 118.12 puts the page 59.061
  // above the bottom edge.
  EXPECT_NEAR(a, 0.91385, 1e-4);
  EXPECT_NEAR(d, 0.91385, 1e-4);
  EXPECT_NEAR(e, 18, 0.01);
  EXPECT_NEAR(f, 59.061, 0.01);
}

TEST_F(PageOperations, FilledFormValuesSurviveTwoUp) {
  std::string formBytes = MakeNeedAppearancesForm();
  ASSERT_NO_FATAL_FAILURE(OpenDocument(L"form.pdf", formBytes));
  StartLayoutJob(2);
  ASSERT_NO_FATAL_FAILURE(FinishOperation());
  EXPECT_EQ(gToast.text, L"已排成 1 页 · Ctrl+Z 撤销");
  // The toast only counts sheets. The different source shows that the page in the window is the
  // new sheet and not the original form page.
  EXPECT_NE(gDoc.pages[0].sourceId, gDoc.sources[0].id);
  std::wstring saved = SaveDocumentAs(L"form-two-up-saved.pdf");
  Host("qpdf --check", saved);
  std::string text = Host("pdftotext", saved, " -");
  EXPECT_NE(text.find("Kept Value"), std::string::npos) << text;
  EXPECT_NE(text.find("Form page"), std::string::npos) << text;
}

TEST_F(PageOperations, LayoutsKeepTheBookmarksAndValuesWithoutAppearance) {
  // Page 1 shows a filled field that has no appearance in the file; the outline is Intro (page
  // 1) holding Details (page 2), then End (page 3). Expected: the page number each entry opens,
  // in the window and in the saved file.
  struct Case {
    int mode;
    // Rows are zero-based sheet indexes, while the saved text holds depth, title and one-based
    // page, separated by tabs. Two-up puts pages 1 and 2 on sheet 0 and page 3 on sheet 1, hence
    // 0, 0, 1 here and 1, 1, 2 in the file.
    std::vector<int> rows;
    const char* saved;
  } cases[] = {{1, {0, 1, 2}, "0\tIntro\t1\n1\tDetails\t2\n0\tEnd\t3\n"},
               {2, {0, 0, 1}, "0\tIntro\t1\n1\tDetails\t1\n0\tEnd\t2\n"},
               {4, {0, 0, 0}, "0\tIntro\t1\n1\tDetails\t1\n0\tEnd\t1\n"}};
  for (const Case& c : cases) {
    SetUp();
    const std::wstring tag = L"kept-" + std::to_wstring(c.mode);
    ASSERT_NO_FATAL_FAILURE(OpenDocument(tag + L".pdf", MakeOutlinedFilledForm()));
    StartLayoutJob(c.mode);
    ASSERT_NO_FATAL_FAILURE(FinishOperation());
    std::vector<int> rows;
    for (const OutlineRow& row : BuildOutline()) rows.push_back(row.pageIndex);
    EXPECT_EQ(rows, c.rows) << c.mode;

    std::wstring saved = SaveDocumentAs(tag + L"-saved.pdf");
    Host("qpdf --check", saved);
    std::string text = Host("pdftotext", saved, " -");
    EXPECT_NE(text.find("Kept Value"), std::string::npos) << c.mode << ": " << text;
    EXPECT_NE(text.find("Page 3"), std::string::npos) << c.mode << ": " << text;
    EXPECT_EQ(Host("python3 '" + std::string(OUTLINE_SCRIPT) + "'", saved), c.saved) << c.mode;
  }
}

TEST_F(PageOperations, BlankPageRemovalTakesExactlyTheBlankScans) {
  ASSERT_NO_FATAL_FAILURE(OpenDocument(L"scan.pdf", MakeScanLikePdf()));
  InsertBlankPage();  // after page 1: blank without rendering
  ASSERT_EQ(gDoc.pages.size(), 6u);
  StartBlankPageJob();
  EXPECT_EQ(gToast.text, L"正在找空白页…");
  ASSERT_NO_FATAL_FAILURE(FinishOperation());
  EXPECT_EQ(gToast.text, L"已删除 3 张空白页 · Ctrl+Z 撤销");
  std::vector<int> left;
  // pageIndex is the position in the scanned file, so it tells which pages survived and not just
  // how many. Indexes 1 and 3 and the inserted page are gone.
  for (const PageItem& p : gDoc.pages) left.push_back(p.pageIndex);
  EXPECT_EQ(left, (std::vector<int>{0, 2, 4}));

  std::wstring saved = SaveDocumentAs(L"scan-saved.pdf");
  Host("qpdf --check", saved);
  EXPECT_EQ(PageCountOf(Host("pdfinfo", saved)), 3);
  std::string text = Host("pdftotext", saved, " -");
  for (const char* page : {"Page 1", "Page 3", "Page 5"}) EXPECT_NE(text.find(page), std::string::npos) << page;

  // Pages with markup are never taken.
  UndoRedo(false);
  MarkupObject mark;
  mark.pageId = gDoc.pages[2].id;  // the second scan page, blank
  gDoc.marks.push_back(mark);
  StartBlankPageJob();
  ASSERT_NO_FATAL_FAILURE(FinishOperation());
  EXPECT_EQ(gToast.text, L"已删除 2 张空白页 · Ctrl+Z 撤销");
}

TEST_F(PageOperations, TrimCutsTheWhiteMarginsOfPagesThatHaveThem) {
  ASSERT_NO_FATAL_FAILURE(OpenDocument(L"trim.pdf", MakeWhitePdf({Heading("Margins"), ""})));
  TrimMargins();
  // This toast appears when the job starts; the result replaces it with the count.
  EXPECT_EQ(gToast.text, L"正在找白边…");
  ASSERT_NO_FATAL_FAILURE(FinishOperation());
  EXPECT_EQ(gToast.text, L"已裁掉 1 页的白边 · Ctrl+Z 撤销");
  EXPECT_LT(gDoc.pages[0].widthPt, 300);
  EXPECT_EQ(gDoc.pages[1].sourceId, gDoc.sources[0].id);  // all white: left alone
  std::wstring saved = SaveDocumentAs(L"trim-saved.pdf");
  std::vector<std::vector<double>> boxes = CropBoxesOf(Host("pdfinfo -box -f 1 -l 2", saved));
  ASSERT_EQ(boxes.size(), 2u);
  // The cut leaves a little white beside the heading: the new left edge lies between 50 and 72,
  // not on the first letter.
  EXPECT_GT(boxes[0][0], 50);   // left of the heading at x 72
  EXPECT_LT(boxes[0][0], 72);
  EXPECT_GT(boxes[0][1], 600);  // only the heading near the top stays
  EXPECT_EQ(boxes[1], (std::vector<double>{0, 0, 612, 792}));

  // All white pages only: nothing to trim.
  gSelection = {gDoc.pages[1].id, gDoc.pages[1].id};
  // With no boxes given, the job looks for the margins itself. Finding none still sends a result,
  // which FinishOperation needs to see the busy state end.
  StartCropJob({gDoc.pages[1].id}, {});
  ASSERT_NO_FATAL_FAILURE(FinishOperation());
  EXPECT_EQ(gToast.text, L"没有找到能裁掉的白边");
}

}  // namespace
