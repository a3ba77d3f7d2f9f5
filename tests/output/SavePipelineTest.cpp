// The save pipeline end to end: pages of PDFs, images and blank pages assembled with qpdf,
// written beside the target and moved over it; read back with qpdf in this process.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "OutputTestImages.h"
#include "SaveTestSupport.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "output/OutputFiles.h"
#include "output/SavePipeline.h"
#include "output/TempFiles.h"
#include "output/TextUtf8.h"
#include "support/DamagedPdfs.h"
#include "support/ExpandingPdfs.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // nothing is posted by these tests

namespace {

bool HasTempFile(const std::wstring& folder) {
  for (const auto& name : ListFolder(folder))
    if (name.size() > 4 && name.substr(name.size() - 4) == L".tmp") return true;
  return false;
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  ReadTestFile(path, bytes);
  return bytes;
}

std::string RawStream(QPDFObjectHandle stream) {
  auto data = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

QPDFObjectHandle PageImage(QPDFPageObjectHelper page) {
  return page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
}

class SavePipeline : public ::testing::Test {
 protected:
  WicScope com;
  std::wstring folder = MakeTestFolder(L"save");
};

// Saves that ask PDFium what the window shows, as the program's saves do.
class SaveAsShown : public SavePipeline {
 protected:
  static void SetUpTestSuite() { StartWorker(); }
  static void TearDownTestSuite() { StopWorker(); }
};

TEST_F(SavePipeline, AssemblesPdfPagesImagesAndABlankPageInTheChosenOrderAndRotation) {
  TestPdfOptions a;
  a.pages = {{612, 792, "A1"}, {612, 792, "A2", 90}, {612, 792, "A3"}};
  a.title = "Source A";
  TestPdfOptions b;
  b.pages = {{595, 842, "B1"}, {595, 842, "B2"}};
  std::string jpeg = MakePhotoJpeg(com.wic, 1200, 800, 0.9f);
  std::string png = MakePhotoPng(com.wic, 400, 600, true);
  std::wstring pngPath = folder + L"\\picture.png";  // read from the file: no bytes kept
  ASSERT_TRUE(WriteTestFile(pngPath, png));

  Job job = MakeSaveJob(folder + L"\\merged.pdf",
                        {MakePage(1, 2, 1), MakePage(2, 1, 0, 1), MakePage(3, 3, 0),
                         MakePage(4, 1, 1, 2), MakePage(5, 5, 0, 1), MakePage(6, 4, 0),
                         MakePage(7, 1, 2, 3), MakePage(8, 2, 0)},
                        {MakePdfSource(1, MakeTestPdf(a), L"a"), MakePdfSource(2, MakeTestPdf(b), L"b"),
                         MakeImageSource(3, jpeg, folder + L"\\photo.jpg"),
                         MakeImageSource(4, "", pngPath), MakeBlankSource(5, 300, 400)});
  job.settings.title = L"合并的文件";
  int64_t expectedInput = 0;
  for (const Source& s : job.sources) expectedInput += s.bytes ? int64_t(s.bytes->size()) : 0;
  expectedInput += int64_t(png.size());
  WritePdf(job);

  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(job.outputPath, job.output);
  EXPECT_EQ(job.inputBytes, expectedInput);
  EXPECT_EQ(job.outputBytes, int64_t(ReadBytes(job.output).size()));
  EXPECT_TRUE(job.notice.empty());
  EXPECT_FALSE(HasTempFile(folder));
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  CopyFileW(job.output.c_str(), (SharedOutputFolder(L"save") + L"\\merged.pdf").c_str(), FALSE);

  auto pdf = OpenSaved(job.output);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(pages.size(), 8u);
  struct Expect {
    const char* text;  // page content marker; empty for image and blank pages
    double width, height;
    int rotate;
  } expected[] = {
      {"(B2)", 595, 842, 0},   {"(A1)", 612, 792, 90},        {"", 842, 842.0 * 800 / 1200, 0},
      {"(A2)", 612, 792, 270}, {"", 300, 400, 90},             {"", 595, 892.5, 0},
      {"(A3)", 612, 792, 270}, {"(B1)", 595, 842, 0},
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    auto box = pages[i].getMediaBox().getArrayAsRectangle();
    EXPECT_NEAR(box.urx - box.llx, expected[i].width, 0.001);
    EXPECT_NEAR(box.ury - box.lly, expected[i].height, 0.001);
    EXPECT_EQ(PageRotate(pages[i]), expected[i].rotate);
    if (*expected[i].text) {
      EXPECT_NE(PageContent(pages[i]).find(expected[i].text), std::string::npos);
    }
  }
  // The JPEG is embedded byte for byte; the transparent PNG became RGB samples over white.
  QPDFObjectHandle photo = PageImage(pages[2]);
  EXPECT_TRUE(photo.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
  EXPECT_EQ(RawStream(photo), jpeg);
  QPDFObjectHandle picture = PageImage(pages[5]);
  EXPECT_TRUE(picture.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
  auto samples = picture.getStreamData(qpdf_dl_all);
  ASSERT_EQ(samples->getSize(), 400u * 600u * 3u);
  EXPECT_EQ(samples->getBuffer()[0], 255);  // left half transparent -> white
  EXPECT_EQ(samples->getBuffer()[2], 255);
  EXPECT_TRUE(PageContent(pages[4]).empty());  // the blank page

  // The first file (b) holds no information to copy, and a's stays behind; the title setting is
  // the only entry.
  QPDFObjectHandle info = pdf->getTrailer().getKey("/Info");
  ASSERT_TRUE(info.isDictionary());
  EXPECT_EQ(info.getKeys(), std::set<std::string>{"/Title"});
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), ToUtf8(L"合并的文件"));
  EXPECT_FALSE(pdf->isEncrypted());
}

TEST_F(SavePipeline, PageListedTwiceIsWrittenTwice) {
  Job job = MakeSaveJob(folder + L"\\twice.pdf", {MakePage(1, 1, 0), MakePage(2, 1, 0, 1)},
                        {MakePdfSource(1, MakeSimplePdf(1), L"one")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  auto pdf = OpenSaved(job.output);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(PageRotate(pages[0]), 0);
  EXPECT_EQ(PageRotate(pages[1]), 90);
}

// A page listed twice in a merge is copied into the output once; the second listing must not
// take the first one's edits with it (a turn given twice, a watermark drawn twice).
TEST_F(SavePipeline, APageListedTwiceInAMergeGetsEachListingsEditsOnce) {
  Job job = MakeSaveJob(folder + L"\\twice-merged.pdf",
                        {MakePage(1, 1, 0, 1), MakePage(2, 2, 0), MakePage(3, 1, 0, 1), MakePage(4, 1, 0)},
                        {MakePdfSource(1, MakeSimplePdf(1), L"one"), MakePdfSource(2, MakeSimplePdf(1), L"two")});
  job.settings.watermarkText = L"WMARK";
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  auto pdf = OpenSaved(job.output);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(pages.size(), 4u);
  const int turns[] = {90, 0, 90, 0};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(PageRotate(pages[i]), turns[i]) << i;
    EXPECT_EQ(pages[i].getObjectHandle().getKey("/Contents").getArrayNItems(),
              pages[1].getObjectHandle().getKey("/Contents").getArrayNItems())
        << "page " << i << " holds another listing's watermark";
  }
}

TEST_F(SavePipeline, SavesOverTheFileItReadsFrom) {
  // The source is read from its file (no bytes kept), which is also the output; saved twice in a
  // row, also as the save job saves, letting go of what it read once the file is in place.
  for (const bool releaseLater : {false, true}) {
    SCOPED_TRACE(releaseLater ? "released later" : "released at once");
    std::wstring target = folder + (releaseLater ? L"\\open-later.pdf" : L"\\open.pdf");
    ASSERT_TRUE(WriteTestFile(target, WithInfo(MakeSimplePdf(3), {{"/Title", "Open"}})));
    Source source = MakePdfSource(1, "", L"open");
    source.bytes = nullptr;
    source.path = target;
    for (int round = 0; round < 2; ++round) {
      Job job = MakeSaveJob(target, {MakePage(1, 1, 2, 1), MakePage(2, 1, 0)}, {source});
      if (round == 1) job.pages = {MakePage(1, 1, 0), MakePage(2, 1, 1)};  // the saved file's two pages
      WritePdf(job, nullptr, releaseLater);
      ASSERT_TRUE(job.ok) << round << ": " << ToUtf8(job.error);
      EXPECT_FALSE(HasTempFile(folder));
    }
    auto pdf = OpenSaved(target);
    auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(PageContent(pages[0]).find("(Page 3)"), std::string::npos);
    EXPECT_EQ(PageRotate(pages[0]), 90);
    EXPECT_EQ(pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Open");
  }
}

TEST_F(SavePipeline, DocumentInformationFollowsTheSettings) {
  std::string pdf = WithInfo(MakeSimplePdf(2), {{"/Title", "Report"}, {"/Author", "Zhang 张"}});
  struct Case {
    const char* name;
    bool clearInfo;
    std::wstring title;
    bool intermediate;
    bool withBlank;
    std::map<std::string, std::string> expected;  // empty: no /Info at all
  } cases[] = {
      {"kept", false, L"", false, false, {{"/Title", "Report"}, {"/Author", "Zhang 张"}}},
      {"retitled", false, L"新标题", false, false, {{"/Title", "新标题"}, {"/Author", "Zhang 张"}}},
      {"cleared", true, L"", false, false, {}},
      {"cleared with title", true, L"Only", false, false, {{"/Title", "Only"}}},
      {"intermediate", false, L"Ignored", true, false, {}},
      {"combined with a blank page", false, L"", false, true, {{"/Title", "Report"}, {"/Author", "Zhang 张"}}},
      {"combined, cleared", true, L"", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageItem> pages{MakePage(1, 1, 0), MakePage(2, 1, 1)};
    std::vector<Source> sources{MakePdfSource(1, pdf, L"report")};
    if (c.withBlank) {
      pages.push_back(MakePage(3, 2, 0));
      sources.push_back(MakeBlankSource(2, 595, 842));
    }
    Job job = MakeSaveJob(folder + L"\\info.pdf", pages, sources);
    job.settings.clearInfo = c.clearInfo;
    job.settings.title = c.title;
    job.intermediate = c.intermediate;
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    auto saved = OpenSaved(job.output);
    QPDFObjectHandle info = saved->getTrailer().getKey("/Info");
    std::map<std::string, std::string> actual;
    if (info.isDictionary())
      for (auto [key, value] : info.ditems()) actual[key] = value.getUTF8Value();
    EXPECT_EQ(actual, c.expected);
  }
}

// What a reader of the output needs: the password that opens it (empty: it is not encrypted).
struct PasswordCase {
  const char* name;
  std::string sourcePassword;  // of source 1 (empty: not encrypted)
  PasswordMode mode;
  std::string newPassword;
  bool withBlank;
  bool intermediate;
  std::string opensWith;       // empty: the output is not encrypted
  std::wstring notice;
};

TEST_F(SavePipeline, PasswordsAreKeptSetAndRemoved) {
  const std::string chinese = ToUtf8(L"密码123");
  PasswordCase cases[] = {
      {"keep the source's", "src-pw", PasswordMode::Keep, "", false, false, "src-pw", L""},
      {"keep, combined", "src-pw", PasswordMode::Keep, "", true, false, "", L"合并后的文件没有密码"},
      {"set", "", PasswordMode::Set, chinese, false, false, chinese, L""},
      {"set over the source's", "src-pw", PasswordMode::Set, "new", true, false, "new", L""},
      {"set with an empty password", "", PasswordMode::Set, "", false, false, "", L""},
      {"remove", "src-pw", PasswordMode::Remove, "", false, false, "", L""},
      {"intermediate", "src-pw", PasswordMode::Set, "new", false, true, "", L""},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdfOptions options;
    options.pages = {{612, 792, "Secret"}};
    options.userPassword = c.sourcePassword;
    options.title = "Locked";
    std::vector<PageItem> pages{MakePage(1, 1, 0)};
    std::vector<Source> sources{MakePdfSource(1, MakeTestPdf(options), L"locked", c.sourcePassword)};
    if (c.withBlank) {
      pages.push_back(MakePage(2, 2, 0));
      sources.push_back(MakeBlankSource(2, 595, 842));
    }
    Job job = MakeSaveJob(folder + L"\\protected.pdf", pages, sources);
    job.settings.passwordMode = c.mode;
    job.settings.newPassword = c.newPassword;
    job.intermediate = c.intermediate;
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(job.notice, c.notice);
    EXPECT_EQ(RunQpdfCheck(job.output, c.opensWith), 0);
    if (c.opensWith.empty()) {
      EXPECT_FALSE(OpenSaved(job.output)->isEncrypted());
      continue;
    }
    EXPECT_ANY_THROW(OpenSaved(job.output));                // no password
    EXPECT_ANY_THROW(OpenSaved(job.output, "wrong"));       // a wrong one
    auto pdf = OpenSaved(job.output, c.opensWith.c_str());
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream, string, file;
    ASSERT_TRUE(pdf->isEncrypted(R, P, V, stream, string, file));
    EXPECT_EQ(R, 6);
    EXPECT_EQ(stream, QPDF::e_aesv3);
    EXPECT_NE(PageContent(pdf->getAllPages().at(0)).find("(Secret)"), std::string::npos);
    if (c.mode == PasswordMode::Keep) {  // the source's information comes along, decrypted and re-encrypted
      EXPECT_EQ(pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Locked");
    }
  }
  // One protected output for the command-line checks on the build machine.
  Job job = MakeSaveJob(SharedOutputFolder(L"save") + L"\\protected.pdf", {MakePage(1, 1, 0)},
                        {MakePdfSource(1, MakeSimplePdf(3), L"plain")});
  job.settings.passwordMode = PasswordMode::Set;
  job.settings.newPassword = "cli-pw";
  WritePdf(job);
  EXPECT_TRUE(job.ok);
}

// A failed save leaves the existing output exactly as it was and no temporary file behind.
TEST_F(SavePipeline, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  const std::string oldBytes = MakeTestPdf({{{612, 792, "Old"}}});
  const std::string good = MakeSimplePdf(2);
  TestPdfOptions locked;
  locked.pages = {{612, 792, "L"}};
  locked.userPassword = "right";
  std::string damaged = good.substr(0, good.size() / 3);

  struct Case {
    const char* name;
    std::vector<Source> sources;
    std::vector<PageItem> pages;
    std::wstring error;  // expected message
    int setup;           // 0 none, 1 read-only target, 2 target held open
  } cases[] = {
      {"read-only target", {MakePdfSource(1, good, L"g")}, {MakePage(1, 1, 0)}, kSaveWriteFailed, 1},
      {"target held open", {MakePdfSource(1, good, L"g")}, {MakePage(1, 1, 0)}, kSaveWriteFailed, 2},
      {"damaged source", {MakePdfSource(1, damaged, L"d")}, {MakePage(1, 1, 0)}, kSaveFailed, 0},
      {"wrong source password", {MakePdfSource(1, MakeTestPdf(locked), L"l", "wrong")},
       {MakePage(1, 1, 0)}, kSaveFailed, 0},
      {"missing source password", {MakePdfSource(1, MakeTestPdf(locked), L"l")},
       {MakePage(1, 1, 0)}, kSaveFailed, 0},
      {"page beyond the source", {MakePdfSource(1, good, L"报告")}, {MakePage(1, 1, 0), MakePage(2, 1, 5)},
       L"「报告」读出来的页数和打开时不一样，没有存储。", 0},
      {"vanished image", {MakeImageSource(1, "", folder + L"\\gone.jpg")}, {MakePage(1, 1, 0)},
       L"有一张图片打不开了，可能已经被移走或删除。", 0},
      {"page whose source is missing", {MakePdfSource(1, good, L"g")}, {MakePage(1, 1, 0), MakePage(2, 99, 0)},
       kSaveSourceMissing, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring target = folder + L"\\open.pdf";
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteTestFile(target, oldBytes));
    Job job = MakeSaveJob(target, c.pages, c.sources);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.setup == 1) SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    if (c.setup == 2)
      held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    WritePdf(job);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(job.ok);
    if (!c.error.empty()) {
      EXPECT_EQ(job.error, c.error);
    }
    EXPECT_FALSE(job.error.empty());
    EXPECT_EQ(ReadBytes(target), oldBytes);
    EXPECT_FALSE(HasTempFile(folder));
    EXPECT_EQ(job.outputBytes, 0);
  }
}

// A page that PDFium shows but qpdf cannot read (its dictionary holds a number too large for 64
// bits, or it sits in an object stream that qpdf stops reading), or such a content stream, such
// resources or such an annotation, is never left out of the saved file: the save fails naming the
// page as the user knows it, and the old file stays. The pages qpdf reads still save, and so does
// a page whose annotation no reader can read (the window never showed it): it is left out.
TEST_F(SaveAsShown, PagesQpdfCannotReadFailTheSaveNamingThePage) {
  const std::string oldBytes = MakeTestPdf({{{612, 792, "Old"}}});
  const std::string huge = MakeUnreadablePagePdf(UnreadablePage::HugeNumber);
  const std::string broken = MakeUnreadablePagePdf(UnreadablePage::BrokenObjectStream);
  const std::string annotation = MakeUnreadableAnnotationPdf();
  const std::string unseen = MakeUnseenAnnotationPdf();
  const std::string content = MakeUnreadablePartPdf(UnreadablePart::ContentStream);
  const std::string resources = MakeUnreadablePartPdf(UnreadablePart::Resources);
  struct Case {
    const char* name;
    const std::string& pdf;
    std::vector<int32_t> indexes;  // source pages in output order
    std::vector<int32_t> numbers;  // their places in the open document (none: output order)
    std::wstring error;  // empty: the save succeeds
  } cases[] = {
      {"number too large, every page", huge, {0, 1, 2}, {}, L"第 2 页在原文件里读不出来，可能有损坏，没有存储。"},
      {"number too large, pages of a larger document",
       huge,
       {2, 1},
       {7, 9},
       L"第 9 页在原文件里读不出来，可能有损坏，没有存储。"},
      {"broken object stream", broken, {0, 2, 1}, {}, L"第 2 页在原文件里读不出来，可能有损坏，没有存储。"},
      {"an annotation in an object stream qpdf stops reading",
       annotation,
       {0, 1},
       {},
       L"第 2 页上有批注在原文件里读不出来，可能有损坏，没有存储。"},
      {"number too large, the other pages", huge, {2, 0}, {}, L""},
      {"an annotation qpdf cannot read, the page without it", annotation, {0}, {}, L""},
      {"broken object stream, the page before it", broken, {0}, {}, L""},
      {"a content stream qpdf cannot read", content, {1, 0}, {}, L"第 2 页在原文件里读不出来，可能有损坏，没有存储。"},
      {"resources qpdf cannot read", resources, {0, 1}, {}, L"第 1 页在原文件里读不出来，可能有损坏，没有存储。"},
      {"an annotation no reader can read", unseen, {0, 1}, {}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring target = folder + L"\\damaged.pdf";
    ASSERT_TRUE(WriteTestFile(target, oldBytes));
    std::vector<PageItem> pages;
    for (size_t k = 0; k < c.indexes.size(); ++k)
      pages.push_back(MakePage(static_cast<int32_t>(k + 1), 1, c.indexes[k]));
    Job job = MakeSaveJob(target, pages, {MakePdfSource(1, c.pdf, L"damaged")});
    job.pageNumbers = c.numbers;
    WritePdf(job);
    EXPECT_FALSE(HasTempFile(folder));
    if (!c.error.empty()) {
      EXPECT_FALSE(job.ok);
      EXPECT_EQ(job.error, c.error);
      EXPECT_EQ(ReadBytes(target), oldBytes);
      continue;
    }
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    auto pdf = OpenSaved(target);
    auto saved = QPDFPageDocumentHelper(*pdf).getAllPages();
    ASSERT_EQ(saved.size(), c.indexes.size());
    for (size_t k = 0; k < saved.size(); ++k) {
      EXPECT_NE(PageContent(saved[k]).find("(Page " + std::to_string(c.indexes[k] + 1) + ")"), std::string::npos) << k;
      QPDFObjectHandle annots = saved[k].getObjectHandle().getKey("/Annots");
      if (annots.isArray()) {
        for (QPDFObjectHandle annot : annots.aitems()) EXPECT_TRUE(annot.isDictionary()) << k;
      }
    }
  }
}

// Whether the window shows an annotation qpdf cannot read is asked of PDFium; when it cannot be
// asked (the program is ending), the save refuses rather than guess, and the old file stays.
TEST_F(SaveAsShown, AnUnreadableAnnotationRefusesWhenPdfiumCannotBeAsked) {
  const std::string oldBytes = MakeTestPdf({{{612, 792, "Old"}}});
  const std::wstring target = folder + L"\\unasked.pdf";
  ASSERT_TRUE(WriteTestFile(target, oldBytes));
  Job job = MakeSaveJob(target, {MakePage(1, 1, 1)}, {MakePdfSource(1, MakeUnseenAnnotationPdf(), L"unseen")});
  StopWorker();
  WritePdf(job);
  StartWorker();
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, L"第 1 页上有批注在原文件里读不出来，可能有损坏，没有存储。");
  EXPECT_EQ(ReadBytes(target), oldBytes);
  EXPECT_FALSE(HasTempFile(folder));
}

// The pixels of a WIC bitmap of 32-bit BGRA as a render (released here).
Render FromBitmap(IWICBitmap* bitmap) {
  Render r;
  if (!bitmap) return r;
  UINT w = 0, h = 0;
  bitmap->GetSize(&w, &h);
  std::vector<BYTE> bgra(static_cast<size_t>(w) * h * 4);
  if (SUCCEEDED(bitmap->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data()))) {
    r.width = static_cast<int>(w);
    r.height = static_cast<int>(h);
    for (size_t i = 0; i < bgra.size(); i += 4) {
      r.pixels += static_cast<char>(bgra[i + 2]);
      r.pixels += static_cast<char>(bgra[i + 1]);
      r.pixels += static_cast<char>(bgra[i]);
    }
  }
  bitmap->Release();
  return r;
}

// Where two renders of one page differ beyond what two engines' fonts and smoothing make: sizes
// more than 2 pixels apart, or a cell of a 10 x 10 grid that is drawn on in one and empty in the
// other. Empty when they agree.
std::string RenderDifference(const Render& shown, const Render& saved) {
  if (std::abs(shown.width - saved.width) > 2 || std::abs(shown.height - saved.height) > 2)
    return "size " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + " shown, " +
           std::to_string(saved.width) + "x" + std::to_string(saved.height) + " saved";
  std::string cells;
  for (int cy = 0; cy < 10; ++cy)
    for (int cx = 0; cx < 10; ++cx) {
      const FloatRect cell{cx / 10.f, cy / 10.f, (cx + 1) / 10.f, (cy + 1) / 10.f};
      auto drawn = [&](const Render& r) {
        const int all = r.Count(cell, {128, 128, 128}, 255, 0);
        return all == 0 ? 0.0 : 1.0 - static_cast<double>(r.Count(cell, {255, 255, 255}, 60, 0)) / all;
      };
      const double a = drawn(shown), b = drawn(saved);
      if ((a > 0.1 && b < 0.005) || (b > 0.1 && a < 0.005))
        cells += " (" + std::to_string(cx) + "," + std::to_string(cy) + ")";
    }
  return cells.empty() ? cells : "cells" + cells;
}

// The render turned clockwise by quarter turns.
Render Turned(Render r, int turns) {
  for (int t = 0; t < (turns & 3); ++t) {
    Render out;
    out.width = r.height;
    out.height = r.width;
    out.pixels.resize(r.pixels.size());
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x)
        out.pixels.replace((static_cast<size_t>(y) * out.width + x) * 3, 3, r.pixels,
                           (static_cast<size_t>(r.height - 1 - x) * r.width + y) * 3, 3);
    r = std::move(out);
  }
  return r;
}

std::wstring WithoutSpaces(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (!iswspace(c) && c != 0) out += c;
  return out;
}

// References with a wrong generation, inherited attributes from a /Parent outside the page tree
// and /Rotate values past what a page turns by: PDFium reads each its own way, and the saved file
// shows every page as the window did. Its text (pdftotext) and its render (pdftoppm) match
// PDFium's text and render of the source page, and qpdf finds nothing wrong in it.
TEST_F(SaveAsShown, WrongGenerationsAndOddAttributesSaveWhatTheWindowShows) {
  struct Case {
    const char* name;
    std::string pdf;
    int userTurns = 0;
    int savedRotate = -1;  // page 1's /Rotate in the saved file (-1: not checked)
  } cases[] = {
      {"contents", MakeWrongGenerationPdf(WrongGeneration::Contents)},
      {"contents-piece", MakeWrongGenerationPdf(WrongGeneration::ContentsPiece)},
      {"image", MakeWrongGenerationPdf(WrongGeneration::Image)},
      {"form", MakeWrongGenerationPdf(WrongGeneration::Form)},
      {"annots", MakeWrongGenerationPdf(WrongGeneration::Annots)},
      {"link", MakeWrongGenerationPdf(WrongGeneration::LinkDestination)},
      {"mediabox", MakeWrongGenerationPdf(WrongGeneration::MediaBox)},
      {"parent", MakeWrongGenerationPdf(WrongGeneration::ParentOutsideTree), 0, 90},
      {"rotate-huge", MakeRotatedPagePdf("1000000000"), 0, 270},
      {"rotate-real", MakeRotatedPagePdf("90.5"), 1, 180},
      {"rotate-least", MakeRotatedPagePdf("-2147483648"), 0, 270},
      {"rotate-beyond", MakeRotatedPagePdf("4294967296"), 0, 0},
      {"rotate-exponent", MakeRotatedPagePdf("1e9"), 0, 0},
      {"rotate-unsigned", MakeRotatedPagePdf("3000000000"), 0, 270},
      {"rotate-float", MakeRotatedPagePdf("269.99999999"), 0, 270},
      {"rotate-saturated", MakeRotatedPagePdf("-100000000000000000000.0"), 3, 180},
      {"kids", MakeWrongGenerationPdf(WrongGeneration::Kids)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring target = folder + L"\\" + FromUtf8(c.name) + L".pdf";
    Source source = MakePdfSource(1, c.pdf, FromUtf8(c.name));
    Job job = MakeSaveJob(target, {MakePage(1, 1, 0, c.userTurns), MakePage(2, 1, 1)}, {source});
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    auto pdf = OpenSaved(target);
    auto saved = QPDFPageDocumentHelper(*pdf).getAllPages();
    ASSERT_EQ(saved.size(), 2u);
    if (c.savedRotate >= 0) {
      EXPECT_EQ(PageRotate(saved[0]), c.savedRotate);
    }
    if (std::string(c.name) == "link") {
      QPDFObjectHandle dest = saved[0].getObjectHandle().getKey("/Annots").getArrayItem(0).getKey("/Dest");
      ASSERT_TRUE(dest.isArray());
      EXPECT_EQ(dest.getArrayItem(0).getObjGen(), saved[1].getObjectHandle().getObjGen());
    }
    if (!UnderWine(target)) continue;
    EXPECT_NE(HostCommand("qpdf --check '" + HostPathOf(target) + "'").find("No syntax or stream encoding errors"),
              std::string::npos);
    std::vector<Render> renders = RenderPages(target, folder, c.name, 0, "-scale-to 200");
    ASSERT_EQ(renders.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const Render shown = Turned(FromBitmap(RenderSourceSync(source, k, 200)), k == 0 ? c.userTurns : 0);
      EXPECT_EQ(RenderDifference(shown, renders[static_cast<size_t>(k)]), "");
      std::wstring text;
      for (const TextChar& ch : PageCharsSync(source, k)) text.push_back(ch.ch);
      const std::string host = HostCommand("pdftotext -f " + std::to_string(k + 1) + " -l " + std::to_string(k + 1) +
                                           " '" + HostPathOf(target) + "' - 2>/dev/null");
      EXPECT_EQ(WithoutSpaces(FromUtf8(host)), WithoutSpaces(text));
      EXPECT_NE(WithoutSpaces(text).find(L"Page" + std::to_wstring(k + 1)), std::wstring::npos);
    }
  }
}

// The document's page 3 written as object 6 1 (the cross-reference table says so too), while every
// reference to it says "6 0 R".
std::string WithPageThreeOfGenerationOne(std::string pdf) {
  const size_t at = pdf.find("\n6 0 obj") + 1;
  char row[32];
  std::snprintf(row, sizeof row, "%010lld 00000 n", static_cast<long long>(at));
  pdf[at + 2] = '1';
  const size_t entry = pdf.find(row, pdf.find("xref"));
  if (entry != std::string::npos) pdf[entry + 15] = '1';
  return pdf;
}

// The destination a link's /Dest or go-to action's /D names, looked up by name where it is one.
QPDFObjectHandle LinkDestination(QPDF& pdf, QPDFObjectHandle link) {
  QPDFObjectHandle dest = link.getKey("/Dest");
  if (dest.isNull()) dest = link.getKey("/A").getKey("/D");
  QPDFObjectHandle root = pdf.getRoot();
  if (dest.isName()) return root.getKey("/Dests").getKey(dest.getName());
  if (dest.isString()) {
    QPDFObjectHandle tree = root.getKey("/Names").getKey("/Dests");
    QPDFObjectHandle found;
    if (tree.isDictionary() && QPDFNameTreeObjectHelper(tree, pdf).findObject(dest.getStringValue(), found))
      return found;
    return QPDFObjectHandle::newNull();
  }
  return dest;
}

// The page (index) the window's first link on page `page` of the file leads to; -1 for none.
int WindowLinkTarget(const std::wstring& path, int page) {
  return OnWorker<int>([&] {
    std::vector<PageLink> links;
    WorkerDoc doc;
    if (LoadDocument(doc, path, std::nullopt).empty()) ReadPageLinks(doc, page, links);
    CloseWorkerDoc(doc);
    return links.empty() ? -1 : links[0].destPage;
  });
}

// A link on page 1 whose destination names page 3 with a wrong generation ("6 1 R" for the page,
// object 6 0): PDFium follows it to page 3, and the saved link leads to the saved copy of page 3,
// however the destination is written (directly, in a go-to action, as an object of its own,
// packed, by name, with every reference of the file naming a wrong generation), however the page
// tree, the annotation list or the annotation itself are reached, and in whatever order the pages
// are saved.
TEST_F(SavePipeline, ALinkToAPageNamedWithAWrongGenerationLeadsThereWhenSaved) {
  std::string everywhere = MakeWrongGenerationLinkPdf("/Dest [ 6 1 R /XYZ 0 300 0 ]");
  const size_t trailer = everywhere.find("trailer");
  for (size_t at = everywhere.find(" 0 R"); at < trailer; at = everywhere.find(" 0 R", at + 1))
    everywhere[at + 1] = '1';
  const std::string link = "/Dest [ 6 1 R /XYZ 0 300 0 ]";
  const RawPdfObject wrongKids{2, "<< /Type /Pages /Kids [ 4 0 R 5 0 R 6 1 R ] /Count 3 >>"};
  auto pageOne = [](const std::string& annots) {
    return RawPdfObject{4,
                        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 300 300 ] /Resources << /Font << /F1 3 0 R >> "
                        ">> /Contents 20 0 R " +
                            annots + " >>"};
  };
  const RawPdfObject namesTree{1, "<< /Type /Catalog /Pages 2 0 R /Names 40 1 R >>"};
  const std::vector<RawPdfObject> nameTree = {namesTree,
                                              {40, "<< /Dests 41 1 R >>"},
                                              {41, "<< /Kids [ 42 1 R ] >>"},
                                              {42, "<< /Limits [ (chap3) (chap3) ] /Names [ (chap3) 43 1 R ] >>"},
                                              {43, "<< /D [ 6 1 R /Fit ] >>"}};
  const std::vector<RawPdfObject> flatTree = {{1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 41 0 R >> >>"},
                                              {41, "<< /Names [ (chap3) [ 6 1 R /XYZ 0 300 0 ] ] >>"}};
  const std::vector<RawPdfObject> oldDests = {{1, "<< /Type /Catalog /Pages 2 0 R /Dests 44 1 R >>"},
                                              {44, "<< /chap3 [ 6 1 R /Fit ] >>"}};
  const struct Case {
    const char* name;
    std::string pdf;
  } cases[] = {
      {"dest", MakeWrongGenerationLinkPdf(link)},
      {"goto", MakeWrongGenerationLinkPdf("/A << /S /GoTo /D [ 6 1 R /XYZ 0 300 0 ] >>")},
      {"dest-object", MakeWrongGenerationLinkPdf("/Dest 30 0 R", {{30, "[ 6 1 R /XYZ 0 300 0 ]"}})},
      {"goto-object", MakeWrongGenerationLinkPdf("/A 31 0 R", {{31, "<< /S /GoTo /D [ 6 1 R /Fit ] >>"}})},
      {"packed", MakeWrongGenerationLinkPdf(link, {}, true)},
      {"everywhere", everywhere},
      {"kids", MakeWrongGenerationLinkPdf("/Dest [ 6 0 R /XYZ 0 300 0 ]", {wrongKids})},
      {"kids-and-dest", MakeWrongGenerationLinkPdf(link, {wrongKids})},
      {"page-of-generation-1", WithPageThreeOfGenerationOne(MakeWrongGenerationLinkPdf("/Dest [ 6 0 R /Fit ]"))},
      {"page-of-generation-1-named-so",
       WithPageThreeOfGenerationOne(MakeWrongGenerationLinkPdf("/Dest [ 6 1 R /Fit ]", {wrongKids}))},
      {"name-tree", MakeWrongGenerationLinkPdf("/Dest (chap3)", nameTree)},
      {"flat-name-tree", MakeWrongGenerationLinkPdf("/Dest (chap3)", flatTree)},
      {"old-dests", MakeWrongGenerationLinkPdf("/Dest /chap3", oldDests)},
      {"goto-name-tree", MakeWrongGenerationLinkPdf("/A << /S /GoTo /D (chap3) >>", nameTree)},
      {"goto-old-dests", MakeWrongGenerationLinkPdf("/A << /S /GoTo /D /chap3 >>", oldDests)},
      {"annots", MakeWrongGenerationLinkPdf(link, {pageOne("/Annots 14 1 R"), {14, "[ 13 0 R ]"}})},
      {"annotation", MakeWrongGenerationLinkPdf(link, {pageOne("/Annots [ 13 1 R ]")})},
      {"direct-annotation",
       MakeWrongGenerationLinkPdf(link, {pageOne("/Annots [ << /Type /Annot /Subtype /Link /Rect [ 40 140 160 180 ] "
                                                 "/Border [ 0 0 0 ] " +
                                                 link + " >> ]")})},
  };
  struct WorkerScope {
    WorkerScope() { StartWorker(); }
    ~WorkerScope() { StopWorker(); }
  } worker;
  const std::vector<int> orders[] = {{0, 1, 2}, {2, 1, 0}};
  for (const Case& c : cases) {
    const std::wstring original = folder + L"\\link-" + FromUtf8(c.name) + L"-original.pdf";
    ASSERT_TRUE(WriteTestFile(original, c.pdf));
    EXPECT_EQ(WindowLinkTarget(original, 0), 2) << c.name;
    for (const std::vector<int>& order : orders) {
      SCOPED_TRACE(std::string(c.name) + (order[0] == 0 ? "" : " reversed"));
      const std::wstring target = folder + L"\\link-" + FromUtf8(c.name) + L".pdf";
      std::vector<PageItem> pages;
      for (int index : order) pages.push_back(MakePage(index + 1, 1, index));
      Job job = MakeSaveJob(target, pages, {MakePdfSource(1, c.pdf, FromUtf8(c.name))});
      WritePdf(job);
      ASSERT_TRUE(job.ok) << ToUtf8(job.error);
      EXPECT_EQ(RunQpdfCheck(target), 0);
      auto pdf = OpenSaved(target);
      auto saved = QPDFPageDocumentHelper(*pdf).getAllPages();
      ASSERT_EQ(saved.size(), 3u);
      QPDFObjectHandle annot = saved[order[0] == 0 ? 0 : 2].getObjectHandle().getKey("/Annots").getArrayItem(0);
      EXPECT_EQ(DestPage(LinkDestination(*pdf, annot), saved), order[0] == 0 ? 2 : 0);
      EXPECT_EQ(WindowLinkTarget(target, order[0] == 0 ? 0 : 2), order[0] == 0 ? 2 : 0);
    }
  }
}

// A process other than this one that runs now.
DWORD OtherRunningProcess() {
  DWORD found = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID != 0 && entry.th32ProcessID != GetCurrentProcessId() &&
        IsProcessRunning(entry.th32ProcessID))
      found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

// A save ended by a crash or a kill left its output under construction beside the target; the
// next save to that target removes it once its process no longer runs, and nothing else.
TEST_F(SavePipeline, LeftoversOfEndedSavesToTheTargetGo) {
  const DWORD other = OtherRunningProcess();
  ASSERT_NE(other, 0u);
  const std::wstring target = folder + L"\\report.pdf";
  const std::wstring ended = target + L".4000000000.tmp", running = target + L"." + std::to_wstring(other) + L".tmp";
  const std::wstring elsewhere = folder + L"\\notes.pdf.4000000000.tmp", nearMiss = target + L".4000000000.tmp.bak";
  for (const std::wstring& path : {ended, running, elsewhere, nearMiss}) ASSERT_TRUE(WriteTestFile(path, "partial"));
  Job job = MakeSaveJob(target, {MakePage(1, 1, 0)}, {MakePdfSource(1, MakeSimplePdf(1), L"one")});
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(GetFileAttributesW(ended.c_str()), INVALID_FILE_ATTRIBUTES);
  for (const std::wstring& path : {running, elsewhere, nearMiss})
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << ToUtf8(path);
  EXPECT_EQ(RunQpdfCheck(target), 0);
}

// Every kind of content is written now; blank pages with the OCR layer on need no recognition,
// and markup of a page that is not saved is left out.
TEST_F(SavePipeline, BlankPagesWithTheOcrLayerAndMarkupOfUnsavedPagesSaveAsTheyAre) {
  const std::string oldBytes = MakeTestPdf({{{612, 792, "Old"}}});
  MarkupObject ink;
  ink.kind = MarkupKind::Ink;
  ink.pageId = 2;
  ink.points = {{0.1f, 0.1f}, {0.2f, 0.2f}};
  struct Case {
    const char* name;
    std::vector<MarkupObject> marks;
    std::wstring watermark;
    bool pageNumbers;
    bool ocr;
    bool intermediate;
    bool blankOnly;
    std::wstring error;  // empty: the save goes through
  } cases[] = {
      {"OCR layer of blank pages only", {}, L"", false, true, false, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring target = folder + L"\\kept.pdf";
    ASSERT_TRUE(WriteTestFile(target, oldBytes));
    Job job = c.blankOnly ? MakeSaveJob(target, {MakePage(2, 2, 0)}, {MakeBlankSource(2, 300, 300)})
                          : MakeSaveJob(target, {MakePage(1, 1, 0), MakePage(2, 1, 1)},
                                        {MakePdfSource(1, MakeSimplePdf(2), L"g")});
    job.marks = c.marks;
    job.settings.watermarkText = c.watermark;
    job.settings.pageNumbers = c.pageNumbers;
    job.settings.ocrLayer = c.ocr;
    job.intermediate = c.intermediate;
    WritePdf(job);
    EXPECT_EQ(job.ok, c.error.empty());
    EXPECT_EQ(job.error, c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(ReadBytes(target), oldBytes);
    }
    EXPECT_FALSE(HasTempFile(folder));
  }
  // Markup of a page that is not saved is left out.
  Job job = MakeSaveJob(folder + L"\\other.pdf", {MakePage(1, 1, 0)}, {MakePdfSource(1, MakeSimplePdf(2), L"g")});
  job.marks = {ink};
  WritePdf(job);
  EXPECT_TRUE(job.ok) << ToUtf8(job.error);
}

TEST_F(SavePipeline, VanishedFolderGivesTheWriteMessage) {
  std::wstring gone = folder + L"\\gone";
  CreateDirectoryW(gone.c_str(), nullptr);
  RemoveDirectoryW(gone.c_str());
  Job job = MakeSaveJob(gone + L"\\out.pdf", {MakePage(1, 1, 0)}, {MakePdfSource(1, MakeSimplePdf(1), L"g")});
  WritePdf(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, kSaveWriteFailed);
  EXPECT_EQ(GetFileAttributesW(gone.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A folder on a nearly full file system with a file "open.pdf" in it, prepared on the build
// machine when it can mount one (TESSARO_FULL_DIR holds the folder's Windows path). The disk
// fills up in the three ways a save meets it: inside one huge write, at the end of one of many
// medium streams (where the writer flushes from a destructor), and inside the encryption filter.
// A target another program holds for a moment right after it changed (a virus scanner, a sync
// client) is replaced once it lets go; the case of one that never lets go is among the failures.
TEST_F(SavePipeline, ATargetHeldForAMomentIsReplacedOnceItIsLetGo) {
  std::wstring target = folder + L"\\held.pdf";
  ASSERT_TRUE(WriteTestFile(target, MakeTestPdf({{{612, 792, "Old"}}})));
  HANDLE held =
      CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Let go 300 ms after the new copy is begun, so the hold lasts into the move.
  const std::wstring temp = MakeTempPathFor(target);
  std::thread holder([held, temp] {
    for (int i = 0; i < 2000 && GetFileAttributesW(temp.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(5);
    Sleep(300);
    CloseHandle(held);
  });
  Job job = MakeSaveJob(target, {MakePage(1, 1, 1)}, {MakePdfSource(1, MakeSimplePdf(2), L"g")});
  WritePdf(job);
  holder.join();
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  QPDF saved;
  saved.processFile(ToUtf8(target).c_str());
  EXPECT_EQ(QPDFPageDocumentHelper(saved).getAllPages().size(), 1u);
  EXPECT_FALSE(HasTempFile(folder));
}

// A source whose page tree is too deep to walk safely is not saved from: the save fails with its
// message instead of overflowing the stack, and the old file stays.
TEST_F(SavePipeline, APageTreeTooDeepToWalkFailsTheSave) {
  const std::string oldBytes = MakeTestPdf({{{612, 792, "Old"}}});
  const std::wstring target = folder + L"\\deep.pdf";
  ASSERT_TRUE(WriteTestFile(target, oldBytes));
  const std::string deep = MakeDeepPageTreePdf(10000);
  Source source;  // made here: the helper's own page count would walk the tree with qpdf
  source.id = 1;
  source.bytes = std::make_shared<const ByteVector>(deep.begin(), deep.end());
  source.displayName = L"deep";
  source.pageCount = 1;
  Job job = MakeSaveJob(target, {MakePage(1, 1, 0)}, {source});
  WritePdf(job);
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.error, kSaveFailed);
  EXPECT_EQ(ReadBytes(target), oldBytes);
  EXPECT_FALSE(HasTempFile(folder));
}

// A compressing save writes attachments and metadata as they are stored: an attachment that
// inflates to 128 MB is never decoded to be compressed again (its stored bytes come out unchanged),
// while the page's own streams are.
TEST_F(SavePipeline, CompressingLeavesAttachmentsAndMetadataAsStored) {
  const std::string pdf = MakeAttachmentBombPdf(128u << 20);
  ASSERT_LT(pdf.size(), 400000u);
  QPDF source;
  source.processMemoryFile("source", pdf.data(), pdf.size());
  auto attachmentOf = [](QPDF& doc) {
    return doc.getRoot()
        .getKey("/Names")
        .getKey("/EmbeddedFiles")
        .getKey("/Names")
        .getArrayItem(1)
        .getKey("/EF")
        .getKey("/F");
  };
  const std::string storedFile = RawStream(attachmentOf(source));
  const std::string storedMetadata = RawStream(source.getRoot().getKey("/Metadata"));
  Job job = MakeSaveJob(folder + L"\\compact.pdf", {MakePage(1, 1, 0)}, {MakePdfSource(1, pdf, L"bomb")});
  job.compress = true;
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  QPDF saved;
  saved.processFile(ToUtf8(job.output).c_str());
  EXPECT_EQ(RawStream(attachmentOf(saved)), storedFile);
  EXPECT_EQ(RawStream(saved.getRoot().getKey("/Metadata")), storedMetadata);
  EXPECT_LT(job.outputBytes, static_cast<int64_t>(pdf.size()) + 100000);
}

// A compressing save removes only what PDFium does not draw: a page whose content is "[[] /X Do]"
// (an array does not nest for PDFium, so X is drawn) keeps X and loses Y, which it never draws.
TEST_F(SavePipeline, CompressingKeepsWhatPdfiumDraws) {
  const std::string pdf = MakeContentPdf("[[] /X Do]");
  Job job = MakeSaveJob(folder + L"\\kept.pdf", {MakePage(1, 1, 0)}, {MakePdfSource(1, pdf, L"kept")});
  job.compress = true;
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  auto saved = OpenSaved(job.output);
  QPDFObjectHandle page = QPDFPageDocumentHelper(*saved).getAllPages().at(0).getObjectHandle();
  EXPECT_EQ(page.getKey("/Resources").getKey("/XObject").getKeys(), std::set<std::string>{"/X"});
}

// Streams whose data inflates far beyond anything a page draws (340 MB of spaces from a few
// kilobytes) are written as they are stored by every save, compressing or not: measured with a
// bound, never decoded whole, so the save stays small in memory and the file keeps its bytes.
TEST_F(SavePipeline, StreamsThatInflateFarAreWrittenAsStored) {
  constexpr uint64_t kDecoded = 340ull << 20;
  Pl_Flate::setCompressionLevel(1);  // stored bytes unlike what a save's level 9 would make of them
  struct Fixture {
    const char* name;
    std::string pdf;
    bool metadata;
  } fixtures[] = {
      {"content-twice", MakeInflatingPdf(InflatingStream::PageContent, kDecoded, true), false},
      {"content-once", MakeInflatingPdf(InflatingStream::PageContent, kDecoded, false), false},
      {"metadata-twice", MakeInflatingPdf(InflatingStream::Metadata, kDecoded, true), true},
  };
  auto inflating = [](QPDF& doc, bool metadata) {
    QPDFObjectHandle page = doc.getAllPages().at(0);
    return metadata ? doc.getRoot().getKey("/Metadata") : page.getKey("/Contents");
  };
  for (const Fixture& f : fixtures) {
    QPDF source;
    source.processMemoryFile("source", f.pdf.data(), f.pdf.size());
    const std::string stored = RawStream(inflating(source, f.metadata));
    const std::string filter = inflating(source, f.metadata).getDict().getKey("/Filter").unparse();
    for (bool compress : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (compress ? " compressed" : " plain"));
      const uint64_t before = PeakMemoryOf(GetCurrentProcess());
      Job job = MakeSaveJob(folder + L"\\" + FromUtf8(f.name) + (compress ? L"-small.pdf" : L".pdf"),
                            {MakePage(1, 1, 0), MakePage(2, 1, 1)}, {MakePdfSource(1, f.pdf, FromUtf8(f.name))});
      job.compress = compress;
      WritePdf(job);
      ASSERT_TRUE(job.ok) << ToUtf8(job.error);
      EXPECT_LT(PeakMemoryOf(GetCurrentProcess()), before + (150ull << 20));
      auto saved = OpenSaved(job.output);
      QPDFObjectHandle stream = inflating(*saved, f.metadata);
      ASSERT_TRUE(stream.isStream());
      EXPECT_EQ(stream.getDict().getKey("/Filter").unparse(), filter);
      EXPECT_TRUE(RawStream(stream) == stored) << "the stored bytes changed";
      EXPECT_LT(job.outputBytes, static_cast<int64_t>(f.pdf.size()) + 100000);
      if (compress && UnderWine(job.output)) {  // the check inflates the stream in full: once a file
        EXPECT_NE(
            HostCommand("qpdf --check '" + HostPathOf(job.output) + "'").find("No syntax or stream encoding errors"),
            std::string::npos);
      }
    }
  }
}

TEST_F(SavePipeline, FullDiskLeavesTheOldFile) {
  const char* full = std::getenv("TESSARO_FULL_DIR");
  std::wstring dir = full ? FromUtf8(full) : L"";
  std::wstring target = dir + L"\\open.pdf";
  std::string before = ReadBytes(target);
  if (dir.empty() || before.empty()) GTEST_SKIP() << "no small file system was prepared for this run";
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(dir.c_str(), &free, nullptr, nullptr));
  ASSERT_LT(free.QuadPart, 1024u * 1024u) << "the prepared file system is not nearly full";

  // Photos that do not fit in what is left.
  std::string big = MakePhotoJpeg(com.wic, 3000, 2000, 0.9f);
  std::vector<Source> photos;
  std::vector<PageItem> photoPages;
  for (int i = 0; i < 4; ++i) {
    photos.push_back(MakeImageSource(i + 1, PadJpeg(big, 200000 * i), dir + L"\\p.jpg"));
    photoPages.push_back(MakePage(i + 1, i + 1, 0));
  }
  std::string bulky = MakeBulkyPdf(12, 60000);
  std::vector<PageItem> bulkyPages;
  for (int i = 0; i < 12; ++i) bulkyPages.push_back(MakePage(i + 1, 1, i));

  struct Case {
    const char* name;
    bool photos;
    bool password;
  } cases[] = {{"photos", true, false}, {"many streams", false, false}, {"encrypted", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job = c.photos ? MakeSaveJob(target, photoPages, photos)
                       : MakeSaveJob(target, bulkyPages, {MakePdfSource(1, bulky, L"bulky")});
    if (c.password) {
      job.settings.passwordMode = PasswordMode::Set;
      job.settings.newPassword = "secret";
    }
    WritePdf(job);
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, kSaveWriteFailed);
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_FALSE(HasTempFile(dir));
  }
}

TEST_F(SavePipeline, CompressingPhotosMakesTheFileSmallerAndNeverLarger) {
  // Large camera-like photos: scaled to 2000 px on the long side and re-encoded.
  std::string photo = MakePhotoJpeg(com.wic, 4000, 3000, 0.95f);
  QPDF built;
  built.emptyPDF();
  for (int i = 0; i < 2; ++i) {
    // Each photo on a PDF page of its own (with its metadata, as cameras store it).
    std::string data = PadJpeg(photo, 400000);
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&built, data);
    image.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode >>"));
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 800 600] /Resources << /XObject << >> >> >>");
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&built, std::string("q 800 0 0 600 0 0 cm /Im0 Do Q")));
    QPDFPageDocumentHelper(built).addPage(QPDFPageObjectHelper(built.makeIndirectObject(page)), false);
  }
  QPDFWriter writer(built);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  std::string photos(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

  Job job = MakeSaveJob(folder + L"\\photos（压缩）.pdf", {MakePage(1, 1, 0), MakePage(2, 1, 1)},
                        {MakePdfSource(1, photos, L"photos")});
  job.compress = true;
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(job.inputBytes, int64_t(photos.size()));
  EXPECT_LT(job.outputBytes, job.inputBytes / 2);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  auto pdf = OpenSaved(job.output);
  for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    QPDFObjectHandle image = PageImage(page);
    EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 2000);
    EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 1500);
  }
  CopyFileW(job.output.c_str(), (SharedOutputFolder(L"save") + L"\\compressed.pdf").c_str(), FALSE);

  // An already compact document: its picture stays as it was and the file does not grow.
  std::string small = MakePhotoJpeg(com.wic, 640, 480, 0.75f, 3, 0);
  std::wstring smallPath = folder + L"\\small.jpg";
  ASSERT_TRUE(WriteTestFile(smallPath, small));
  Job first = MakeSaveJob(folder + L"\\compact.pdf", {MakePage(1, 1, 0), MakePage(2, 2, 0)},
                          {MakeImageSource(1, small, smallPath), MakePdfSource(2, MakeSimplePdf(1), L"t")});
  WritePdf(first);
  ASSERT_TRUE(first.ok);
  std::string compact = ReadBytes(first.output);
  Job again = MakeSaveJob(folder + L"\\compact（压缩）.pdf", {MakePage(1, 1, 0), MakePage(2, 1, 1)},
                          {MakePdfSource(1, compact, L"compact")});
  again.compress = true;
  WritePdf(again);
  ASSERT_TRUE(again.ok) << ToUtf8(again.error);
  EXPECT_LE(again.outputBytes, again.inputBytes);
  auto out = OpenSaved(again.output);
  EXPECT_EQ(RawStream(PageImage(out->getAllPages().at(0))), small);
}

TEST_F(SavePipeline, IntermediatePdfOfAJob) {
  TestPdfOptions options;
  options.pages = {{612, 792, "X"}};
  options.userPassword = "pw";
  options.title = "T";
  Job job = MakeSaveJob(L"", {MakePage(1, 1, 0)}, {MakePdfSource(1, MakeTestPdf(options), L"x", "pw")});
  job.settings.title = L"Title";
  std::wstring path, error;
  ASSERT_TRUE(SaveJobToTempPdf(job, path, error)) << ToUtf8(error);
  EXPECT_NE(path.find(L"\\Tessaro\\temp\\export-"), std::wstring::npos);
  auto pdf = OpenSaved(path);
  EXPECT_FALSE(pdf->isEncrypted());
  EXPECT_FALSE(pdf->getTrailer().hasKey("/Info"));
  pdf.reset();
  DeleteFileW(path.c_str());

  // The path is reported also when writing fails; no file exists then.
  Job broken = MakeSaveJob(L"", {MakePage(1, 1, 0)}, {MakePdfSource(1, "garbage", L"g")});
  EXPECT_FALSE(SaveJobToTempPdf(broken, path, error));
  EXPECT_NE(path.find(L"export-"), std::wstring::npos);
  EXPECT_EQ(error, kSaveFailed);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
