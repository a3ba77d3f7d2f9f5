// The real program driven by a script: two files opened, a page moved, a form field filled and
// the document saved; the saved file is checked with qpdf and poppler on the host and the dump
// files against their expected text.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <thread>

#include "engine/MarkupRecord.h"
#include "output/OutputFiles.h"
#include "output/TextUtf8.h"
#include "support/DamagedPdfs.h"
#include "support/HostTools.h"
#include "support/KeptContentPdfs.h"
#include "support/ProgramRun.h"
#include "support/SelfTestFixtures.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

// Marks added by script: "sig" places a signature picture on the current page, "textat" a text box.
constexpr bool kMarksByScript = true;

int RunScript(const std::wstring& script, const std::vector<std::wstring>& files, DWORD waitMs) {
  ProgramRun run;
  if (!StartProgramRun(run, ScriptArguments(script, files))) return -2;
  return static_cast<int>(WaitForProgramExit(run, waitMs));
}

std::string Host(const std::string& command) {
  std::string output;
  int code = -1;
  if (!RunHostCommand(command, output, code)) return "(not run)";
  return output;
}

// qpdf on the host finds no error in the file.
bool PassesQpdfCheck(const std::string& host) {
  return Host("qpdf --check '" + host + "'").find("No syntax or stream encoding errors") != std::string::npos;
}

// A saved file as the host's tools see it: qpdf finds no error and pdfinfo counts `pages`.
void ExpectSoundPdf(const std::string& host, int pages) {
  ASSERT_FALSE(host.empty());
  EXPECT_TRUE(PassesQpdfCheck(host)) << host;
  std::string info = Host("pdfinfo '" + host + "'");
  size_t pagesAt = info.find("Pages:");
  ASSERT_NE(pagesAt, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + pagesAt + 6), pages);
}

std::wstring ReadText(const std::wstring& path) {
  std::string bytes;
  ReadTestFile(path, bytes);
  return FromUtf8(bytes);
}

TEST(ScriptProgram, OpensTwoFilesMovesAPageFillsAFieldAndSaves) {
  std::wstring folder = MakeTestFolder(L"script");
  std::wstring a = folder + L"\\a.pdf", form = folder + L"\\form.pdf", out = folder + L"\\saved.pdf";
  std::wstring dump = folder + L"\\pages.txt", fields = folder + L"\\fields.txt", marks = folder + L"\\marks.txt";
  ASSERT_TRUE(WriteTestFile(a, MakeSimplePdf(3)));
  ASSERT_TRUE(WriteTestFile(form, MakeSelfTestFormPdf()));

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the picture is encoded with WIC
  std::wstring sig = folder + L"\\sig.png";
  ASSERT_TRUE(WriteTestFile(sig, EncodeTestImage(GUID_ContainerFormatPng, 300, 120)));
  std::wstring script = L"idle;none;dump:" + dump + L";sel:3;move:1;settled;dump:" + dump + L";";
  if (kMarksByScript)
    script += L"page:1;settled;sig:" + sig + L";settled;textat:1,0.2,0.2,你好, Tessaro;settled;adump:" + marks + L";";
  script += L"page:4;settled;fclick:4,0;settled;ftype:王小明;settled;fdump:" + fields + L";";
  script += L"save:" + out + L";idle;none;dump:" + dump + L";";
  // The saved file is reopened in the window: its marks come back from the file.
  std::wstring reread = folder + L"\\reread.txt";
  if (kMarksByScript) script += L"adump:" + reread + L";";
  script += L"quit";
  ASSERT_EQ(RunScript(script, {a, form}, 120000), 0);

  EXPECT_EQ(ReadText(dump), L"a#1 a#2 a#3 form#1 | clean\r\n"
                            L"a#3* a#1 a#2 form#1 | dirty\r\n"
                            L"saved#1 saved#2 saved#3 saved#4 | clean\r\n");  // reopened from the saved file
  std::wstring f = ReadText(fields);
  EXPECT_NE(f.find(L"name\t0\t王小明\toff\r\n"), std::wstring::npos) << ToUtf8(f);
  EXPECT_NE(f.find(L"city\t0\tParis\toff\r\n"), std::wstring::npos) << ToUtf8(f);
  EXPECT_NE(f.find(L"agree\t1\tOff\toff\r\n"), std::wstring::npos) << ToUtf8(f);
  if (kMarksByScript) {
    EXPECT_EQ(ReadText(marks), L"1\t2\t\r\n1\t1\t你好, Tessaro\r\n");
    EXPECT_EQ(ReadText(reread), L"1\t2\t\r\n1\t1\t你好, Tessaro\r\n");
  }

  std::string host = HostPathOf(out);
  ExpectSoundPdf(host, 4);
  if (HasFatalFailure()) return;
  std::string text = Host("pdftotext -layout '" + host + "' -");
  size_t p3 = text.find("Page 3"), p1 = text.find("Page 1"), p2 = text.find("Page 2"), p4 = text.find("Sign-up form");
  ASSERT_NE(p3, std::string::npos) << text;
  EXPECT_LT(p3, p1);
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, p4);
  EXPECT_NE(Host("qpdf --json --json-key=acroform '" + host + "'").find(ToUtf8(L"王小明")), std::string::npos);
  if (kMarksByScript) {
    EXPECT_NE(Host("qpdf --json --json-key=qpdf '" + host + "'").find("/TessaroData"), std::string::npos);
  }
}

