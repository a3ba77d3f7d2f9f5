// Saving what was filled in and bookmarked on screen: a real AcroForm opened by the worker, its
// values set as the view stores them, saved, then read back with the qpdf command-line tool on
// the host and by the worker reopening the file; and a combined document's outline as the saved
// file holds it.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "../engine/WorkerHarness.h"
#include "SaveTestSupport.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/DamagedPdfs.h"
#include "support/FormPdf.h"
#include "support/FullDocumentPdf.h"
#include "support/HostTools.h"
#include "support/TestPdfs.h"

namespace {

using FormOutlineSave = WorkerTest;

std::string HostQpdfJson(const std::wstring& path, const std::string& key) {
  std::string host = HostPathOf(path);
  if (host.empty()) return {};
  std::string output;
  int code = -1;
  if (!RunHostCommand("qpdf --json --json-key=" + key + " '" + host + "'", output, code) || code != 0) return {};
  return output;
}

// The text between the field's "fullname" and its "value" in qpdf's JSON, or "<missing>".
std::string JsonValueOf(const std::string& json, const std::string& field) {
  size_t at = json.find("\"fullname\": \"" + field + "\"");
  if (at == std::string::npos) return "<missing>";
  size_t value = json.find("\"value\": ", at);
  if (value == std::string::npos) return "<missing>";
  value += 9;
  size_t end = json.find('\n', value);
  std::string text = json.substr(value, end - value);
  while (!text.empty() && (text.back() == ',' || text.back() == '\r')) text.pop_back();
  return text;
}

// The saved outline's titles in reading order with their destination pages (from 1), as qpdf's
// JSON on the host gives them; none when the host's tools cannot be run.
std::optional<std::vector<std::pair<std::string, int>>> SavedOutline(const std::wstring& path,
                                                                     const std::wstring& folder) {
  std::wstring script = folder + L"\\outline_rows.py";
  EXPECT_TRUE(WriteTestFile(
      script,
      "import json, sys\n"
      "def walk(items):\n"
      "    for i in items:\n"
      "        sys.stdout.buffer.write((i['title'] + '|' + str(i['destpageposfrom1']) + '\\n').encode('utf-8'))\n"
      "        walk(i['kids'])\n"
      "walk(json.load(sys.stdin)['outlines'])\n"));
  std::string host = HostPathOf(path);
  if (host.empty()) return std::nullopt;
  std::string json;
  int code = -1;
  if (!RunHostCommand("qpdf --json --json-key=outlines '" + host + "' | python3 '" + HostPathOf(script) + "'", json,
                      code) ||
      code != 0) {
    ADD_FAILURE() << json;
    return std::nullopt;
  }
  std::vector<std::pair<std::string, int>> found;
  size_t at = 0;
  while (at < json.size()) {
    size_t end = json.find('\n', at);
    if (end == std::string::npos) end = json.size();
    std::string line = json.substr(at, end - at);
    size_t bar = line.rfind('|');
    if (bar != std::string::npos) found.emplace_back(line.substr(0, bar), std::stoi(line.substr(bar + 1)));
    at = end + 1;
  }
  return found;
}

// The named destinations poppler finds in a file on the host: name -> page (from 1).
std::map<std::string, int> NamedDestinationsOnHost(const std::wstring& path) {
  std::map<std::string, int> dests;
  std::string error;
  if (!HostNamedDestinations(path, dests, error)) ADD_FAILURE() << error;
  return dests;
}

std::vector<FormField> FieldsOfPage(const std::wstring& path, int page) {
  return OnWorker<std::vector<FormField>>([&]() {
    std::vector<FormField> fields;
    WorkerDoc doc;
    if (LoadDocument(doc, path, std::nullopt).empty()) ReadPageFields(doc, page, fields);
    CloseWorkerDoc(doc);
    return fields;
  });
}

TEST_F(FormOutlineSave, FilledValuesAreSavedAndReadBack) {
  std::wstring fixture = WriteFixture(folder_, L"form-save.pdf", MakeFormPdf());
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 1u);
  const Source& source = opened->sources[0];
  Job job = MakeSaveJob(folder_ + L"\\form-saved.pdf", {MakePage(1, source.id, 0), MakePage(2, source.id, 1)},
                        opened->sources);
  auto key = [&](const wchar_t* name) { return std::to_wstring(source.id) + L"|" + name; };
  // As the view stores them: text as typed, buttons by their on state or by the widget's
  // "#page:annotation" pick, choices by label.
  job.settings.formValues = {{key(L"name"), L"Bob"},     {key(L"code"), L"12345"}, {key(L"twice"), L"Both"},
                             {key(L"agree"), L"Yes"},    {key(L"pick"), L"B"},     {key(L"city"), L"Paris"},
                             {key(L"color"), L"Green"},  {key(L"notes"), L"one\r\ntwo"},
                             {key(L"secret"), L"pw"},    {key(L"later"), L"#1:1"}, {key(L"fixed"), L"no"}};
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);

  std::string json = HostQpdfJson(job.output, "acroform");
  if (!json.empty()) {
    const std::pair<const char*, const char*> expected[] = {
        {"name", "\"u:Bob\""},    {"code", "\"u:12345\""}, {"twice", "\"u:Both\""}, {"agree", "\"/Yes\""},
        {"pick", "\"/B\""},       {"city", "\"u:Paris\""}, {"color", "\"u:Green\""}, {"secret", "\"u:pw\""},
        {"later", "\"/On\""},     {"fixed", "\"u:Locked\""}};
    for (const auto& [field, value] : expected) EXPECT_EQ(JsonValueOf(json, field), value) << field;
  }

  // Reopened as the program opens files: the worker shows the saved values.
  auto page0 = FieldsOfPage(job.output, 0);
  auto page1 = FieldsOfPage(job.output, 1);
  auto find = [](const std::vector<FormField>& fields, const wchar_t* name, size_t nth = 0) -> const FormField* {
    for (const FormField& f : fields)
      if (f.name == name && nth-- == 0) return &f;
    return nullptr;
  };
  ASSERT_TRUE(find(page0, L"name") && find(page0, L"agree") && find(page0, L"pick", 1) && find(page1, L"later"));
  EXPECT_EQ(find(page0, L"name")->value, L"Bob");
  EXPECT_EQ(find(page1, L"twice")->value, L"Both");
  EXPECT_TRUE(find(page0, L"agree")->checked);
  EXPECT_FALSE(find(page0, L"pick", 0)->checked);
  EXPECT_TRUE(find(page0, L"pick", 1)->checked);
  EXPECT_EQ(find(page0, L"city")->value, L"Paris");
  EXPECT_EQ(find(page0, L"color")->value, L"Green");
  EXPECT_TRUE(find(page1, L"later")->checked);
  EXPECT_EQ(find(page0, L"fixed")->value, L"Locked");

  // A value that does not fit refuses the save and leaves no output.
  Job tooLong = MakeSaveJob(folder_ + L"\\too-long.pdf", {MakePage(1, source.id, 0)}, opened->sources);
  tooLong.settings.formValues = {{key(L"code"), L"abcdefgh"}};
  WritePdf(tooLong);
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.error, L"表格里「code」这一栏填不进去（可能有字数限制，或者这个文件不许改）。");
  EXPECT_EQ(GetFileAttributesW(tooLong.output.c_str()), INVALID_FILE_ATTRIBUTES);
}

