// The read-only probes on files made here with qpdf.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <memory>

#include "engine/EngineRecords.h"
#include "output/DocumentProbes.h"
#include "output/Job.h"
#include "output/SavePipeline.h"
#include "support/TestPdfs.h"

namespace {

using Edit = std::function<void(QPDF&, std::vector<QPDFObjectHandle>& pages)>;

// A PDF of `count` pages changed by `edit`, written to a new file; returns its path.
std::wstring MakePdfFile(const std::wstring& name, int count, const Edit& edit,
                      const std::string& userPassword = "", const std::string& ownerPassword = "") {
  std::string bytes = MakeSimplePdf(count);
  QPDF pdf;
  // qpdf reads from this buffer without copying it, so bytes must stay alive and unchanged as long
  // as pdf does. Declaring bytes first ensures that it is destroyed last.
  pdf.processMemoryFile("test", bytes.data(), bytes.size());
  std::vector<QPDFObjectHandle> pages;
  // The handles refer to the page objects inside pdf, so a replaceKey made by edit through pages
  // changes the document that is written below. Indexes are zero-based: pages.at(2) is page 3.
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) pages.push_back(page.getObjectHandle());
  if (edit) edit(pdf, pages);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // With a fixed file identifier, the /ID does not change from run to run.
  writer.setStaticID(true);
  // The owner password alone decides whether the file is encrypted. An empty user password with an
  // owner password gives a file that is encrypted yet opens without asking; a user password passed
  // without an owner password has no effect.
  if (!ownerPassword.empty())
    writer.setR6EncryptionParameters(userPassword.c_str(), ownerPassword.c_str(), true, true, true, true, true,
                                     true, qpdf_r3p_full, true);
  writer.write();
  // getBuffer works only after write() has finished, and hands ownership of the buffer to the
  // caller, hence the unique_ptr.
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  // Made on the first call and shared by all later ones, so each test has to pass a name of its
  // own; a repeated name would lead to the same path.
  static std::wstring folder = MakeTestFolder(L"inspect");
  std::wstring path = folder + L"\\" + name + L".pdf";
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is recorded
  // and the path is returned all the same.
  EXPECT_TRUE(WriteTestFile(path, std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize())));
  return path;
}

// Links the item upwards only. The caller must set /First on the parent and /Next on the sibling
// before it, or the item cannot be reached from the root. The item is an indirect object because
// several others refer to it. A null dest leaves /Dest out altogether.
QPDFObjectHandle OutlineItem(QPDF& pdf, QPDFObjectHandle parent, const std::string& title, QPDFObjectHandle dest) {
  QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
  item.replaceKey("/Parent", parent);
  if (!dest.isNull()) item.replaceKey("/Dest", dest);
  return item;
}

QPDFObjectHandle DestTo(QPDFObjectHandle page) {
  QPDFObjectHandle dest = QPDFObjectHandle::newArray();
  dest.appendItem(page);
  dest.appendItem(QPDFObjectHandle::newName("/Fit"));
  return dest;
}

TEST(InspectOutline, NestedEntriesMissingAndNamedDestinations) {
  // The tree is A with its child B, then C and D beside A. C has no /Dest at all, and D gives a
  // name that this edit defines nowhere.
  std::wstring path = MakePdfFile(L"outline", 3, [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    QPDFObjectHandle a = OutlineItem(pdf, outlines, "A", DestTo(pages.at(0)));
    QPDFObjectHandle b = OutlineItem(pdf, a, "B", DestTo(pages.at(2)));
    QPDFObjectHandle c = OutlineItem(pdf, outlines, "章节 C", QPDFObjectHandle::newNull());
    QPDFObjectHandle d = OutlineItem(pdf, outlines, "D", QPDFObjectHandle::newString("named"));
    a.replaceKey("/First", b);
    a.replaceKey("/Next", c);
    c.replaceKey("/Next", d);
    outlines.replaceKey("/First", a);
    pdf.getRoot().replaceKey("/Outlines", outlines);
  });
  // Each line is depth, title and page number counted from 1, with children listed before the next
  // sibling. B sits one level down and points at pages.at(2), so it reads 1|B|3; C and D lead to
  // no page and read 0.
  EXPECT_EQ(InspectOutline(path), (std::vector<std::wstring>{L"0|A|1", L"1|B|3", L"0|章节 C|0", L"0|D|0"}));
}