// The outline of a saved file as the host's qpdf reads it: depth, title and page per line.
std::string OutlineOf(const std::string& hostPath) {
  return Host("python3 '" + std::string(OUTLINE_SCRIPT) + "' '" + hostPath + "'");
}

TEST(ScriptProgram, LayoutsKeepBookmarksAndFilledValuesAndMergedCopiesKeepTheirOwnValues) {
  std::wstring folder = MakeTestFolder(L"kept");
  std::wstring form = folder + L"\\kept.pdf";
  ASSERT_TRUE(WriteTestFile(form, MakeOutlinedFilledForm()));
  // Each layout, then the save; "idle" holds the script until the operation or the save (and the
  // reopening of its output) has ended.
  struct Case {
    const wchar_t* word;
    const char* outline;
  } cases[] = {{L"a4", "0\tIntro\t1\n1\tDetails\t2\n0\tEnd\t3\n"},
               {L"nup2", "0\tIntro\t1\n1\tDetails\t1\n0\tEnd\t2\n"}};
  for (const Case& c : cases) {
    std::wstring out = folder + L"\\" + c.word + L".pdf";
    std::wstring script = L"idle;cmd:" + std::wstring(c.word) + L";idle;save:" + out + L";idle;quit";
    ASSERT_EQ(RunScript(script, {form}, 120000), 0);
    std::string host = HostPathOf(out);
    ASSERT_FALSE(host.empty());
    EXPECT_TRUE(PassesQpdfCheck(host)) << host;
    EXPECT_NE(Host("pdftotext '" + host + "' -").find("Kept Value"), std::string::npos) << ToUtf8(c.word);
    EXPECT_EQ(OutlineOf(host), c.outline) << ToUtf8(c.word);
  }

  // Two filled copies of one form, opened together and saved: each keeps its own field.
  std::wstring alice = folder + L"\\alice.pdf", bob = folder + L"\\bob.pdf", merged = folder + L"\\merged.pdf";
  ASSERT_TRUE(WriteTestFile(alice, MakeOneFieldForm("Alice")));
  ASSERT_TRUE(WriteTestFile(bob, MakeOneFieldForm("Bob")));
  ASSERT_EQ(RunScript(L"idle;save:" + merged + L";idle;quit", {alice, bob}, 120000), 0);
  std::string host = HostPathOf(merged);
  EXPECT_TRUE(PassesQpdfCheck(host)) << host;
  std::string fields = Host("qpdf --json --json-key=acroform '" + host + "'");
  for (const char* part :
       {"\"fullname\": \"name\"", "\"fullname\": \"name+1\"", "\"value\": \"u:Alice\"", "\"value\": \"u:Bob\""})
    EXPECT_NE(fields.find(part), std::string::npos) << part << "\n" << fields;
  std::string text = Host("pdftotext '" + host + "' -");
  EXPECT_NE(text.find("Alice"), std::string::npos) << text;
  EXPECT_NE(text.find("Bob"), std::string::npos) << text;
}

