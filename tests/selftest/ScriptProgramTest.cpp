// The real program driven by a script: two files opened, a page moved, a form field filled and
// the document saved; the saved file is checked with qpdf and poppler on the host and the dump
// files against their expected text.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdlib>

#include "output/TextUtf8.h"
#include "support/HostTools.h"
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
  std::wstring script = L"wait:4000;none;dump:" + dump + L";sel:3;move:1;wait:300;dump:" + dump + L";";
  if (kMarksByScript)
    script += L"page:1;wait:1000;sig:" + sig + L";wait:300;textat:1,0.2,0.2,你好, Tessaro;wait:300;adump:" + marks + L";";
  script += L"page:4;wait:2500;fclick:4,0;wait:1000;ftype:王小明;wait:300;fdump:" + fields + L";";
  script += L"save:" + out + L";wait:6000;none;dump:" + dump + L";";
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
  ASSERT_FALSE(host.empty());
  EXPECT_NE(Host("qpdf --check '" + host + "'").find("No syntax or stream encoding errors"), std::string::npos);
  std::string info = Host("pdfinfo '" + host + "'");
  size_t pagesAt = info.find("Pages:");
  ASSERT_NE(pagesAt, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + pagesAt + 6), 4);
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

TEST(ScriptProgram, SelectsRotatesDragsAndDropsASecondJobWhileOneRuns) {
  std::wstring folder = MakeTestFolder(L"script2");
  std::wstring doc = folder + L"\\five.pdf", dump = folder + L"\\pages.txt", marks = folder + L"\\marks.txt";
  std::wstring first = folder + L"\\first.pdf", second = folder + L"\\second.pdf", temp = folder + L"\\temp.txt";
  ASSERT_TRUE(WriteTestFile(doc, MakeSimplePdf(5)));
  ASSERT_TRUE(WriteTestFile(marks, "old"));
  std::wstring d = L";dump:" + dump;
  std::wstring tabs = folder + L"\\tabs.txt";
  std::wstring script = L"wait:4000;tabs:" + tabs + L";none;sel:3,99,1" + d + L";rotr" + d + L";undo" + d +
                        L";none;mode:sheet;wait:1500;drag:1>99;wait:1500" + d + L";compress:" + first +
                        L";compress:" + second + L";wait:6000;adump:" + marks +
                        L";none;sel:2;tmppages:" + temp + L";wm:机密" + d + L";quit";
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

}  // namespace