// What poppler on the host prints for a file: its text (form values included, as their
// appearances draw them) or its fonts; empty when the host's tools cannot be run.
std::string HostPoppler(const std::string& tool, const std::wstring& path) {
  std::string output;
  int code = -1;
  if (!RunHostCommand(tool + " '" + HostPathOf(path) + "' - 2>&1", output, code) || code != 0) return {};
  return output;
}

// A Chinese form filled and saved shows its values in another reader: each field has an
// appearance of its own set in an embedded font, and the form no longer asks readers to redraw
// the fields (with the form's Helvetica they would have no Chinese glyphs and show nothing).
// Values typed into editable drop-downs that are none of their choices, Chinese and Latin, are
// saved and shown too.
TEST_F(FormOutlineSave, ChineseValuesShowInOtherReaders) {
  QPDF form;
  const std::string bytes = MakeFormPdf();
  form.processMemoryFile("form", bytes.data(), bytes.size());
  QPDFObjectHandle acroForm = form.getRoot().getKey("/AcroForm");
  acroForm.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
  // A drop-down of Chinese choices beside the form's own fields.
  QPDFObjectHandle page = form.getAllPages()[1];
  QPDFObjectHandle district = form.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /F 4 /Rect [72 600 272 620] /FT /Ch /Ff 131072 /T (district) "
      "/DA (/Helv 0 Tf 0 g) >>"));
  QPDFObjectHandle options = QPDFObjectHandle::newArray();
  for (const char* option : {"朝阳区", "海淀区"}) options.appendItem(QPDFObjectHandle::newUnicodeString(option));
  district.replaceKey("/Opt", options);
  district.replaceKey("/P", page);
  page.getKey("/Annots").appendItem(district);
  acroForm.getKey("/Fields").appendItem(district);
  // Drop-downs typed into: editable ones (combo and edit flags) with and without choices, and one
  // without choices that is not editable (the program lets a drop-down without choices be typed).
  struct Typed {
    const char* name;
    const char* rect;
    int flags;
    bool choices;
  };
  for (const Typed& t : {Typed{"town", "[72 560 272 580]", 393216, false},
                         Typed{"street", "[72 520 272 540]", 393216, true},
                         Typed{"lane", "[72 480 272 500]", 131072, false},
                         Typed{"road", "[72 440 272 460]", 131072, false}}) {
    QPDFObjectHandle field = form.makeIndirectObject(QPDFObjectHandle::parse(
        std::string("<< /Type /Annot /Subtype /Widget /F 4 /Rect ") + t.rect + " /FT /Ch /Ff " +
        std::to_string(t.flags) + " /T (" + t.name + ") /DA (/Helv 0 Tf 0 g) >>"));
    if (t.choices) field.replaceKey("/Opt", options);
    field.replaceKey("/P", page);
    page.getKey("/Annots").appendItem(field);
    acroForm.getKey("/Fields").appendItem(field);
  }
  QPDFWriter writer(form);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  std::wstring fixture = WriteFixture(
      folder_, L"chinese-form.pdf",
      std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()));
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  const Source& source = opened->sources[0];
  Job job = MakeSaveJob(folder_ + L"\\chinese-saved.pdf", {MakePage(1, source.id, 0), MakePage(2, source.id, 1)},
                        opened->sources);
  auto key = [&](const wchar_t* name) { return std::to_wstring(source.id) + L"|" + name; };
  job.settings.formValues = {{key(L"name"), L"张三 Zhang"}, {key(L"twice"), L"事务所"},
                             {key(L"notes"), L"第一行\r\n第二行"}, {key(L"district"), L"海淀区"},
                             {key(L"agree"), L"Yes"}, {key(L"town"), L"通州区"},
                             {key(L"street"), L"Fuxing Road 12"}, {key(L"lane"), L"五道口"},
                             {key(L"road"), L"No. 5 Xueyuan Road"}};
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(RunQpdfCheck(job.output), 0);
  {
    QPDF saved;
    saved.processFile(Narrow(job.output).c_str());
    std::map<std::string, std::string> values;
    for (QPDFFormFieldObjectHelper field : QPDFAcroFormDocumentHelper(saved).getFormFields())
      values[field.getFullyQualifiedName()] = field.getValueAsString();
    EXPECT_EQ(values["town"], "通州区");
    EXPECT_EQ(values["street"], "Fuxing Road 12");
    EXPECT_EQ(values["lane"], "五道口");
    EXPECT_EQ(values["road"], "No. 5 Xueyuan Road");
  }

  const std::string text = HostPoppler("pdftotext", job.output);
  if (text.empty()) GTEST_SKIP() << "not running under Wine";
  for (const wchar_t* value : {L"张三 Zhang", L"事务所", L"第一行", L"第二行", L"海淀区", L"通州区", L"Fuxing Road 12", L"五道口",
                              L"No. 5 Xueyuan Road"})
    EXPECT_NE(text.find(ToUtf8(value)), std::string::npos) << ToUtf8(value) << " is not shown in:\n" << text;
  // Every font the page and its fields draw with is embedded, but the standard ones.
  const std::string fonts = HostPoppler("pdffonts", job.output);
  size_t at = fonts.find("---");
  at = at == std::string::npos ? fonts.size() : fonts.find('\n', at);
  while (at < fonts.size()) {
    const size_t end = std::min(fonts.find('\n', at + 1), fonts.size());
    const std::string line = fonts.substr(at + 1, end - at - 1);
    if (!line.empty() && line.rfind("Helvetica ", 0) != 0) {
      EXPECT_NE(line.find(" yes "), std::string::npos) << "a font is not embedded: " << line;
    }
    at = end;
  }

  QPDF saved;
  saved.processFile(Narrow(job.output).c_str());
  QPDFObjectHandle need = saved.getRoot().getKey("/AcroForm").getKey("/NeedAppearances");
  EXPECT_FALSE(need.isBool() && need.getBoolValue()) << "readers are still asked to redraw the fields";
}