// The last page of one outlined file and the first page of another, laid out on one sheet: every
// bookmark of both files is kept, the second file's entries leading to the sheet.
TEST(ScriptProgram, ASheetOfTwoFilesKeepsTheBookmarksOfBoth) {
  std::wstring folder = MakeTestFolder(L"sheet-outlines");
  std::wstring first = folder + L"\\first.pdf", second = folder + L"\\second.pdf", out = folder + L"\\out.pdf";
  ASSERT_TRUE(WriteTestFile(first, MakeOutlinedFilledForm()));
  ASSERT_TRUE(WriteTestFile(second, MakeOutlinedFilledForm()));
  ASSERT_EQ(RunScript(L"idle;sel:3,4;cmd:nup2;idle;save:" + out + L";idle;quit", {first, second}, 120000), 0);
  std::string host = HostPathOf(out);
  ExpectSoundPdf(host, 5);  // first#1 first#2, the sheet, second#2 second#3
  EXPECT_EQ(OutlineOf(host),
            "0\tfirst\t1\n1\tIntro\t1\n2\tDetails\t2\n1\tEnd\t3\n"
            "0\tsecond\t3\n1\tIntro\t3\n2\tDetails\t4\n1\tEnd\t5\n");
}

// Form values laid out on sheets read back exactly, Chinese and Latin alike, whatever font the
// form names for them and whether or not the form asks viewers to draw its values: values in the
// file, after the form was saved and reopened, and typed in the window; so do the values of a form
// with appearances laid out together with it.
TEST(ScriptProgram, SheetsShowEveryFormValueExactly) {
  std::wstring folder = MakeTestFolder(L"sheet-values");
  std::wstring alice = folder + L"\\alice.pdf";
  ASSERT_TRUE(WriteTestFile(alice, MakeOneFieldForm("Alice")));
  for (const char* font : {"Helv", "STSong"}) {
    const std::wstring name = FromUtf8(font);
    std::wstring form = folder + L"\\" + name + L".pdf";
    ASSERT_TRUE(WriteTestFile(form, MakeChineseValuesForm(font)));
    struct Case {
      const wchar_t* tag;
      std::wstring before;  // script played before the layout
      const wchar_t* word;
      bool merged;
      const char* city;
      int sheets;
    } cases[] = {
        {L"a4", L"", L"a4", false, "Paris Office", 3},
        {L"nup2", L"", L"nup2", false, "Paris Office", 2},
        {L"nup4", L"", L"nup4", false, "Paris Office", 1},
        {L"merged", L"", L"nup2", true, "Paris Office", 2},
        {L"saved", L"save:" + folder + L"\\" + name + L"-first.pdf;idle;", L"nup2", false, "Paris Office", 2},
        {L"typed", L"page:3;settled;fclick:3,0;settled;ftype:李娜 Li Na;settled;", L"nup4", false, "李娜 Li Na", 1},
    };
    for (const Case& c : cases) {
      std::wstring out = folder + L"\\" + name + L"-" + c.tag + L".pdf";
      std::vector<std::wstring> files{form};
      if (c.merged) files.push_back(alice);
      ASSERT_EQ(RunScript(L"idle;" + c.before + L"cmd:" + c.word + L";idle;save:" + out + L";idle;quit", files, 120000),
                0);
      std::string host = HostPathOf(out);
      const std::string what = std::string(font) + " " + ToUtf8(c.tag);
      ExpectSoundPdf(host, c.sheets);
      std::string text = Host("pdftotext '" + host + "' -");
      for (const char* value : {"张伟", "北京市海淀区中关村大街 1 号", c.city})
        EXPECT_NE(text.find(value), std::string::npos) << what << ": " << value << "\n" << text;
      if (c.merged) {
        EXPECT_NE(text.find("Alice"), std::string::npos) << what << "\n" << text;
      }
    }
  }
}

