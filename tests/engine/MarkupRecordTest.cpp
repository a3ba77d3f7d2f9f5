// The stored markup record as text (fields, clamps, escaped text) and the picture files that
// reading it back leaves in the temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "WorkerHarness.h"
#include "engine/guards/Bounds.h"
#include "engine/MarkupRecord.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/PdfiumApi.h"
#include "engine/StoredMarkupReader.h"
#include "engine/WorkerDoc.h"
#include "support/HostileFiles.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

const wchar_t kUs = L'\x1f';

std::wstring Join(std::initializer_list<std::wstring> fields) {
  std::wstring s;
  bool first = true;
  for (const std::wstring& f : fields) {
    if (!first) s += kUs;
    s += f;
    first = false;
  }
  return s;
}

TEST(MarkupRecord, WrittenRecordsReadBackWhole) {
  struct Case {
    const char* name;
    std::wstring text;
  } cases[] = {
      {"plain", L"便签 note"},
      {"empty", L""},
      {"unit separators", std::wstring(L"a") + kUs + L"b" + kUs + kUs},
      {"language escapes", std::wstring(L"\x1b") + L"en" + L"\x1b" + L"text"},
      {"escape characters", std::wstring(L"\xe000") + L"_ " + L"\xe000\xe000" + L"e \xe000"},
      {"line breaks", L"one\r\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkupRecord r;
    r.kind = 3;
    r.turns = 2;
    r.textSizePt = 13.25;
    r.rgb[0] = 0.1234;
    r.rgb[1] = 0.5;
    r.rgb[2] = 1;
    r.filled = true;
    r.text = c.text;
    r.image = L"YWJj";
    r.strokePt = 2.5;
    r.points = {{100.125, 700.5}, {-3, 0}};
    std::wstring text = FormatMarkupRecord(r);
    EXPECT_EQ(SplitRecordFields(text).size(), 12u);
    MarkupRecord back;
    ASSERT_TRUE(ParseMarkupRecord(text, back));
    EXPECT_EQ(back.kind, 3);
    EXPECT_EQ(back.turns, 2);
    EXPECT_DOUBLE_EQ(back.textSizePt, 13.25);
    EXPECT_DOUBLE_EQ(back.rgb[0], 0.1234);
    EXPECT_DOUBLE_EQ(back.rgb[2], 1.0);
    EXPECT_TRUE(back.filled);
    EXPECT_EQ(back.text, c.text);
    EXPECT_EQ(back.image, L"YWJj");
    EXPECT_TRUE(back.hasStroke);
    EXPECT_DOUBLE_EQ(back.strokePt, 2.5);
    ASSERT_EQ(back.points.size(), 2u);
    EXPECT_DOUBLE_EQ(back.points[0].first, 100.125);
    EXPECT_DOUBLE_EQ(back.points[0].second, 700.5);
    EXPECT_DOUBLE_EQ(back.points[1].first, -3.0);
  }
  MarkupRecord r;
  r.kind = 1;
  r.textSizePt = 12;
  r.text = L"x";
  r.points = {{1, 2}};
  EXPECT_EQ(FormatMarkupRecord(r), Join({L"TS1", L"1", L"0", L"12.000", L"0.0000", L"0.0000", L"0.0000", L"0", L"x", L"",
                                         L"0.000", L"1.000,2.000;"}));
}

TEST(MarkupRecord, WhatTheReaderAccepts) {
  const std::wstring base[] = {L"TS1", L"4", L"5", L"12", L"0.5", L"0.25", L"1", L"1", L"t", L"", L"2.5", L"10,20;30,40;x;"};
  auto record = [&](size_t count, std::initializer_list<std::pair<size_t, std::wstring>> changes = {}) {
    std::vector<std::wstring> f(base, base + count);
    for (const auto& [i, v] : changes) f[i] = v;
    std::wstring s;
    for (size_t i = 0; i < f.size(); ++i) s += (i ? std::wstring(1, kUs) : L"") + f[i];
    return s;
  };
  MarkupRecord r;
  EXPECT_FALSE(ParseMarkupRecord(record(9), r));
  EXPECT_FALSE(ParseMarkupRecord(record(12, {{0, L"ts1"}}), r));
  EXPECT_FALSE(ParseMarkupRecord(record(12, {{0, L"TS2"}}), r));
  EXPECT_FALSE(ParseMarkupRecord(L"TS1", r));

  ASSERT_TRUE(ParseMarkupRecord(record(10), r));
  EXPECT_FALSE(r.hasStroke);
  EXPECT_TRUE(r.points.empty());
  ASSERT_TRUE(ParseMarkupRecord(record(11), r));
  EXPECT_FALSE(r.hasStroke);
  ASSERT_TRUE(ParseMarkupRecord(record(12), r));
  EXPECT_TRUE(r.hasStroke);
  EXPECT_EQ(r.turns, 1);  // 5 & 3
  ASSERT_EQ(r.points.size(), 2u);  // "x" has no comma
  EXPECT_EQ(r.points[1], (std::pair<double, double>(30, 40)));

  struct Field {
    size_t index;
    const wchar_t* value;
    int kind;
    bool filled;
  } fields[] = {
      {1, L"9", 7, true},     {1, L"12", 7, true},   {1, L"-3", 0, true}, {1, L"abc", 0, true},
      {1, L" 6x", 6, true},   {7, L"1 ", 4, false},  {7, L"01", 4, false}, {7, L"true", 4, false},
      {7, L"", 4, false},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(testing::Message() << f.index << " = '" << testing::PrintToString(std::wstring(f.value)) << "'");
    ASSERT_TRUE(ParseMarkupRecord(record(12, {{f.index, f.value}}), r));
    EXPECT_EQ(r.kind, f.kind);
    EXPECT_EQ(r.filled, f.filled);
  }
  // Fields beyond twelve are ignored; a number that is not one, or not a finite one, reads as 0.
  ASSERT_TRUE(ParseMarkupRecord(record(12, {{3, L"big"}}) + kUs + L"more", r));
  EXPECT_EQ(r.textSizePt, 0.0);
  ASSERT_TRUE(ParseMarkupRecord(record(12, {{3, L"inf"}, {4, L"nan"}, {10, L"1e300"}, {11, L"nan,-1e300;"}}), r));
  EXPECT_EQ(r.textSizePt, 0.0);
  EXPECT_EQ(r.rgb[0], 0.0);
  EXPECT_EQ(r.strokePt, 1e6);
  EXPECT_EQ(r.points, (std::vector<std::pair<double, double>>{{0.0, -1e6}}));
}

TEST(MarkupRecord, SizesBecomeFractionsOfThePageHeight) {
  MarkupRecord r;
  r.kind = 7;
  r.turns = 3;
  r.textSizePt = 12;
  r.rgb[0] = 0.2;
  r.text = L"n";
  MarkupObject m = MarkupFromRecord(r, 792);
  EXPECT_EQ(m.kind, MarkupKind::Note);
  EXPECT_EQ(m.rotation, 3);
  EXPECT_NEAR(m.textSize, 12.0 / 792, 1e-7);
  EXPECT_FLOAT_EQ(m.color[0], 0.2f);
  EXPECT_FLOAT_EQ(m.color[3], 1.0f);
  EXPECT_FLOAT_EQ(m.strokeWidth, MarkupObject().strokeWidth);  // no stroke field: the default
  EXPECT_FLOAT_EQ(MarkupFromRecord(r, 0.5).textSize, 12.0f);    // the height counts as at least 1
  r.hasStroke = true;
  r.strokePt = 3.96;
  EXPECT_NEAR(MarkupFromRecord(r, 792).strokeWidth, 0.005, 1e-7);
}

// A record is read only within the limits: its fields are split no further than the twelfth, and
// a longer text, more lines or points, or a longer picture field than a mark may hold refuses it.
TEST(MarkupRecord, RecordsBeyondTheLimitsAreNotRead) {
  auto record = [](const std::wstring& text, size_t points, const std::wstring& image = L"") {
    MarkupRecord r;
    r.kind = 3;
    r.text = text;
    r.image = image;
    for (size_t i = 0; i < points; ++i) r.points.emplace_back(static_cast<double>(i % 500), 700.0);
    return FormatMarkupRecord(r);
  };
  std::wstring lines;
  for (size_t i = 1; i < kMaxMarkTextLines; ++i) lines += L"x\n";
  struct Case {
    const char* name;
    std::wstring text;
    bool read;
  } cases[] = {
      {"text at the limit", record(std::wstring(kMaxMarkTextChars, L'a'), 2), true},
      {"text over it", record(std::wstring(kMaxMarkTextChars + 1, L'a'), 2), false},
      {"lines at the limit", record(lines, 2), true},
      {"lines over it", record(lines + L"\n", 2), false},
      {"points at the limit", record(L"", kMaxMarkPoints), true},
      {"points over it", record(L"", kMaxMarkPoints + 1), false},
      {"picture field over it", record(L"", 0, std::wstring(kMaxRecordPictureChars + 4, L'A')), false},
      {"record over it", record(L"", 0) + std::wstring(kMaxRecordChars, L';'), false},
      // Many separators after the twelfth field are not split.
      {"many fields", record(L"t", 2) + std::wstring(5000000, kUs), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkupRecord r;
    EXPECT_EQ(ParseMarkupRecord(c.text, r), c.read);
  }
  EXPECT_EQ(SplitRecordFields(std::wstring(100, kUs)).size(), 12u);
  EXPECT_EQ(SplitRecordFields(std::wstring(3, kUs), 2).size(), 2u);
  MarkupRecord r;
  ASSERT_TRUE(ParseMarkupRecord(record(L"t", 2) + std::wstring(5000000, kUs), r));
  EXPECT_EQ(r.points.size(), 2u);
}

using StoredMarkLimitTest = WorkerTest;

int CountPageAnnots(int32_t sourceId) {
  return OnWorker<int>([sourceId]() {
    auto doc = gOpenDocs.find(sourceId);
    if (doc == gOpenDocs.end()) return -1;
    FPDF_PAGE page = gPdf.FPDF_LoadPage(doc->second.document, 0);
    if (!page) return -1;
    int count = gPdf.FPDFPage_GetAnnotCount(page);
    gPdf.FPDF_ClosePage(page);
    return count;
  });
}

std::wstring Record(MarkupKind kind, const std::wstring& text, size_t points = 0, const std::string& picture = "") {
  MarkupRecord r;
  r.kind = static_cast<int32_t>(kind);
  r.textSizePt = 12;
  r.text = text;
  // A short repeating pattern, so that a long stroke compresses to little in the file.
  for (size_t i = 0; i < points; ++i)
    r.points.emplace_back(100.0 + static_cast<double>(i % 50), 600.0 + static_cast<double>(i % 2));
  r.image = Base64Text(picture);
  return FormatMarkupRecord(r);
}

// Opening keeps as marks only the records within the limits whose pictures decode; the others
// stay in the page as the annotations they are, drawn by the PDF engine.
TEST_F(StoredMarkLimitTest, RecordsBeyondTheLimitsStayPlainAnnotations) {
  const std::string png = EncodeTestImage(GUID_ContainerFormatPng, 30, 20);
  const std::vector<StoredMarkAnnot> annots = {
      {Record(MarkupKind::Note, L"kept note")},
      {Record(MarkupKind::Note, L"many fields") + std::wstring(2000000, L'\x1f')},
      {Record(MarkupKind::FreeText, std::wstring(70000, L'长'))},
      {Record(MarkupKind::Note, std::wstring(100000, L'\n'))},
      {Record(MarkupKind::Ink, L"", 100000), "/Ink"},
      {Record(MarkupKind::Highlight, L""), "/Highlight", static_cast<int>(kMaxMarkRects) + 1},
      {Record(MarkupKind::Highlight, L"lines"), "/Highlight", 40},
      {Record(MarkupKind::ImageStamp, L"", 0, WithDeclaredSize(png, 20000, 20000)), "/Stamp"},
      {Record(MarkupKind::ImageStamp, L"", 0, "abc"), "/Stamp"},
      {Record(MarkupKind::ImageStamp, L"picture", 0, png), "/Stamp"},
  };
  const std::string pdf = MakeStoredMarkPdf(annots);
  EXPECT_LT(pdf.size(), 200000u) << "the fixture is meant to be small";
  auto result = OpenPaths({WriteFixture(folder_, L"limits.pdf", pdf)});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  const std::vector<StoredMarkup>& marks = result->marks.at(0);
  std::vector<std::wstring> kept;
  for (const StoredMarkup& m : marks) kept.push_back(m.markup.text);
  EXPECT_EQ(kept, (std::vector<std::wstring>{L"kept note", L"many fields", L"lines", L"picture"}));
  for (const StoredMarkup& m : marks) {
    if (m.markup.text == L"lines") {
      EXPECT_EQ(m.markup.rects.size(), 40u);
    }
  }
  EXPECT_EQ(CountPageAnnots(result->sources[0].id), static_cast<int>(annots.size() - kept.size()));
}

// Only the first annotations of a page, up to the bound, are read as marks: the records after them
// stay the page's annotations.
TEST_F(StoredMarkLimitTest, OnlyTheFirstAnnotationsOfAPageAreRead) {
  std::vector<StoredMarkAnnot> annots(static_cast<size_t>(kMaxPageAnnots) + 3, {Record(MarkupKind::Note, L"n")});
  for (StoredMarkAnnot& a : annots) a.appearance = false;
  auto result = OpenPaths({WriteFixture(folder_, L"many-marks.pdf", MakeStoredMarkPdf(annots))});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_EQ(result->marks.at(0).size(), static_cast<size_t>(kMaxPageAnnots));
  EXPECT_EQ(CountPageAnnots(result->sources[0].id), 3);
}

// An annotation the page lists many times is read once, as one mark, and all its entries go; two
// annotations alike are still two marks, and one that stays an annotation keeps all its entries.
TEST_F(StoredMarkLimitTest, AnAnnotationListedManyTimesIsReadOnce) {
  StoredMarkAnnot box{Record(MarkupKind::Rectangle, L"box"), "/Square"};
  box.listed = 3;
  StoredMarkAnnot plain{Record(MarkupKind::ImageStamp, L"", 0, "not a picture"), "/Stamp"};
  plain.listed = 2;
  const std::vector<StoredMarkAnnot> annots = {
      box, {Record(MarkupKind::Note, L"twin")}, plain, {Record(MarkupKind::Note, L"twin")}, box};
  auto result = OpenPaths({WriteFixture(folder_, L"listed.pdf", MakeStoredMarkPdf(annots))});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  std::vector<std::wstring> texts;
  for (const StoredMarkup& m : result->marks.at(0)) texts.push_back(m.markup.text);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"box", L"twin", L"twin", L"box"}));
  EXPECT_EQ(CountPageAnnots(result->sources[0].id), 2);
}