TEST(InspectOutline, LongAndLoopingOutlinesStopAfter501Lines) {
  std::wstring longPath = MakePdfFile(L"outline600", 1, [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    // Not set until the first pass ends; the i == 0 branch attaches the first item to the root
    // instead, so no key is ever put on an empty handle.
    QPDFObjectHandle previous;
    for (int i = 0; i < 600; ++i) {
      QPDFObjectHandle item = OutlineItem(pdf, outlines, "E" + std::to_string(i), DestTo(pages.at(0)));
      if (i == 0)
        outlines.replaceKey("/First", item);
      else
        previous.replaceKey("/Next", item);
      previous = item;
    }
    pdf.getRoot().replaceKey("/Outlines", outlines);
  });
  EXPECT_EQ(InspectOutline(longPath).size(), 501u);

  std::wstring loopPath = MakePdfFile(L"outlineloop", 1, [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    QPDFObjectHandle a = OutlineItem(pdf, outlines, "A", DestTo(pages.at(0)));
    // A is both its own sibling and its own child, so neither the walk sideways nor the walk down
    // reaches an end. Only a limit on the number of lines can stop it, whichever link is followed
    // first.
    a.replaceKey("/Next", a);
    a.replaceKey("/First", a);
    outlines.replaceKey("/First", a);
    pdf.getRoot().replaceKey("/Outlines", outlines);
  });
  EXPECT_EQ(InspectOutline(loopPath).size(), 501u);
  EXPECT_TRUE(InspectOutline(L"C:\\no\\such\\file.pdf").empty());
}

TEST(ReadPageRotations, InheritedAsStoredAndNonIntegers) {
  std::wstring path = MakePdfFile(L"rotate", 3, [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    // 450 is a full turn plus 90, and is expected back as 450: the probe does not reduce angles to
    // the range below 360.
    pages.at(0).replaceKey("/Rotate", QPDFObjectHandle::newInteger(450));
    // A real number does not count even when its value is whole. It also hides the 180 set on the
    // page tree, so page 2 reads 0; page 3 has no entry of its own and reads 180.
    pages.at(1).replaceKey("/Rotate", QPDFObjectHandle::newReal(std::string("90.0")));
    pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(180));
  });
  std::wstring error;
  EXPECT_EQ(ReadPageRotations(path, error), (std::vector<int>{450, 0, 180}));
  EXPECT_TRUE(error.empty());
  // error was just seen to be empty, so the text found next can only come from this call.
  EXPECT_TRUE(ReadPageRotations(L"C:\\no\\such\\file.pdf", error).empty());
  EXPECT_FALSE(error.empty());
}

TEST(ReadFormFieldValues, TextCheckBoxesAndParents) {
  std::wstring path = MakePdfFile(L"form", 1, [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    auto widget = [&](const std::string& dict) {
      return pdf.makeIndirectObject(QPDFObjectHandle::parse(dict));
    };
    QPDFObjectHandle name = widget("<< /FT /Tx /T (name) /V (张三) /Subtype /Widget /Rect [0 0 10 10] >>");
    QPDFObjectHandle empty = widget("<< /FT /Tx /T (empty) /Subtype /Widget /Rect [0 0 10 10] >>");
    QPDFObjectHandle yes = widget("<< /FT /Btn /T (agree) /V /Yes /AS /Yes /Subtype /Widget /Rect [0 0 10 10] >>");
    // With neither /V nor /AS, a button is expected to read /Off, whereas the text field above
    // without /V reads as an empty string.
    QPDFObjectHandle off = widget("<< /FT /Btn /T (other) /Subtype /Widget /Rect [0 0 10 10] >>");
    // The field type stands only on the parent and the value only on the kid. The names are joined
    // with a dot to address.city, and the parent gets no entry of its own in the expected map.
    QPDFObjectHandle parent = widget("<< /T (address) /FT /Tx >>");
    QPDFObjectHandle kid = widget("<< /T (city) /V (Bern) /Subtype /Widget /Rect [0 0 10 10] >>");
    // The parsed literal holds raw UTF-8 bytes, which a PDF reader would take for PDFDocEncoding.
    // newUnicodeString stores the text in an encoding that PDF strings can mark as Unicode.
    name.replaceKey("/V", QPDFObjectHandle::newUnicodeString("张三"));
    kid.replaceKey("/Parent", parent);
    parent.replaceKey("/Kids", QPDFObjectHandle::newArray({kid}));
    // The page lists the widgets, so kid is here and parent is not; /Fields below lists the top of
    // the field tree, so there it is the other way round.
    QPDFObjectHandle annots = QPDFObjectHandle::newArray({name, empty, yes, off, kid});
    pages.at(0).replaceKey("/Annots", annots);
    QPDFObjectHandle acro = QPDFObjectHandle::newDictionary();
    acro.replaceKey("/Fields", QPDFObjectHandle::newArray({name, empty, yes, off, parent}));
    pdf.getRoot().replaceKey("/AcroForm", acro);
  });
  std::map<std::wstring, std::wstring> expected = {
      {L"name", L"张三"}, {L"empty", L""}, {L"agree", L"/Yes"}, {L"other", L"/Off"}, {L"address.city", L"Bern"}};
  EXPECT_EQ(ReadFormFieldValues(path), expected);
}

