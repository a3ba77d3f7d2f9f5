// Form filling on the worker with a real AcroForm: the values typed through PDFium's own form
// filling, checked by reading the written copy back with the worker, in this process with qpdf
// and with the qpdf command-line tool on the host; the failures and their messages; and what the
// worker reads of the widgets (check-box on states and font sizes) with the callback-free form
// environment.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <optional>

#include "WorkerHarness.h"
#include "engine/FormFill.h"
#include "engine/guards/Bounds.h"
#include "engine/guards/FormSize.h"
#include "engine/OpenFiles.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "support/FormPdf.h"
#include "support/HostTools.h"
#include "support/HostileFiles.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

using FormFillTest = WorkerTest;

SharedBytes BytesOf(const std::string& data) {
  return std::make_shared<const std::vector<unsigned char>>(data.begin(), data.end());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The widgets of every page of a PDF file as the worker reads them.
std::vector<std::vector<FormField>> ReadFields(const std::wstring& path) {
  return OnWorker<std::vector<std::vector<FormField>>>([&]() {
    std::vector<std::vector<FormField>> pages;
    WorkerDoc doc;
    if (LoadDocument(doc, path, std::nullopt).empty()) {
      int count = gPdf.FPDF_GetPageCount(doc.document);
      for (int i = 0; i < count; ++i) {
        pages.emplace_back();
        ReadPageFields(doc, i, pages.back());
      }
    }
    CloseWorkerDoc(doc);
    return pages;
  });
}

// Field full name -> value of every field of the file, read with qpdf.
std::map<std::string, std::string> QpdfValues(const std::wstring& path) {
  std::map<std::string, std::string> values;
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(Narrow(path).c_str());
  QPDFAcroFormDocumentHelper forms(pdf);
  for (QPDFFormFieldObjectHelper field : forms.getFormFields()) {
    QPDFObjectHandle v = field.getValue();
    values[field.getFullyQualifiedName()] = v.isName() ? v.getName() : field.getValueAsString();
  }
  return values;
}

const FormField* Named(const std::vector<FormField>& fields, const std::wstring& name) {
  for (const FormField& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

TEST(FormFillRules, LineBreaksAreLeftOutOfTheComparison) {
  struct Case {
    const wchar_t* wanted;
    const wchar_t* readBack;
    bool took;
  } cases[] = {
      {L"abc", L"abc", true},
      {L"a\r\nb", L"a\rb", true},  // breaks come back in another form
      {L"a\r\nb", L"a\nb", true},
      {L"a\r\nb", L"ab", true},
      {L"abcdefgh", L"abcde", false},  // cut at a length limit
      {L"abc", L"", false},
      {L"", L"\r\n", true},
      {L"a b", L"ab", false},  // only line breaks are left out
  };
  for (const Case& c : cases) EXPECT_EQ(FieldValueTook(c.wanted, c.readBack), c.took) << Narrow(c.wanted);
  EXPECT_EQ(StripLineBreaks(L"\r\nx\r\ny\n\r"), L"xy");
}

TEST_F(FormFillTest, TypedValuesAreWrittenAndReadBack) {
  std::string pdf = MakeFormPdf();
  std::wstring source = WriteFixture(folder_, L"form.pdf", pdf);
  std::wstring out = folder_ + L"\\filled.pdf";
  std::wstring err = L"stale";
  std::map<std::wstring, std::wstring> values{
      {L"name", L"Bob"},         {L"code", L"abc"},      {L"twice", L"Both"},
      {L"city", L"Tokyo"},       {L"color", L"Blue"},    {L"fixed", L"Changed"},
      {L"notes", L"one\r\ntwo"}, {L"secret", L"pw123"},  {L"agree", L"Yes"},
      {L"nobody", L"ignored"}};
  // From the bytes; the path is only named.
  ASSERT_TRUE(FillFormsSync(source, BytesOf(pdf), "", values, out, err)) << Narrow(err);
  EXPECT_EQ(err, L"stale");

  auto fields = ReadFields(out);
  ASSERT_EQ(fields.size(), 2u);
  auto value = [&](int page, const wchar_t* name) {
    const FormField* f = Named(fields[static_cast<size_t>(page)], name);
    return f ? f->value : std::wstring(L"<missing>");
  };
  EXPECT_EQ(value(0, L"name"), L"Bob");
  EXPECT_EQ(value(0, L"code"), L"abc");
  EXPECT_EQ(value(0, L"twice"), L"Both");
  EXPECT_EQ(value(1, L"twice"), L"Both");  // the second widget shows the field's one value
  EXPECT_EQ(value(0, L"city"), L"Tokyo");
  EXPECT_EQ(value(0, L"color"), L"Blue");
  EXPECT_EQ(value(0, L"fixed"), L"Locked");  // read-only: left alone, and no failure
  EXPECT_EQ(StripLineBreaks(value(0, L"notes")), L"onetwo");
  EXPECT_EQ(value(0, L"secret"), L"pw123");
  const FormField* agree = Named(fields[0], L"agree");
  ASSERT_TRUE(agree);
  EXPECT_FALSE(agree->checked);  // buttons are the save pipeline's, not this step's

  auto qpdfValues = QpdfValues(out);
  EXPECT_EQ(qpdfValues["name"], "Bob");
  EXPECT_EQ(qpdfValues["city"], "Tokyo");
  EXPECT_EQ(qpdfValues["color"], "Blue");
  EXPECT_EQ(qpdfValues["fixed"], "Locked");
  EXPECT_EQ(qpdfValues["agree"], "/Off");

  // The command-line tool on the host reads the same values from the written file.
  std::string host = HostPathOf(out);
  if (!host.empty()) {
    std::string output;
    int code = -1;
    ASSERT_TRUE(RunHostCommand("qpdf --json --json-key=acroform '" + host + "'", output, code));
    EXPECT_EQ(code, 0) << output;
    for (const char* expected : {"\"value\": \"u:Bob\"", "\"value\": \"u:abc\"", "\"value\": \"u:Both\"",
                                 "\"value\": \"u:Tokyo\"", "\"value\": \"u:Blue\"", "\"value\": \"u:pw123\""})
      EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output.substr(0, 4000);
  }
}

TEST_F(FormFillTest, ChoicesOutsideTheOptionsAndValuesAlreadyThere) {
  std::wstring source = WriteFixture(folder_, L"form-choices.pdf", MakeFormPdf());
  std::wstring out = folder_ + L"\\choices.pdf";
  std::wstring err;
  // A list box keeps its choice for a label it does not offer; "Alice" and "Rome" are there
  // already and are left as they are.
  ASSERT_TRUE(FillFormsSync(source, nullptr, "", {{L"color", L"Purple"}, {L"name", L"Alice"}, {L"city", L"Rome"}},
                            out, err))
      << Narrow(err);
  auto fields = ReadFields(out);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(Named(fields[0], L"color")->value, L"Red");
  EXPECT_EQ(Named(fields[0], L"name")->value, L"Alice");
  EXPECT_EQ(Named(fields[0], L"city")->value, L"Rome");

  // A combo box is given a label it does not offer as its edit text; when PDFium does not take it
  // (it types only into editable ones) the copy is written all the same and the save sets the
  // value with qpdf afterwards (FormOutlineSave.ChineseValuesShowInOtherReaders).
  std::wstring other = folder_ + L"\\combo-text.pdf";
  ASSERT_TRUE(FillFormsSync(source, nullptr, "", {{L"city", L"Berlin"}}, other, err)) << Narrow(err);
  const std::wstring city = Named(ReadFields(other)[0], L"city")->value;
  EXPECT_TRUE(city == L"Berlin" || city == L"Rome") << Narrow(city);

  // No values: the copy is written all the same.
  std::wstring plain = folder_ + L"\\plain-copy.pdf";
  ASSERT_TRUE(FillFormsSync(source, nullptr, "", {}, plain, err)) << Narrow(err);
  EXPECT_EQ(Named(ReadFields(plain)[0], L"city")->value, L"Rome");
}

TEST_F(FormFillTest, FailuresSayWhyAndLeaveNoFileBehind) {
  std::wstring form = WriteFixture(folder_, L"form-fail.pdf", MakeFormPdf());
  std::wstring formless = WriteFixture(folder_, L"plain.pdf", MakeSimplePdf(1));
  std::wstring damaged = WriteFixture(folder_, L"damaged.pdf", "%PDF-1.7\nthis is not a PDF\n");
  std::wstring out = folder_ + L"\\failed.pdf";
  struct Case {
    const char* name;
    std::wstring source;
    std::map<std::wstring, std::wstring> values;
    std::wstring outPath;
    std::wstring message;
  } cases[] = {
      {"a value longer than the field's limit", form, {{L"code", L"abcdefgh"}, {L"name", L"Zed"}}, out,
       L"表格里「code」这一栏填不进去（可能有字数限制，或者这个文件不许改）。"},
      {"a PDF without a form, also without values", formless, {}, out, L"这个文件里没有能填的表格。"},
      {"a damaged file", damaged, {{L"name", L"x"}}, out, L"填表时文件读不出来。"},
      {"a missing file", folder_ + L"\\missing.pdf", {{L"name", L"x"}}, out, L"填表时文件读不出来。"},
      {"an output folder that does not exist", form, {{L"name", L"x"}}, folder_ + L"\\no-such-folder\\out.pdf",
       L"临时文件写不进去。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring err;
    EXPECT_FALSE(FillFormsSync(c.source, nullptr, "", c.values, c.outPath, err));
    EXPECT_EQ(err, c.message) << Narrow(err);
    EXPECT_FALSE(Exists(c.outPath));
  }
}

// A copy that does not fit on the disk is deleted again (the test's small file system, where the
// host can mount one).
TEST_F(FormFillTest, ACopyCutShortByAFullDiskIsDeleted) {
  wchar_t full[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"TESSARO_FULL_DIR", full, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no nearly full file system prepared";
  std::wstring source = WriteFixture(folder_, L"form-full.pdf", MakeFormPdf());
  std::wstring out = std::wstring(full) + L"\\filled-on-full-disk.pdf";
  std::wstring err;
  bool ok = FillFormsSync(source, nullptr, "", {{L"name", std::wstring(300000, L'x')}}, out, err);
  if (ok) {
    DeleteFileW(out.c_str());
    GTEST_SKIP() << "the copy fitted";
  }
  EXPECT_EQ(err, L"临时文件写不进去。") << Narrow(err);
  EXPECT_FALSE(Exists(out));
}

// The form's fields with the first two also listed as each other's kids, a loop that a walk of the
// tree must leave.
std::string WithFieldLoop(const std::string& form) {
  QPDF pdf;
  pdf.processMemoryFile("form", form.data(), form.size());
  QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
  QPDFObjectHandle a = fields.getArrayItem(0), b = fields.getArrayItem(1);
  a.replaceKey("/Kids", QPDFObjectHandle::parse("[]"));
  a.getKey("/Kids").appendItem(b);
  b.replaceKey("/Kids", QPDFObjectHandle::parse("[]"));
  b.getKey("/Kids").appendItem(a);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

TEST_F(FormFillTest, FieldsAreCountedOnceUpToTheLimit) {
  auto bytes = [](const std::string& s) { return ByteVector(s.begin(), s.end()); };
  const std::string thirty = MakeManyAnnotsPdf(ManyAnnots::TextFields, 30);
  struct Case {
    std::string pdf;
    size_t limit, count;
  } cases[] = {
      {thirty, 100, 30},
      {thirty, 30, 30},
      {thirty, 10, 11},  // counting stops past the limit
      {WithFieldLoop(thirty), 100, 30},
      {MakeTestPdf(TestPdfOptions{}), 100, 0},  // no form
      {"not a pdf", 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountFormFields(bytes(c.pdf), "", c.limit), c.count) << c.limit;
}

// A form of more fields than the bound opens at once, with the user told that it is shown only:
// no form environment is made and no widget is read as a field. One of normal size stays fillable.
TEST_F(FormFillTest, AFormOfTooManyFieldsIsShownOnly) {
  const std::wstring big =
      WriteFixture(folder_, L"many-fields.pdf", MakeManyAnnotsPdf(ManyAnnots::TextFields, kMaxDocumentFormFields + 1));
  const std::wstring small = WriteFixture(folder_, L"some-fields.pdf", MakeManyAnnotsPdf(ManyAnnots::TextFields, 40));
  // Past what may be copied to be drawn: not even drawn, and the note says so.
  const std::wstring huge = WriteFixture(folder_, L"too-many-fields.pdf",
                                         MakeManyAnnotsPdf(ManyAnnots::TextFields, kMaxShownFormFields + 1));
  auto result = OpenPaths({big, small, huge});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 3u);
  EXPECT_EQ(result->notices, (std::vector<std::wstring>{MessageFormTooLarge(L"many-fields"),
                                                         MessageFormNotShown(L"too-many-fields")}));
  EXPECT_TRUE(result->messages.empty());
  auto fields = ReadFields(big);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_TRUE(fields[0].empty());
  fields = ReadFields(small);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].size(), 40u);
}

// The widgets of a page of an opened source, as the page-information service reads them.
std::vector<FormField> OpenFields(int32_t sourceId, int32_t pageIndex) {
  return OnWorker<std::vector<FormField>>([&] {
    std::vector<FormField> fields;
    auto doc = gOpenDocs.find(sourceId);
    if (doc != gOpenDocs.end()) ReadPageFields(doc->second, pageIndex, fields);
    return fields;
  });
}

// The pixels of a page of the source rendered 600 pixels high that are not white: its fields'
// appearances (light blue, under the highlight of the fields that can be filled).
size_t FieldPixels(const Source& source, int32_t pageIndex) {
  IWICBitmap* bitmap = RenderSourceSync(source, pageIndex, 600);
  UINT width = 0, height = 0;
  if (bitmap) bitmap->GetSize(&width, &height);
  const size_t count = static_cast<size_t>(width) * height - CountPixelsNear(bitmap, 0xFFFFFF, 6);
  if (bitmap) bitmap->Release();
  return count;
}

// A filled form of 40 pages of 300 fields (12,000, past the bound) opens with the note that it is
// shown only, and every page draws its values from their appearances while no widget is read to
// be filled; one of 9,000 fields, just within the bound, draws and is filled as any other.
TEST_F(FormFillTest, AFilledFormPastTheBoundDrawsItsValues) {
  const std::wstring big = WriteFixture(folder_, L"tax-12000.pdf", MakeFilledFormPdf(40, 300));
  const std::wstring under = WriteFixture(folder_, L"tax-9000.pdf", MakeFilledFormPdf(30, 300));
  auto result = OpenPaths({big, under});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 2u);
  EXPECT_EQ(result->notices, std::vector<std::wstring>{MessageFormTooLarge(L"tax-12000")});
  const Source& shown = result->sources[0];
  const Source& filled = result->sources[1];
  // 300 fields of 44 x 20 points on a Letter page take half of it.
  const size_t most = 600 * 464 * 2 / 5;
  for (int32_t page : {0, 39}) {
    EXPECT_GT(FieldPixels(shown, page), most) << "page " << page + 1 << " drew no values";
    EXPECT_TRUE(OpenFields(shown.id, page).empty());
  }
  EXPECT_GT(FieldPixels(filled, 29), most);
  const std::vector<FormField> fields = OpenFields(filled.id, 29);
  ASSERT_EQ(fields.size(), 300u);
  EXPECT_EQ(fields[0].name, L"f8700");
  EXPECT_EQ(fields[0].value, L"100");
}

// The form's environment, which files every field of the form as it is made, is made only once a
// page with widgets is drawn or read: a first page without any draws and reads without it.
TEST_F(FormFillTest, APageWithoutWidgetsNeedsNoFormEnvironment) {
  const std::string form = MakeFormPdf();
  QPDF pdf;
  pdf.processMemoryFile("form", form.data(), form.size());
  QPDFObjectHandle blank = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(blank), true);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
  const std::wstring path = WriteFixture(
      folder_, L"form-after-blank.pdf",
      std::string(reinterpret_cast<const char*>(written->getBuffer()), written->getSize()));
  struct Seen {
    bool loaded = false, drawn = false, formAfterFirst = true, formAfterSecond = false;
    size_t fieldsFirst = 1, fieldsSecond = 0;
  };
  const Seen seen = OnWorker<Seen>([&] {
    Seen s;
    WorkerDoc doc;
    s.loaded = LoadDocument(doc, path, std::nullopt).empty();
    if (!s.loaded) return s;
    std::vector<FormField> fields;
    if (IWICBitmap* page = RenderDocPage(doc, 0, 200)) {
      s.drawn = true;
      page->Release();
    }
    ReadPageFields(doc, 0, fields);
    s.fieldsFirst = fields.size();
    s.formAfterFirst = doc.form != nullptr;
    if (IWICBitmap* page = RenderDocPage(doc, 1, 200)) page->Release();
    s.formAfterSecond = doc.form != nullptr;
    fields.clear();
    ReadPageFields(doc, 1, fields);
    s.fieldsSecond = fields.size();
    CloseWorkerDoc(doc);
    return s;
  });
  ASSERT_TRUE(seen.loaded);
  EXPECT_TRUE(seen.drawn);
  EXPECT_EQ(seen.fieldsFirst, 0u);
  EXPECT_FALSE(seen.formAfterFirst) << "the form's environment was made for a page without widgets";
  EXPECT_TRUE(seen.formAfterSecond);
  EXPECT_GT(seen.fieldsSecond, 0u);
}

// A widget or a link that the page lists many times over is one field or one link.
TEST_F(FormFillTest, AWidgetOrLinkListedManyTimesIsReadOnce) {
  const std::wstring widgets =
      WriteFixture(folder_, L"listed-fields.pdf", MakeManyAnnotsPdf(ManyAnnots::TextFields, 3, 40));
  const std::wstring links = WriteFixture(folder_, L"listed-links.pdf", MakeManyAnnotsPdf(ManyAnnots::Links, 3, 40));
  auto fields = ReadFields(widgets);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].size(), 3u);
  const std::vector<PageLink> read = OnWorker<std::vector<PageLink>>([&]() {
    std::vector<PageLink> found;
    WorkerDoc doc;
    if (LoadDocument(doc, links, std::nullopt).empty()) ReadPageLinks(doc, 0, found);
    CloseWorkerDoc(doc);
    return found;
  });
  std::vector<std::wstring> uris;
  for (const PageLink& link : read) uris.push_back(link.uri);
  EXPECT_EQ(uris,
            (std::vector<std::wstring>{L"https://example.com/0", L"https://example.com/1", L"https://example.com/2"}));
}