TEST(ScriptProgram, SelectsRotatesDragsAndDropsASecondJobWhileOneRuns) {
  std::wstring folder = MakeTestFolder(L"script2");
  std::wstring doc = folder + L"\\five.pdf", dump = folder + L"\\pages.txt", marks = folder + L"\\marks.txt";
  std::wstring first = folder + L"\\first.pdf", second = folder + L"\\second.pdf", temp = folder + L"\\temp.txt";
  ASSERT_TRUE(WriteTestFile(doc, MakeSimplePdf(5)));
  ASSERT_TRUE(WriteTestFile(marks, "old"));
  std::wstring d = L";dump:" + dump;
  std::wstring tabs = folder + L"\\tabs.txt";
  std::wstring script = L"idle;tabs:" + tabs + L";none;sel:3,99,1" + d + L";rotr" + d + L";undo" + d +
                        L";none;mode:sheet;settled;drag:1>99;settled" + d + L";compress:" + first + L";compress:" +
                        second + L";idle;adump:" + marks + L";none;sel:2;tmppages:" + temp + L";wm:机密" + d + L";quit";
  ASSERT_EQ(RunScript(script, {doc}, 120000), 0);

  EXPECT_EQ(ReadText(dump), L"five#1* five#2 five#3* five#4 five#5 | clean\r\n"
                            L"five#1r1* five#2 five#3r1* five#4 five#5 | dirty\r\n"
                            L"five#1* five#2 five#3* five#4 five#5 | clean\r\n"
                            L"five#2 five#3 five#4 five#5 five#1* | dirty\r\n"
                            L"five#2 five#3* five#4 five#5 five#1 | dirty\r\n");
  // The second job was played while the first ran: it is dropped, not started over it.
  EXPECT_NE(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(second.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadText(marks), L"");  // a document without markup leaves an empty file
  EXPECT_EQ(ReadText(tabs), L"five*(me) | \r\n");
  // The temporary file of the one selected page (the window deletes it when it closes).
  std::wstring pagesFile = ReadText(temp);
  EXPECT_NE(pagesFile.find(L"\\drag-"), std::wstring::npos) << ToUtf8(pagesFile);
  const std::wstring name = L"\\five（1 页）.pdf";
  EXPECT_TRUE(pagesFile.size() > name.size() && pagesFile.substr(pagesFile.size() - name.size()) == name)
      << ToUtf8(pagesFile);
}

// The entries of each page's /Annots in a PDF, as "null", "mark:<text>" or the subtype.
std::string AnnotEntries(const std::wstring& path) {
  std::string bytes, out;
  ReadTestFile(path, bytes);
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("saved", bytes.data(), bytes.size());
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray())
      for (QPDFObjectHandle a : annots.aitems()) {
        MarkupRecord record;
        if (!a.isDictionary())
          out += "null ";
        else if (a.hasKey("/TessaroData") &&
                 ParseMarkupRecord(FromUtf8(a.getKey("/TessaroData").getUTF8Value()), record))
          out += "mark:" + ToUtf8(record.text) + " ";
        else
          out += a.getKey("/Subtype").unparse() + " ";
      }
    out += "| ";
  }
  return out;
}

std::string StoredMark(const std::wstring& text, const std::string& rect) {
  MarkupRecord record;
  record.kind = 1;  // free text
  record.textSizePt = 12;
  record.text = text;
  return "<< /Type /Annot /Subtype /FreeText " + rect + " /TessaroData " +
         PdfHexTextString(FormatMarkupRecord(record)) + " >>";
}

// Saving never writes fewer pages or marks than the window shows: a file with a page qpdf cannot
// read is refused with a message and the target stays as it was; marks named with a wrong
// generation and marks with a malformed /Rect are saved once, round after round; and what a save
// ended by a kill left beside the target goes.
TEST(ScriptProgram, SavesKeepEveryPageAndMarkAndClearWhatKilledSavesLeft) {
  std::wstring folder = MakeTestFolder(L"script-saves");
  std::wstring damaged = folder + L"\\damaged.pdf", kept = folder + L"\\kept.pdf", dump = folder + L"\\pages.txt";
  std::wstring shot = folder + L"\\refused.png";
  ASSERT_TRUE(WriteTestFile(damaged, MakeUnreadablePagePdf(UnreadablePage::HugeNumber)));
  const std::string oldBytes = MakeSimplePdf(1);
  ASSERT_TRUE(WriteTestFile(kept, oldBytes));
  const std::wstring leftover = kept + L".4000000000.tmp";  // a process that no longer runs
  ASSERT_TRUE(WriteTestFile(leftover, "a save that was killed"));
  SetEnvironmentVariableW(L"TESSARO_LANG", L"en");
  int code = RunScript(L"idle;none;dump:" + dump + L";save:" + kept + L";idle;shot:" + shot + L";quit",
                       {damaged}, 120000);
  SetEnvironmentVariableW(L"TESSARO_LANG", nullptr);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ReadText(dump), L"damaged#1 damaged#2 damaged#3 | clean\r\n");  // PDFium shows all three
  std::string now;
  ASSERT_TRUE(ReadTestFile(kept, now));
  EXPECT_EQ(now, oldBytes);
  EXPECT_EQ(GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(MakeTempPathFor(kept).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);

  std::wstring misnumbered = folder + L"\\misnumbered.pdf", rects = folder + L"\\rects.pdf";
  std::wstring out = folder + L"\\out.pdf", first = folder + L"\\marks1.txt", last = folder + L"\\marks3.txt";
  ASSERT_TRUE(WriteTestFile(
      misnumbered,
      MakeMisnumberedAnnotationsPdf({"<< /Type /Annot /Subtype /Square /Rect [ 40 200 100 260 ] /C [ 1 0 0 ] >>",
                                     StoredMark(L"wrong generation", "/Rect [ 40 40 200 80 ]")})));
  ASSERT_TRUE(WriteTestFile(
      rects, AddAnnotationObjects(MakeSimplePdf(1), 0, {StoredMark(L"two numbers", "/Rect [ 100 600 ]")})));
  std::wstring script = L"idle;adump:" + first + L";";
  for (int round = 0; round < 3; ++round) script += L"save:" + out + L";idle;";
  script += L"adump:" + last + L";none;dump:" + dump + L";quit";
  ASSERT_EQ(RunScript(script, {misnumbered, rects}, 120000), 0);
  const std::wstring marks = L"2\t1\twrong generation\r\n3\t1\ttwo numbers\r\n";
  EXPECT_EQ(ReadText(first), marks);
  EXPECT_EQ(ReadText(last), marks);  // read back from the third save
  EXPECT_NE(ReadText(dump).find(L"out#1 out#2 out#3 | clean"), std::wstring::npos) << ToUtf8(ReadText(dump));
  EXPECT_EQ(AnnotEntries(out), "| /Square mark:wrong generation | mark:two numbers | ");

  std::string host = HostPathOf(out);
  ExpectSoundPdf(host, 3);
  if (HasFatalFailure()) return;
  std::string text = Host("pdftotext '" + host + "' -");
  EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
}