TEST(FirstPageProbes, OwnImagesAnnotationsCropBoxAndFonts) {
  std::wstring path = MakePdfFile(L"own", 2, [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    // The streams carry no /Subtype, so the expected count of 2 rests on the key names: /TsIm0 and
    // /TsIm1 count, while /Im0 and the shorter /TsI do not.
    for (const char* key : {"/TsIm0", "/TsIm1", "/Im0", "/TsI"})
      xobjects.replaceKey(key, QPDFObjectHandle::newStream(&pdf, "q Q"));
    pages.at(0).getKey("/Resources").replaceKey("/XObject", xobjects);
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    // The two annotations differ only in /TessaroData, which is what makes the first one count as
    // own.
    annots.appendItem(pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /TessaroData (TS1) >>")));
    annots.appendItem(pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] >>")));
    pages.at(0).replaceKey("/Annots", annots);
    pages.at(0).replaceKey("/CropBox", QPDFObjectHandle::parse("[10 10 200 200]"));
    // Page 2 inherits a crop box and has no fonts of its own.
    pdf.getRoot().getKey("/Pages").replaceKey("/CropBox", QPDFObjectHandle::parse("[0 0 100 100]"));
    pages.at(1).replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  });
  EXPECT_EQ(CountOwnImages(path), 2);
  EXPECT_EQ(CountOwnAnnotations(path), 1);
  bool crop = false;
  EXPECT_TRUE(HasCropBoxAndFonts(path, 0, crop));
  EXPECT_TRUE(crop);
  // crop is still true from page 1, so the false expected next shows that the call wrote it and
  // that a crop box inherited from the page tree does not count.
  EXPECT_FALSE(HasCropBoxAndFonts(path, 1, crop));
  EXPECT_FALSE(crop);
  crop = true;
  EXPECT_FALSE(HasCropBoxAndFonts(path, 2, crop));  // index equal to the page count
  EXPECT_FALSE(crop);

  std::wstring plain = MakePdfFile(L"plain", 1, nullptr);
  EXPECT_EQ(CountOwnImages(plain), 0);
  EXPECT_EQ(CountOwnAnnotations(plain), 0);
  std::wstring noPages = MakePdfFile(L"nopages", 1, [](QPDF& pdf, std::vector<QPDFObjectHandle>&) {
    QPDFPageDocumentHelper helper(pdf);
    // getAllPages returns its own vector, so removing pages from the document does not disturb the
    // loop.
    for (auto& page : helper.getAllPages()) helper.removePage(page);
  });
  // -1 means that there is no first page to look at, just as for a file that cannot be opened; 0
  // is kept for a page without own images.
  EXPECT_EQ(CountOwnImages(noPages), -1);
  EXPECT_EQ(CountOwnAnnotations(noPages), -1);
  EXPECT_EQ(CountOwnImages(L"C:\\no\\such\\file.pdf"), -1);
}

TEST(CountPagesWithPassword, UserAndOwnerPasswords) {
  std::wstring user = MakePdfFile(L"userpw", 3, nullptr, "用户", "owner");
  std::wstring owner = MakePdfFile(L"ownerpw", 2, nullptr, "", "owner");
  std::wstring plain = MakePdfFile(L"nopw", 4, nullptr);
  struct Case {
    std::wstring path;
    std::string password;
    int pages;
    bool encrypted;
  } cases[] = {
      {user, "用户", 3, true}, {user, "owner", 3, true}, {user, "wrong", -1, false}, {user, "", -1, false},
      {owner, "", 2, true},   {plain, "", 4, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched
    // fails. After a wrong password the flag is expected to be false although the file is
    // encrypted.
    bool encrypted = !c.encrypted;
    EXPECT_EQ(CountPagesWithPassword(c.path, c.password, encrypted), c.pages) << c.password;
    EXPECT_EQ(encrypted, c.encrypted) << c.password;
  }
}

// Characters are cut out by position after an optional D: prefix, without checking for digits, as
// the row of letters shows. The time appears only when hour and minute are both there: 2024031509
// gives just the date. Seconds and the zone are dropped, and the time is not converted.
TEST(DocInfo, DatesFollowTheDisplayRule) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"D:20240315093000+08'00'", L"2024-03-15 09:30"},
      {L"D:20240315", L"2024-03-15"},
      {L"20240315", L"2024-03-15"},
      {L"D:2024031509", L"2024-03-15"},
      {L"D:2024", L"2024"},
      {L"", L""},
      {L"D:abcdefghijkl", L"abcd-ef-gh ij:kl"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInfoDate(c.in), c.out) << c.in;
}

