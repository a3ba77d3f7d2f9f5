// The real program in English (TESSARO_LANG=en) on files named 目录.pdf and 删除.pdf, words of the
// translation table, with a bookmark titled 删除 and a Chinese title and author: the caption, the
// tab strip, the toolbar title and the outline panel show the names as they are, and Document
// Properties has English labels with the values as they are. A walk through the menus, popups,
// tooltips and dialogs of the running window finds no Chinese in any text the program supplies
// itself. The drawn texts are read with the script's "tdump"; the captions with GetWindowText.
// A 1 MB bookmark title is drawn in the outline panel without harm.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "commands/FileDialogs.h"
#include "output/TextUtf8.h"
#include "shell/Settings.h"
#include "shell/Translate.h"
#include "support/ProgramRun.h"
#include "support/TestPdfs.h"

namespace {

template <typename Done>
bool WaitFor(Done done, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

std::wstring Caption(HWND window) {
  wchar_t text[600] = {};
  GetWindowTextW(window, text, 600);
  return text;
}

struct MainWindows {
  std::vector<HWND> list;
};

BOOL CALLBACK CollectMain(HWND w, LPARAM p) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (wcscmp(cls, L"NimbrelTessaro") == 0) reinterpret_cast<MainWindows*>(p)->list.push_back(w);
  return TRUE;
}

// A main window of any Tessaro process, shown or hidden, with this caption.
HWND WindowWithCaption(const std::wstring& caption) {
  MainWindows all;
  EnumWindows(CollectMain, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all.list)
    if (Caption(w) == caption) return w;
  return nullptr;
}

// One line of a "tdump" file: 'U' for a text shown as it is, 'P' for the program's own.
struct Drawn {
  wchar_t kind;
  std::wstring text;
};

std::vector<Drawn> ReadDrawn(const std::wstring& path) {
  std::string bytes;
  ReadTestFile(path, bytes);
  std::wstring all = FromUtf8(bytes);
  std::vector<Drawn> out;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(L"\r\n", start);
    if (end == std::wstring::npos) end = all.size();
    std::wstring line = all.substr(start, end - start);
    if (line.size() >= 2 && line[1] == L'\t') out.push_back({line[0], line.substr(2)});
    start = end + 2;
  }
  return out;
}

bool HasDrawn(const std::vector<Drawn>& drawn, wchar_t kind, const std::wstring& text) {
  for (const Drawn& d : drawn)
    if (d.kind == kind && d.text == text) return true;
  return false;
}

std::string Describe(const std::vector<Drawn>& drawn) {
  std::wstring out;
  for (const Drawn& d : drawn) out += std::wstring(1, d.kind) + L" " + d.text + L"\n";
  return ToUtf8(out);
}

void ExpectExits(PROCESS_INFORMATION& pi, DWORD ms) {
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, ms), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 3);
  CloseHandle(pi.hProcess);
}

