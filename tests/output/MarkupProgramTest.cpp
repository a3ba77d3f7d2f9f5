// The whole program with a file that holds its own markup: the marks are read back when it opens,
// the first page is turned (Ctrl+4, Ctrl+R) and the document saved in place (Ctrl+S). The saved
// file holds every mark once, its record turned with the page, the stamp's picture (whose original
// file is gone by then: it comes from what opening the file read back) and the note's text whole;
// the marks show in the render of the turned page where they were placed, turned with it.
#include <gtest/gtest.h>

#include <windows.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "engine/MarkupRecord.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/HostTools.h"
#include "support/ProgramRun.h"
#include "support/ProgramSave.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;

namespace {

MarkupObject Mark(MarkupKind kind, int32_t pageId, FloatRect rect, float r, float g, float b) {
  MarkupObject m;
  m.kind = kind;
  m.pageId = pageId;
  m.rects = {rect};
  m.color[0] = r;
  m.color[1] = g;
  m.color[2] = b;
  m.strokeWidth = 0.01f;
  return m;
}

std::vector<MarkupRecord> RecordsOfPage(QPDFPageObjectHelper page) {
  std::vector<MarkupRecord> records;
  QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
  if (!annots.isArray()) return records;
  for (QPDFObjectHandle a : annots.aitems()) {
    MarkupRecord r;
    if (a.hasKey("/TessaroData") && ParseMarkupRecord(FromUtf8(a.getKey("/TessaroData").getUTF8Value()), r))
      records.push_back(r);
  }
  return records;
}

TEST(MarkupProgram, MarksReadBackAreSavedAgainWithTheTurnedPage) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::wstring folder = MakeTestFolder(L"markprogram");
  TestPdfOptions options;
  options.pages = {TestPage{}, TestPage{}};
  options.pages[0].fill = options.pages[1].fill = "1 1 1";
  options.pages[1].rotate = 90;

  std::wstring stamp = folder + L"\\stamp.png";
  std::string stampBytes = EncodeTestImage(GUID_ContainerFormatPng, 30, 30);
  ASSERT_TRUE(WriteTestFile(stamp, stampBytes));
  const std::wstring noteText = std::wstring(L"便签") + L'\x1f' + L"end";
  Job make = MakeSaveJob(folder + L"\\marked.pdf", {MakePage(1, 1, 0), MakePage(2, 1, 1)},
                         {MakePdfSource(1, MakeTestPdf(options), L"source")});
  const FloatRect box{0.1f, 0.1f, 0.4f, 0.3f};
  make.marks.push_back(Mark(MarkupKind::Rectangle, 1, box, 1, 0.5f, 0));
  MarkupObject picture = Mark(MarkupKind::ImageStamp, 1, {0.6f, 0.6f, 0.8f, 0.75f}, 0, 0, 0);
  picture.imagePath = stamp;
  make.marks.push_back(picture);
  MarkupObject note = Mark(MarkupKind::Note, 1, {0.1f, 0.8f, 0.15f, 0.85f}, 0, 0, 0);
  note.text = noteText;
  make.marks.push_back(note);
  MarkupObject ink = Mark(MarkupKind::Ink, 2, {0.2f, 0.2f, 0.8f, 0.8f}, 0.8f, 0, 0.8f);
  ink.points = {{0.2f, 0.2f}, {0.8f, 0.8f}};
  make.marks.push_back(ink);
  WritePdf(make);
  ASSERT_TRUE(make.ok) << ToUtf8(make.error);
  DeleteFileW(stamp.c_str());
  const std::wstring pdf = make.output;

  // The second shot, once the test has sent its keys and the window has settled (the turn has
  // ended), tells the test that the window will take Ctrl+S.
  std::wstring opened = folder + L"\\opened.png", turned = folder + L"\\turned.png", sent = folder + L"\\sent";
  std::wstring script =
      L"size:1200,800;settled;shot:" + opened + L";waitfile:" + sent + L";settled;shot:" + turned + L";wait:60000;quit";
  ProgramRun run;
  run.cleanUp.push_back(sent);
  ASSERT_TRUE(StartProgramWindow(run, ScriptArguments(script, {pdf}))) << "no visible main window";
  HWND window = run.window;
  ASSERT_TRUE(WaitForFile(opened, kProgramWaitMs));

  PressKeysIn(window, {VK_CONTROL, '4'});  // the contact sheet, page 1 selected
  PressKeysIn(window, {VK_CONTROL, 'R'});  // page 1 turned right
  WaitForDocument(run, L"marked", 1);
  ASSERT_TRUE(TellScript(sent));
  ASSERT_TRUE(WaitForFile(turned, kStateWaitMs));
  SavedAndClosed ended = SaveInPlaceAndClose(run, pdf, L"marked");
  ASSERT_TRUE(ended.read);
  EXPECT_TRUE(ended.closed) << "the saved window did not close";
  ASSERT_TRUE(ended.after != ended.before) << "Ctrl+S did not save the file in place";

  EXPECT_EQ(RunQpdfCheck(pdf), 0);
  auto saved = OpenSaved(pdf);
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*saved).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(PageRotate(pages[0]), 90);
  EXPECT_EQ(PageRotate(pages[1]), 90);
  std::vector<MarkupRecord> first = RecordsOfPage(pages[0]), second = RecordsOfPage(pages[1]);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].kind, 5);
  EXPECT_EQ(first[0].turns, 1);  // the page's turn, now part of its /Rotate
  EXPECT_EQ(first[1].kind, 2);
  EXPECT_EQ(DecodeRecordImage(first[1].image), stampBytes);
  EXPECT_EQ(first[2].kind, 7);
  EXPECT_EQ(first[2].text, noteText);
  EXPECT_EQ(second[0].kind, 3);
  EXPECT_EQ(second[0].points.size(), 2u);

  // The page as displayed now: turned right, the box from the top-left corner went to the top
  // right, (x, y) -> (1 - y, x).
  std::string host = HostPathOf(pdf);
  if (host.empty()) GTEST_SKIP() << "not running under Wine";
  std::string out;
  int code = -1;
  std::string prefix = HostPathOf(folder) + "/page";
  ASSERT_TRUE(RunHostCommand("pdftoppm -r 36 -f 1 -l 1 '" + host + "' '" + prefix + "'", out, code) && code == 0) << out;
  std::string ppm;
  ASSERT_TRUE(ReadTestFile(folder + L"\\page-1.ppm", ppm));
  int width = 0, height = 0;
  ASSERT_EQ(sscanf(ppm.c_str(), "P6 %d %d 255", &width, &height), 2);
  const size_t start = ppm.size() - static_cast<size_t>(width) * height * 3;
  EXPECT_GT(width, height);
  auto orange = [&](double fx0, double fy0, double fx1, double fy1) {
    int n = 0;
    for (int y = static_cast<int>(fy0 * height); y < static_cast<int>(fy1 * height); ++y)
      for (int x = static_cast<int>(fx0 * width); x < static_cast<int>(fx1 * width); ++x) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + (static_cast<size_t>(y) * width + x) * 3);
        if (p[0] > 220 && p[1] > 100 && p[1] < 160 && p[2] < 40) ++n;
      }
    return n;
  };
  EXPECT_GT(orange(1 - box.y1, box.x0, 1 - box.y0, box.x1), 20);
  EXPECT_EQ(orange(box.x0, box.y0, box.x1, box.y1), 0);
}

}  // namespace