TEST(DocInfo, TenRowsFromInfoVersionAndEncryption) {
  std::string bytes;
  std::wstring full = MakePdfFile(L"info", 1, [](QPDF& pdf, std::vector<QPDFObjectHandle>&) {
    QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("季度报告"));
    info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString("Ann"));
    info.replaceKey("/Subject", QPDFObjectHandle::newInteger(5));  // not a string
    info.replaceKey("/Creator", QPDFObjectHandle::newString("Writer"));
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString("D:20240315093000+08'00'"));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString("D:20240401"));
    // The information dictionary hangs on the trailer, not on the document root.
    pdf.getTrailer().replaceKey("/Info", info);
  });
  ASSERT_TRUE(ReadTestFile(full, bytes));
  std::vector<unsigned char> data(bytes.begin(), bytes.end());
  DocInfoRows expected = {
      {L"标题", L"季度报告"},   {L"作者", L"Ann"},      {L"主题", L""},
      {L"关键词", L""},         {L"制作软件", L"Writer"}, {L"生成软件", L""},
      {L"创建时间", L"2024-03-15 09:30"}, {L"修改时间", L"2024-04-01"},
      {L"PDF 版本", L"1.3"},    {L"密码", L"没有"},
  };
  // The probe takes either bytes or a path: here the bytes with an empty path, further down a null
  // pointer with the path. Both must give the same rows.
  DocInfoRows fromBytes = ReadDocInfoOfPdf(&data, L"", "");
  ASSERT_EQ(fromBytes.size(), 10u);
  expected.at(8).second = fromBytes.at(8).second;  // whatever version qpdf wrote
  // Row 8 of expected was just copied from the result and would match anything, so this line is
  // its real check.
  EXPECT_FALSE(fromBytes.at(8).second.empty());
  EXPECT_EQ(fromBytes, expected);
  EXPECT_EQ(ReadDocInfoOfPdf(nullptr, full, ""), expected);

  std::wstring user = MakePdfFile(L"infouser", 1, nullptr, "pw", "owner");
  std::wstring owner = MakePdfFile(L"infoowner", 1, nullptr, "", "owner");
  EXPECT_EQ(ReadDocInfoOfPdf(nullptr, user, "pw").at(9).second, L"打开要密码");
  // This file opens with an empty password but is encrypted, which gives the text for
  // restrictions; the one before needs its user password to open.
  EXPECT_EQ(ReadDocInfoOfPdf(nullptr, owner, "").at(9).second, L"有权限限制");
  EXPECT_TRUE(ReadDocInfoOfPdf(nullptr, user, "").empty());
  DocInfoRows none = ReadDocInfoOfPdf(nullptr, MakePdfFile(L"noinfo", 1, nullptr), "");
  ASSERT_EQ(none.size(), 10u);
  // Without an information dictionary the eight rows taken from it stay in the list with empty
  // values. Row 8, the version, is left out of the loop because it does not come from there.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(none.at(i).second, L"") << i;
  EXPECT_EQ(none.at(9).second, L"没有");
}