TEST_F(FormOutlineSave, ACombinedDocumentsOutlineAsTheSavedFileHoldsIt) {
  TestPdfOptions other;
  other.pages = {{612, 792, "Other"}, {612, 792, "Other 2"}};
  other.outline = {{"Other start", 0}, {"Other end", 1}};
  std::wstring first = WriteFixture(folder_, L"first.pdf", MakeFullDocumentPdf());
  std::wstring second = WriteFixture(folder_, L"second.pdf", MakeTestPdf(other));
  auto opened = OpenPaths({first, second});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 2u);
  const int32_t a = opened->sources[0].id, b = opened->sources[1].id;
  // The second file's last page first, then the first file without its page 2, a bookmark renamed.
  Job job = MakeSaveJob(folder_ + L"\\combined-outline.pdf",
                        {MakePage(1, b, 1), MakePage(2, a, 0), MakePage(3, a, 2), MakePage(4, a, 3), MakePage(5, b, 0)},
                        opened->sources);
  job.outline[a] = opened->outlines[0];
  job.outline[b] = opened->outlines[1];
  job.outline[a][2].title = L"第二章";
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);

  const auto found = SavedOutline(job.output, folder_);
  if (!found) GTEST_SKIP() << "not running under Wine";
  const std::vector<std::pair<std::string, int>> expected{
      {"second", 1},          {"Other start", 5}, {"Other end", 1},   {"first", 2},
      {"Chapter 1", 2},       {ToUtf8(L"第二章"), 3}, {"Section 2.1", 4}};
  EXPECT_EQ(*found, expected);
}