TEST(StampImages, DecodedPicturesAreNamedByTheirBytes) {
  EXPECT_EQ(DecodeRecordImage(L"YWJj"), "abc");
  EXPECT_EQ(StampImageFileName("abc"), L"sig-e16801510db89efd.png");
  // Characters are taken by their low seven bits.
  EXPECT_EQ(DecodeRecordImage(std::wstring(L"YWJ") + static_cast<wchar_t>(L'j' + 0x100)), "abc");
  EXPECT_EQ(DecodeRecordImage(L""), "");
  EXPECT_EQ(DecodeRecordImage(L"*!*"), "");
}

// An existing file is reused only when it holds the same bytes; anything else (a half-written
// picture of an earlier run) is replaced whole, and no temporary file stays behind.
TEST(StampImages, AFileIsReusedOnlyWhenItsBytesMatch) {
  std::wstring folder = MakeTestFolder(L"stamp");
  std::wstring path = folder + L"\\" + StampImageFileName("picture bytes");

  ASSERT_TRUE(StoreStampImage(path, "picture bytes"));
  std::string held;
  ASSERT_TRUE(ReadTestFile(path, held));
  EXPECT_EQ(held, "picture bytes");

  // The same bytes: the file is not written again.
  FILETIME before{}, after{};
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME old{};
  old.dwHighDateTime = 0x01D00000;  // long ago
  SetFileTime(h, nullptr, nullptr, &old);
  GetFileTime(h, nullptr, nullptr, &before);
  CloseHandle(h);
  ASSERT_TRUE(StoreStampImage(path, "picture bytes"));
  h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileTime(h, nullptr, nullptr, &after);
  CloseHandle(h);
  EXPECT_EQ(CompareFileTime(&before, &after), 0);

  // A cut-off file of that name is replaced.
  ASSERT_TRUE(WriteTestFile(path, "picture"));
  ASSERT_TRUE(StoreStampImage(path, "picture bytes"));
  ASSERT_TRUE(ReadTestFile(path, held));
  EXPECT_EQ(held, "picture bytes");

  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file was left behind";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

}  // namespace