TEST(DocInfo, SourcesFromMemoryOrPathImagesAndBlanksGiveNothing) {
  std::wstring user = MakePdfFile(L"srcuser", 1, nullptr, "密码", "owner");
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(user, bytes));
  Source inMemory;
  inMemory.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  inMemory.path = L"C:\\gone\\moved.pdf";  // the bytes are read, not the path
  inMemory.password = "密码";
  DocInfoRows rows = ReadDocInfo(inMemory);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.at(9).second, L"打开要密码");

  Source onDisk;
  onDisk.path = user;
  onDisk.password = "密码";
  EXPECT_EQ(ReadDocInfo(onDisk), rows);

  // The copy keeps a path and password that just gave ten rows, so only the image flag can make
  // the result empty.
  Source image = onDisk;
  image.isImage = true;
  EXPECT_TRUE(ReadDocInfo(image).empty());
  Source blank;
  blank.blank = true;
  EXPECT_TRUE(ReadDocInfo(blank).empty());
}

// The probes as the oracle of the save pipeline: what a save wrote is read back.
TEST(InspectSavedFiles, InformationEncryptionRotationAndPageCount) {
  TestPdfOptions options;
  options.pages = {{612, 792, "One"}, {595, 842, "Two"}, {612, 792, "Three"}};
  options.title = "Old title";
  options.userPassword = "源密码";
  std::string bytes = MakeTestPdf(options);
  Source source;
  source.id = 4;
  source.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  source.displayName = L"source";
  source.pageCount = 3;
  source.password = "源密码";
  std::wstring dir = MakeTestFolder(L"inspectsaved");

  // Covers a new password, the source's own one kept, and none. An empty title leaves the old one
  // in place, so the last two cases expect Old title.
  struct Case {
    PasswordMode mode;
    std::string newPassword;
    std::wstring title;
    std::string openWith;   // the password the saved file opens with
    bool encrypted;
    const wchar_t* titleRow;
    const wchar_t* passwordRow;
  } cases[] = {
      {PasswordMode::Set, "新密码", L"季度报告", "新密码", true, L"季度报告", L"打开要密码"},
      {PasswordMode::Keep, "", L"", "源密码", true, L"Old title", L"打开要密码"},
      {PasswordMode::Remove, "", L"", "", false, L"Old title", L"没有"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Job job;
    job.output = dir + L"\\saved-" + std::to_wstring(n++) + L".pdf";
    job.sources = {source};
    for (int i = 0; i < 3; ++i) {
      PageItem page;
      page.id = 10 + i;
      page.sourceId = 4;
      page.pageIndex = 2 - i;  // reversed
      // Rotation counts quarter turns and follows the output order: the pages get 0, 1 and 2, read
      // back below as 0, 90 and 180 degrees.
      page.rotation = i;
      job.pages.push_back(page);
    }
    job.settings.passwordMode = c.mode;
    job.settings.newPassword = c.newPassword;
    job.settings.title = c.title;
    WritePdf(job);
    ASSERT_TRUE(job.ok) << std::string(job.error.begin(), job.error.end());
    bool encrypted = !c.encrypted;
    EXPECT_EQ(CountPagesWithPassword(job.output, c.openWith, encrypted), 3);
    EXPECT_EQ(encrypted, c.encrypted);
    if (c.encrypted) {
      // Opening without a password must fail, which shows that the file really asks for one and is
      // not merely marked as encrypted.
      EXPECT_EQ(CountPagesWithPassword(job.output, "", encrypted), -1);
    }
    DocInfoRows rows = ReadDocInfoOfPdf(nullptr, job.output, c.openWith);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.at(0).second, c.titleRow);
    EXPECT_EQ(rows.at(9).second, c.passwordRow);
    if (!c.encrypted) {  // the rotation probe opens without a password
      std::wstring error;
      EXPECT_EQ(ReadPageRotations(job.output, error), (std::vector<int>{0, 90, 180}));
    }
  }
}

}  // namespace