TEST(EnglishProgram, NamesShowAsTheyAreAndTheProgramsOwnTextsInEnglish) {
  ASSERT_EQ(Translate(L"目录"), L"Outline") << "runs with TESSARO_LANG=en";
  const std::wstring folder = MakeTestFolder(L"english");
  const std::wstring outlineFile = folder + L"\\目录.pdf", deleteFile = folder + L"\\删除.pdf";
  TestPdfOptions options;
  options.pages.resize(2);
  options.outline = {{ToUtf8(L"删除"), 0}, {ToUtf8(L"目录"), 1}};
  options.title = ToUtf8(L"存储");
  options.author = ToUtf8(L"打印");
  ASSERT_TRUE(WriteTestFile(outlineFile, MakeTestPdf(options)));
  ASSERT_TRUE(WriteTestFile(deleteFile, MakeSimplePdf(1)));

  const std::wstring title = folder + L"\\title.txt", outline = folder + L"\\outline.txt";
  const std::wstring info = folder + L"\\info.txt", walk = folder + L"\\walk.txt", tabs = folder + L"\\tabs.txt";
  const std::wstring done = folder + L"\\done.txt", joined = folder + L"\\joined";
  // Each state is dumped once the window has settled: its fades have run to their end.
  auto dump = [](const std::wstring& path) { return L"settled;tdump:" + path + L";"; };
  std::wstring script =
      L"idle;" + dump(title) + L"mode:toc;" + dump(outline) + L"cmd:info;" + dump(info) + L"esc;settled;";
  for (int bar = 0; bar < 6; ++bar) script += L"bar:" + std::to_wstring(bar) + L";" + dump(walk);
  script += L"esc;settled;";
  for (const wchar_t* open : {L"menu:1", L"menu:0", L"zbtn:menu", L"zbtn:share"})
    script += std::wstring(open) + L";" + dump(walk) + L"esc;settled;";
  for (int pass = 0; pass < 2; ++pass) {
    for (int button = 1; button <= 27; ++button) script += L"hover:" + std::to_wstring(button) + L";" + dump(walk);
    script += L"markup;" + dump(walk);
  }
  for (const wchar_t* open : {L"pop:sign", L"pop:color"})
    script += std::wstring(open) + L";" + dump(walk) + L"popclose;settled;";
  for (const wchar_t* dialog : {L"cmd:setpw", L"cmd:bookmark", L"cmd:info"})
    script += std::wstring(dialog) + L";" + dump(walk) + L"esc;settled;";
  script += L"mode:content;" + dump(walk) + L"mode:sheet;" + dump(walk);
  // The tab strip is dumped once the test has seen the tab's window with its document.
  script += L"opennew:" + deleteFile + L";waitfile:" + joined + L";settled;tdump:" + tabs + L";tabs:" + done + L";quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + outlineFile + L"\"", &pi));
  HWND window = FindMainWindow(pi.dwProcessId, 30000);
  ASSERT_TRUE(window);
  EXPECT_TRUE(WaitFor([&] { return Caption(window) == L"目录 - Tessaro"; }, 30000)) << ToUtf8(Caption(window));
  // The tab opened by the script is a process of its own, with its own caption.
  HWND second = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (second = WindowWithCaption(L"删除 - Tessaro")) != nullptr; }, 240000));
  EXPECT_TRUE(TellScript(joined));
  ASSERT_TRUE(WaitForFile(done, 120000));
  ExpectExits(pi, 60000);
  if (second) {
    DWORD secondPid = 0;
    GetWindowThreadProcessId(second, &secondPid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, secondPid);
    PostMessageW(second, WM_CLOSE, 0, 0);
    if (process) {
      EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
      TerminateProcess(process, 3);  // nothing when it has ended
      CloseHandle(process);
    }
  }

  std::vector<Drawn> drawn = ReadDrawn(title);
  EXPECT_TRUE(HasDrawn(drawn, L'U', L"目录")) << Describe(drawn);  // the toolbar title
  drawn = ReadDrawn(outline);
  EXPECT_TRUE(HasDrawn(drawn, L'U', L"删除") && HasDrawn(drawn, L'U', L"目录")) << Describe(drawn);
  drawn = ReadDrawn(info);
  const std::wstring infoStart = L"Title: 存储\\nAuthor: 打印\\n";  // line feeds are written as \n
  bool englishInfo = false;
  for (const Drawn& d : drawn)
    if (d.kind == L'U' && d.text.compare(0, infoStart.size(), infoStart) == 0 &&
        d.text.find(L"\\nPages: 2\\n") != std::wstring::npos && !ContainsCjk(d.text.substr(infoStart.size())))
      englishInfo = true;
  EXPECT_TRUE(englishInfo) << Describe(drawn);
  EXPECT_TRUE(HasDrawn(drawn, L'P', L"Document Properties")) << Describe(drawn);
  drawn = ReadDrawn(tabs);
  EXPECT_TRUE(HasDrawn(drawn, L'U', L"目录") && HasDrawn(drawn, L'U', L"删除")) << Describe(drawn);  // the tab strip

  // The program's own texts, wherever the walk went, are English.
  drawn = ReadDrawn(walk);
  EXPECT_GT(drawn.size(), 60u) << Describe(drawn);
  for (const Drawn& d : drawn) {
    if (d.kind == L'P') {
      EXPECT_FALSE(ContainsCjk(d.text)) << ToUtf8(d.text);
    }
  }
  for (const wchar_t* english : {L"File", L"Edit", L"Tools", L"Undo", L"Zoom In"})
    EXPECT_TRUE(HasDrawn(drawn, L'P', english)) << ToUtf8(english) << "\n" << Describe(drawn);

  // The tab's process is not a script: it put its file into the recent list under its own name.
  std::vector<std::wstring> recent = ReadRecentEntries();
  EXPECT_NE(std::find(recent.begin(), recent.end(), deleteFile), recent.end());
}

// A bookmark title of a million characters is cut before it is laid out: the outline panel draws
// it, the window keeps working and the script goes on to its end.
TEST(EnglishProgram, AHugeBookmarkTitleIsDrawnCut) {
  const std::wstring folder = MakeTestFolder(L"hugeoutline");
  const std::wstring file = folder + L"\\huge.pdf", drawnFile = folder + L"\\drawn.txt", done = folder + L"\\done.txt";
  TestPdfOptions options;
  options.pages.resize(1);
  options.outline = {{std::string(1 << 20, 'A'), 0}, {"after", 0}};
  ASSERT_TRUE(WriteTestFile(file, MakeTestPdf(options)));
  const std::wstring script = L"settled;mode:toc;settled;tdump:" + drawnFile + L";tabs:" + done + L";quit";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartProgram(L"--script \"" + script + L"\" \"" + file + L"\"", &pi));
  ASSERT_TRUE(WaitForFile(done, 120000));
  ExpectExits(pi, 60000);
  std::vector<Drawn> drawn = ReadDrawn(drawnFile);
  bool cut = false;
  for (const Drawn& d : drawn)
    if (d.kind == L'U' && d.text.size() < 1000 && d.text.compare(0, 100, std::wstring(100, L'A')) == 0 &&
        d.text.back() == L'\u2026')
      cut = true;
  EXPECT_TRUE(cut) << Describe(drawn).substr(0, 2000);
  EXPECT_TRUE(HasDrawn(drawn, L'U', L"after")) << Describe(drawn).substr(0, 2000);
}

// The folder picker's own button is the program's text too: it reads "Select Folder".
TEST(EnglishProgram, TheFolderPickerButtonIsEnglish) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  std::wstring button, title;
  std::thread reader([&] {
    HWND dialog = FindProcessDialog(GetCurrentProcessId(), nullptr, 30000);
    if (!dialog) return;
    wchar_t text[128] = {};
    WaitFor([&] { return GetDlgItemTextW(dialog, IDOK, text, 128) > 0; }, 10000);
    button = text;
    title = Caption(dialog);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(AskFolder(L"图片放在哪里"), L"");
  reader.join();
  CoUninitialize();
  EXPECT_EQ(button, L"Select Folder");
  EXPECT_EQ(title, Translate(L"图片放在哪里"));
  EXPECT_FALSE(ContainsCjk(title));
}

}  // namespace