// A save refuses only over what the window shows: an annotation no reader can read is left out
// and the file saves; one PDFium shows but qpdf cannot read still refuses, the target unchanged.
// Pages whose content, font, box and turn PDFium finds otherwise than qpdf save as they were shown.
TEST(ScriptProgram, SavesRefuseOnlyOverWhatTheWindowShows) {
  std::wstring folder = MakeTestFolder(L"script-shown");
  std::wstring unseen = folder + L"\\unseen.pdf", seen = folder + L"\\seen.pdf";
  std::wstring contents = folder + L"\\contents.pdf", parent = folder + L"\\parent.pdf";
  std::wstring target = folder + L"\\target.pdf", refused = folder + L"\\refused.pdf";
  ASSERT_TRUE(WriteTestFile(unseen, MakeUnseenAnnotationPdf()));
  ASSERT_TRUE(WriteTestFile(seen, MakeUnreadableAnnotationPdf()));
  ASSERT_TRUE(WriteTestFile(contents, MakeWrongGenerationPdf(WrongGeneration::Contents)));
  ASSERT_TRUE(WriteTestFile(parent, MakeWrongGenerationPdf(WrongGeneration::ParentOutsideTree)));
  const std::string oldBytes = MakeSimplePdf(1);
  ASSERT_TRUE(WriteTestFile(target, oldBytes));
  ASSERT_TRUE(WriteTestFile(refused, oldBytes));

  ASSERT_EQ(RunScript(L"idle;save:" + refused + L";idle;quit", {seen}, 120000), 0);
  std::string now;
  ASSERT_TRUE(ReadTestFile(refused, now));
  EXPECT_EQ(now, oldBytes);
  EXPECT_EQ(GetFileAttributesW(MakeTempPathFor(refused).c_str()), INVALID_FILE_ATTRIBUTES);

  ASSERT_EQ(RunScript(L"idle;save:" + target + L";idle;quit", {unseen, contents, parent}, 120000), 0);
  std::string host = HostPathOf(target);
  ExpectSoundPdf(host, 6);
  if (HasFatalFailure()) return;
  std::string text = Host("pdftotext '" + host + "' - 2>/dev/null");
  // Every page's text, the page whose /Contents names a wrong generation and the one whose font
  // comes from its /Parent among them.
  size_t at = 0;
  for (const char* page : {"Page 1", "Page 2", "Page 1", "Page 2", "Page 1", "Page 2"}) {
    at = text.find(page, at);
    ASSERT_NE(at, std::string::npos) << page << " in " << text;
    at += 6;
  }
  std::string info = Host("pdfinfo -f 5 -l 6 '" + host + "'");
  EXPECT_NE(info.find("Page    5 size:  300 x 400 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    5 rot:   90"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    6 rot:   180"), std::string::npos) << info;
  QPDF saved;
  saved.processFile(ToUtf8(target).c_str());
  QPDFObjectHandle page = saved.getAllPages().at(1);
  QPDFObjectHandle annots = page.getKey("/Annots");
  EXPECT_TRUE(!annots.isArray() || annots.getArrayNItems() == 0) << annots.unparse();
}

}  // namespace

// A page turned by /Rotate 90 goes to Word and Excel with its lines in reading order, as on an
// upright page: each line whole, the title first, the numbered lines after it in turn.
TEST(ScriptProgram, ATurnedPageExportsItsLinesInReadingOrder) {
  const std::wstring folder = MakeTestFolder(L"script-turned");
  TestPdfOptions options;
  TestPage page;
  page.text = "Quarterly report";
  page.textLines = 3;
  page.rotate = 90;
  options.pages = {page};
  const std::wstring pdf = folder + L"\\turned.pdf", docx = folder + L"\\turned.docx", xlsx = folder + L"\\turned.xlsx";
  ASSERT_TRUE(WriteTestFile(pdf, MakeTestPdf(options)));
  ASSERT_EQ(RunScript(L"idle;cmd:word:" + docx + L";idle;cmd:excel:" + xlsx + L";idle;quit", {pdf}, 120000), 0);
  const std::vector<std::string> lines = {"Quarterly report", "Line 1: the quick brown fox jumps over the lazy dog",
                                          "Line 2: the quick brown fox jumps over the lazy dog",
                                          "Line 3: the quick brown fox jumps over the lazy dog"};
  for (const auto& [file, part] : {std::pair<std::wstring, std::string>{docx, "word/document.xml"},
                                   std::pair<std::wstring, std::string>{xlsx, "xl/worksheets/sheet1.xml"}}) {
    SCOPED_TRACE(part);
    const std::string xml = Host("unzip -p '" + HostPathOf(file) + "' " + part);
    size_t last = 0;
    for (const std::string& line : lines) {
      const size_t at = xml.find(line, last);
      ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << xml.substr(0, 2000);
      last = at + line.size();
    }
  }
}

// A save whose target another program holds for a moment (a virus scanner, a sync client) waits
// for it and succeeds; one held all along fails and leaves the old file as it was, byte for byte.
TEST(ScriptProgram, ASaveWaitsForATargetHeldForAMoment) {
  const std::wstring folder = MakeTestFolder(L"script-held");
  const std::wstring source = folder + L"\\source.pdf", target = folder + L"\\target.pdf";
  ASSERT_TRUE(WriteTestFile(source, MakeSimplePdf(2)));
  const std::string oldBytes = MakeSimplePdf(1);
  for (const bool throughout : {false, true}) {
    SCOPED_TRACE(throughout ? "held throughout" : "held for 300 ms");
    ASSERT_TRUE(WriteTestFile(target, oldBytes));
    // Read and written by others, never deleted or replaced while this handle is open.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The program writes its new copy beside the target and then moves it over; the hold ends
    // 300 ms after that copy shows up.
    std::thread letGo;
    if (!throughout)
      letGo = std::thread([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        const std::wstring pattern = target + L".*.tmp";
        WaitUntil(
            [&] {
              WIN32_FIND_DATAW data;
              HANDLE find = FindFirstFileW(pattern.c_str(), &data);
              if (find == INVALID_HANDLE_VALUE) return false;
              FindClose(find);
              return true;
            },
            120000);
        Sleep(300);
        CloseHandle(held);
      });
    const int code = RunScript(L"idle;save:" + target + L";idle;quit", {source}, 120000);
    if (letGo.joinable()) letGo.join();
    else CloseHandle(held);
    ASSERT_EQ(code, 0);
    std::string now;
    ASSERT_TRUE(ReadTestFile(target, now));
    if (throughout) {
      EXPECT_EQ(now, oldBytes) << "the old file changed";
    } else {
      EXPECT_NE(now, oldBytes) << "the save did not replace the file";
      ExpectSoundPdf(HostPathOf(target), 2);
    }
    WIN32_FIND_DATAW data;
    HANDLE left = FindFirstFileW((target + L".*.tmp").c_str(), &data);
    EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "a temporary copy was left behind";
    if (left != INVALID_HANDLE_VALUE) FindClose(left);
  }
}