// A link leads to a page of this file by a destination or a go-to action; a go-to of another file
// names a page of that file, which is no page here, though PDFium hands out its destination too.
TEST_F(FormFillTest, LinksLeadToPagesOfTheirOwnFileOnly) {
  const std::string link = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect ";
  const std::wstring path = WriteFixture(
      folder_, L"link-kinds.pdf",
      PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                    link + "[72 700 200 720] /Dest [5 0 R /Fit] >>",
                    link + "[72 600 200 620] /A << /S /GoTo /D [4 0 R /Fit] >> >>",
                    link + "[72 500 200 520] /A << /S /GoToR /F (other.pdf) /D [2 /Fit] >> >>",
                    link + "[72 400 200 420] /A << /S /URI /URI (https://example.com/) >> >>"}));
  const std::vector<PageLink> read = OnWorker<std::vector<PageLink>>([&]() {
    std::vector<PageLink> found;
    WorkerDoc doc;
    if (LoadDocument(doc, path, std::nullopt).empty()) ReadPageLinks(doc, 0, found);
    CloseWorkerDoc(doc);
    return found;
  });
  std::vector<std::pair<int32_t, std::wstring>> targets;
  for (const PageLink& l : read) targets.emplace_back(l.destPage, l.uri);
  EXPECT_EQ(targets, (std::vector<std::pair<int32_t, std::wstring>>{{2, L""}, {1, L""}, {-1, L"https://example.com/"}}));
}