// An outline longer than the window reads (3000 bookmarks): the window shows the first 3000, the
// save keeps every one of them and says that the rest were not kept. An outline of exactly 3000
// is read whole and saved without a word, and a save without the long file's pages says nothing.
TEST_F(FormOutlineSave, AnOutlineLongerThanTheWindowReadsIsSavedAsShownAndSaysSo) {
  auto outlined = [](int entries) {
    TestPdfOptions options;
    options.pages.resize(3);
    for (int i = 0; i < entries; ++i) options.outline.emplace_back("Entry " + std::to_string(i + 1), i % 3);
    return MakeTestPdf(options);
  };
  std::wstring many = WriteFixture(folder_, L"many.pdf", outlined(3004));
  std::wstring full = WriteFixture(folder_, L"full.pdf", outlined(3000));
  auto opened = OpenPaths({many, full});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 2u);
  ASSERT_EQ(opened->outlines.size(), 2u);
  EXPECT_EQ(opened->outlines[0].size(), 3000u);
  EXPECT_TRUE(opened->sources[0].outlineCut);
  EXPECT_EQ(opened->outlines[1].size(), 3000u);
  EXPECT_FALSE(opened->sources[1].outlineCut);
  const int32_t a = opened->sources[0].id, b = opened->sources[1].id;

  Job job = MakeSaveJob(folder_ + L"\\many-saved.pdf", {MakePage(1, a, 0), MakePage(2, a, 1), MakePage(3, a, 2)},
                        opened->sources);
  job.outline[a] = opened->outlines[0];
  WritePdf(job);
  ASSERT_TRUE(job.ok) << ToUtf8(job.error);
  EXPECT_EQ(job.notice, L"「many」的书签超过 3000 个，只存了前 3000 个");
  const auto found = SavedOutline(job.output, folder_);
  if (found) {
    ASSERT_EQ(found->size(), 3000u);
    EXPECT_EQ(found->front(), (std::pair<std::string, int>{"Entry 1", 1}));
    EXPECT_EQ(found->back(), (std::pair<std::string, int>{"Entry 3000", 3}));
  }

  // Without its outline (the bookmarks all deleted, or an export that writes none) nothing is said.
  Job bare = MakeSaveJob(folder_ + L"\\many-bare.pdf", {MakePage(1, a, 0)}, opened->sources);
  WritePdf(bare);
  ASSERT_TRUE(bare.ok) << ToUtf8(bare.error);
  EXPECT_EQ(bare.notice, L"");

  Job whole = MakeSaveJob(folder_ + L"\\full-saved.pdf", {MakePage(1, b, 0), MakePage(2, b, 2)}, opened->sources);
  whole.outline = {{a, opened->outlines[0]}, {b, opened->outlines[1]}};
  WritePdf(whole);
  ASSERT_TRUE(whole.ok) << ToUtf8(whole.error);
  EXPECT_EQ(whole.notice, L"");
  const auto kept = SavedOutline(whole.output, folder_);
  if (kept) {
    EXPECT_EQ(kept->size(), 2000u);  // the entries of the two pages written
  }
}