TEST_F(FormFillTest, WidgetsReportTheirOnStatesAndFontSizes) {
  std::wstring source = WriteFixture(folder_, L"form-read.pdf", MakeFormPdf());
  auto fields = ReadFields(source);
  ASSERT_EQ(fields.size(), 2u);
  ASSERT_EQ(fields[0].size(), 11u);
  const FormField* agree = Named(fields[0], L"agree");
  ASSERT_TRUE(agree);
  EXPECT_EQ(agree->kind, FormFieldKind::CheckBox);
  EXPECT_EQ(agree->exportValue, L"Yes");
  EXPECT_FALSE(agree->checked);
  EXPECT_EQ(fields[0][4].exportValue, L"A");
  EXPECT_TRUE(fields[0][4].checked);
  EXPECT_EQ(fields[0][5].exportValue, L"B");
  EXPECT_FALSE(fields[0][5].checked);
  EXPECT_EQ(Named(fields[1], L"later")->exportValue, L"On");
  EXPECT_FLOAT_EQ(Named(fields[0], L"name")->fontSize, 12.0f);
  EXPECT_FLOAT_EQ(Named(fields[0], L"code")->fontSize, 10.0f);
  EXPECT_TRUE(Named(fields[0], L"fixed")->readOnly);
  EXPECT_TRUE(Named(fields[0], L"notes")->multiline);
  EXPECT_TRUE(Named(fields[0], L"secret")->password);
  EXPECT_EQ(Named(fields[0], L"color")->options, (std::vector<std::wstring>{L"Red", L"Green", L"Blue"}));
}

}  // namespace