// A file whose named destinations, outline and form are reached through references of a wrong
// generation: the window (PDFium) reads them all, and the saved file keeps them: the names lead to
// their pages (so page 1's link to "second" still goes somewhere), the bookmarks to theirs, and
// the fields are listed in the form and can be filled, with values set or as they were.
TEST_F(FormOutlineSave, DocumentPartsReachedThroughWrongGenerationsAreSavedAsTheWindowReadsThem) {
  const std::wstring fixture = WriteFixture(folder_, L"wrong-generation-catalog.pdf", MakeWrongGenerationCatalogPdf());
  auto opened = OpenPaths({fixture});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->sources.size(), 1u);
  const Source& source = opened->sources[0];
  ASSERT_EQ(opened->outlines[0].size(), 2u);
  EXPECT_EQ(opened->outlines[0][0].page, 0);
  EXPECT_EQ(opened->outlines[0][1].page, 1);
  ASSERT_EQ(FieldsOfPage(fixture, 0).size(), 1u);

  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> values;
    const char* text;   // the saved value of "name" in qpdf's JSON
    const char* check;  // ...and of "agree"
  } cases[] = {
      {"as-read", {}, "\"u:Ann\"", "\"/Off\""},
      {"filled", {{L"name", L"Bob"}, {L"agree", L"Yes"}}, "\"u:Bob\"", "\"/Yes\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job = MakeSaveJob(folder_ + L"\\catalog-" + FromUtf8(c.name) + L".pdf",
                          {MakePage(1, source.id, 0), MakePage(2, source.id, 1)}, opened->sources);
    job.outline[source.id] = opened->outlines[0];
    for (const auto& [field, value] : c.values)
      job.settings.formValues[std::to_wstring(source.id) + L"|" + field] = value;
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(job.output), 0);

    auto saved = OpenSaved(job.output);
    QPDFObjectHandle page = saved->getAllPages().at(0);
    QPDFObjectHandle link = page.getKey("/Annots").getArrayItem(0);
    ASSERT_TRUE(link.getKey("/Dest").isString());
    EXPECT_EQ(link.getKey("/Dest").getStringValue(), "second");

    for (int k = 0; k < 2; ++k) {
      std::vector<std::wstring> names;
      for (const FormField& f : FieldsOfPage(job.output, k)) names.push_back(f.name);
      EXPECT_EQ(names, std::vector<std::wstring>{k == 0 ? L"name" : L"agree"}) << "page " << k + 1;
    }

    if (HostPathOf(job.output).empty()) continue;  // the host's tools are out of reach
    const std::map<std::string, int> dests{{"first", 1}, {"old", 2}, {"second", 2}};
    EXPECT_EQ(NamedDestinationsOnHost(job.output), dests);
    const std::vector<std::pair<std::string, int>> outline{{"One", 1}, {"Two", 2}};
    EXPECT_EQ(SavedOutline(job.output, folder_), outline);
    const std::string json = HostQpdfJson(job.output, "acroform");
    EXPECT_EQ(JsonValueOf(json, "name"), c.text);
    EXPECT_EQ(JsonValueOf(json, "agree"), c.check);
  }
}

}  // namespace
