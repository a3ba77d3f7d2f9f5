// The whole program takes long pastes in its editors with the real keyboard and mouse: one line of
// tens of thousands of characters into a new text box, a note's dialog, a form field and the
// search box, and many lines into a text box. After each paste the window still answers and the
// editor holds the whole text, or as much as it takes (the search box, and a paste longer than any
// editor takes); the text box stays on its page while it grows (its editor stays on screen), and
// the saved file keeps every text the editors took, each text box inside its page.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "output/TextUtf8.h"
#include "shell/ControlPicture.h"
#include "shell/Dialogs.h"
#include "support/FormPdf.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "PasteRunSupport.h"

namespace {

constexpr int kNoteEditId = 904, kFieldEditId = 905;

// One line of about `length` characters: log lines run together, as a copied log or data export
// gives them.
std::wstring LogLine(size_t length) {
  std::wstring text;
  for (int i = 0; text.size() < length; ++i)
    text += L"2024-03-18T09:41:" + std::to_wstring(10 + i % 50) + L".512Z INFO worker-" + std::to_wstring(i % 7) +
            L" GET /api/v2/orders?id=" + std::to_wstring(184467 + i * 31) + L" status=200 bytes=" +
            std::to_wstring(5123 + i) + L"; ";
  text.resize(length);
  while (!text.empty() && text.back() == L' ') text.back() = L'x';
  return text;
}

// `lines` numbered lines joined by CR LF, as the clipboard holds them.
std::wstring ManyLines(int lines) {
  std::wstring text;
  for (int i = 1; i <= lines; ++i) {
    if (i > 1) text += L"\r\n";
    text += L"第 " + std::to_wstring(i) + L" 行：列表里的一项 item " + std::to_wstring(i);
  }
  return text;
}

std::wstring WithoutCarriageReturns(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
  return text;
}

// A control's whole text, asked with timeouts (the control belongs to another process); empty
// when it does not answer.
std::wstring WholeText(HWND control) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &got))
    return L"";
  text.resize(got);
  return text;
}

// The clipboard set to `text` and Ctrl+V pressed once `edit` has the keys: the editor comes to
// hold the text's first `kept` characters (all of it by default; line breaks as CR LF) while the
// window keeps answering.
::testing::AssertionResult PasteLong(HWND window, HWND edit, const std::wstring& text,
                                     size_t kept = std::wstring::npos) {
  if (!WaitUntil([&] { return FocusOf(window) == edit; }))
    return ::testing::AssertionFailure() << "the editor never had the keys";
  if (!SetClipboardText(text)) return ::testing::AssertionFailure() << "the clipboard could not be set";
  PressKeyChord({VK_CONTROL, 'V'});
  const std::wstring wanted = text.substr(0, kept);
  std::wstring now;
  const bool pasted = WaitUntil([&] { return Answers(window) && (now = WholeText(edit)).size() == wanted.size(); });
  if (!Answers(window)) return ::testing::AssertionFailure() << "the window hangs after the paste";
  if (!pasted) return ::testing::AssertionFailure() << "the editor holds " << now.size() << " of " << wanted.size();
  if (now != wanted) return ::testing::AssertionFailure() << "the editor holds another text";
  return ::testing::AssertionSuccess();
}

// The editor's rectangle lies in the window's client area and is shown.
bool EditorOnScreen(HWND window, HWND edit) {
  RECT client{};
  GetClientRect(window, &client);
  const RECT r = ChildRectInClient(window, edit);
  return IsWindowVisible(edit) && r.top >= client.top && r.bottom <= client.bottom && r.bottom > r.top;
}

// A saved annotation's /Rect lies within its page's MediaBox.
::testing::AssertionResult InsideItsPage(const SavedAnnot& a) {
  if (a.rect.size() != 4 || a.mediaBox.size() != 4) return ::testing::AssertionFailure() << "no /Rect or /MediaBox";
  const double tolerance = 0.01;
  if (a.rect[0] < a.mediaBox[0] - tolerance || a.rect[1] < a.mediaBox[1] - tolerance ||
      a.rect[2] > a.mediaBox[2] + tolerance || a.rect[3] > a.mediaBox[3] + tolerance)
    return ::testing::AssertionFailure() << "/Rect [" << a.rect[0] << " " << a.rect[1] << " " << a.rect[2] << " "
                                         << a.rect[3] << "] runs off the page [" << a.mediaBox[0] << " "
                                         << a.mediaBox[1] << " " << a.mediaBox[2] << " " << a.mediaBox[3] << "]";
  return ::testing::AssertionSuccess();
}

struct BoxCase {
  double x, y;  // the click, in points from the page's bottom left
  std::wstring text;
};

// New text boxes: a Chinese line clicked in near the page's right edge, 60 lines clicked in low
// on the page, and a log line of 25,000 characters. Each pasted text goes in whole with the window
// answering, the box's editor stays on screen, and after Enter, Page Down and Ctrl+S every box of
// the saved file holds its whole text inside the page. (The last two take a smaller size and the
// whole height of the page; each is clicked in where no box lies yet, in the part of the page the
// window shows.)
TEST(LongPasteRun, TextBoxTakesLongPastesAndStaysOnItsPage) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Opened o;
  ASSERT_TRUE(Open(o, L"longbox", TwoPages())) << "the document did not open";
  HWND window = o.run.window;
  ASSERT_TRUE(ShowMarkupRow(window, o.folder)) << "Ctrl+Shift+A showed no markup row";
  const POINT toolButton = MarkupToolButton(window, Cmd::TextTool);
  const std::vector<BoxCase> cases = {
      {380, 700, L"感谢您一直以来的支持与耐心等待，我们已经收到您的反馈，请继续保持。"},
      {90, 450, ManyLines(60)},
      {400, 550, LogLine(25000)},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text.substr(0, 40)));
    ClickScreenAt(toolButton);
    ClickScreenAt(OnPage(window, true, c.x, c.y));
    HWND edit = WaitForVisibleControl(window, kNoteEditId);
    ASSERT_TRUE(edit) << "the click with the tool opened no editor";
    ASSERT_TRUE(PasteLong(window, edit, c.text));
    EXPECT_TRUE(WaitUntil([&] { return EditorOnScreen(window, edit); })) << "the editor is not on screen";
    TapKeys(std::wstring(1, VK_RETURN));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "Enter left the editor open";
  }
  EXPECT_TRUE(PageDownChangesTheScreen(window, o.folder)) << "Page Down after the pastes changed nothing";
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(o.run, o.pdf, L"longbox", o.before, &saved)) << "Ctrl+S did not write the file";
  std::map<std::string, SavedAnnot> boxes;
  for (const SavedAnnot& a : SavedAnnots(saved))
    if (a.subtype == "/FreeText") boxes[a.contents] = a;
  for (const BoxCase& c : cases) {
    const std::string text = ToUtf8(WithoutCarriageReturns(c.text));
    SCOPED_TRACE(text.substr(0, 40));
    auto found = boxes.find(text);
    ASSERT_NE(found, boxes.end()) << "no text box holds the whole text";
    EXPECT_TRUE(InsideItsPage(found->second));
  }
  EndProgram(o.run);
  CoUninitialize();
}

// `lines` numbered lines of about `chars` characters each, joined by CR LF as the clipboard holds
// them: short list items, or lines long enough that a box narrower than the page breaks them.
std::wstring NumberedLines(int lines, size_t chars) {
  std::wstring text;
  for (int i = 1; i <= lines; ++i) {
    std::wstring line = L"Item " + std::to_wstring(i) + L": ";
    while (line.size() < chars) line += L"order shipped to the warehouse ";
    line.resize(chars);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    text += (i > 1 ? L"\r\n" : L"") + line;
  }
  return text;
}

enum class Commit { Enter, Escape, ClickBesideThePage };

// A new text box clicked in at (xPt, 700) on the first page, `text` pasted into it, committed the
// way given, and the file saved with Ctrl+S: the saved box holding the text; none when no box does.
::testing::AssertionResult CommittedBox(const std::wstring& name, double xPt, const std::wstring& text, Commit commit,
                                        SavedAnnot& box) {
  Opened o;
  if (!Open(o, name, TwoPages())) return ::testing::AssertionFailure() << "the document did not open";
  HWND window = o.run.window;
  if (!ShowMarkupRow(window, o.folder)) return ::testing::AssertionFailure() << "Ctrl+Shift+A showed no markup row";
  ClickScreenAt(MarkupToolButton(window, Cmd::TextTool));
  ClickScreenAt(OnPage(window, true, xPt, 700));
  HWND edit = WaitForVisibleControl(window, kNoteEditId);
  if (!edit) return ::testing::AssertionFailure() << "the click with the tool opened no editor";
  if (::testing::AssertionResult pasted = PasteLong(window, edit, text); !pasted) return pasted;
  switch (commit) {
    case Commit::Enter: TapKeys(std::wstring(1, VK_RETURN)); break;
    case Commit::Escape: TapKeys(std::wstring(1, VK_ESCAPE)); break;
    case Commit::ClickBesideThePage: ClickScreenAt(OnPage(window, true, -10, 400)); break;
  }
  if (!WaitUntil([&] { return !IsWindow(edit); })) return ::testing::AssertionFailure() << "the editor stayed open";
  Screen shown;
  CaptureSteady(window, o.folder, kStateWaitMs, &shown);
  // Kept for a look: the committed box as the window shows it.
  CaptureClientTo(window, o.folder + L"\\committed-" + name + std::to_wstring(static_cast<int>(commit)) + L".png");
  std::string saved;
  if (!SaveWithCtrlS(o.run, o.pdf, name, o.before, &saved))
    return ::testing::AssertionFailure() << "Ctrl+S did not write the file";
  EndProgram(o.run);
  const std::string wanted = ToUtf8(WithoutCarriageReturns(text));
  for (const SavedAnnot& a : SavedAnnots(saved))
    if (a.subtype == "/FreeText" && a.contents == wanted) {
      box = a;
      return ::testing::AssertionSuccess();
    }
  return ::testing::AssertionFailure() << "no text box of the saved file holds the whole text";
}

// 200 pasted lines, short ones and long ones, in a new text box clicked in 20 or 100 points from
// the page's right edge: however the box is committed (Enter, Esc, a click beside the page), it
// moves left before it takes a smaller size, so it takes the size and width the same text takes
// clicked in at the page's left edge, and stays on its page.
TEST(LongPasteRun, ATallBoxNearTheRightEdgeMovesLeftBeforeItShrinks) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Case {
    const char* what;
    size_t chars;
  };
  for (const Case& c : {Case{"short lines", 24}, Case{"long lines", 110}}) {
    SCOPED_TRACE(c.what);
    const std::wstring text = NumberedLines(200, c.chars);
    SavedAnnot atLeft;
    ASSERT_TRUE(CommittedBox(L"tallleft", 20, text, Commit::Enter, atLeft));
    ASSERT_TRUE(InsideItsPage(atLeft));
    const std::pair<Commit, double> ways[] = {
        {Commit::Enter, 20}, {Commit::Escape, 100}, {Commit::ClickBesideThePage, 20}};
    for (const auto& [commit, fromEdge] : ways) {
      SCOPED_TRACE("commit " + std::to_string(static_cast<int>(commit)) + ", " + std::to_string(fromEdge) +
                   " points from the edge");
      SavedAnnot atRight;
      ASSERT_TRUE(CommittedBox(L"tallright", kPastePageWidth - fromEdge, text, commit, atRight));
      EXPECT_TRUE(InsideItsPage(atRight));
      // (The program keeps its own record, with the size, of a box of up to 5,000 characters.)
      if (atLeft.textSizePt > 0) {
        EXPECT_NEAR(atRight.textSizePt, atLeft.textSizePt, 0.05 * atLeft.textSizePt) << "the text size differs";
      }
      EXPECT_NEAR(atRight.rect[2] - atRight.rect[0], atLeft.rect[2] - atLeft.rect[0], 2.0) << "the width differs";
    }
  }
  CoUninitialize();
}

// A new note's dialog takes a log line of 25,000 characters whole; in place of it (Ctrl+A) one of
// 120,000 characters is cut at the editor's limit, and the note keeps that part in the saved file.
TEST(LongPasteRun, NoteDialogTakesALongLineAndCutsALongerOne) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Opened o;
  ASSERT_TRUE(Open(o, L"longnote", TwoPages())) << "the document did not open";
  HWND window = o.run.window;
  ASSERT_TRUE(ShowMarkupRow(window, o.folder)) << "Ctrl+Shift+A showed no markup row";
  ClickScreenAt(MarkupToolButton(window, Cmd::NoteTool));
  ClickScreenAt(OnPage(window, true, 300, 500));
  HWND edit = WaitForVisibleControl(window, IDC_DIALOG_EDIT);
  ASSERT_TRUE(edit) << "the click with the tool opened no dialog";
  ASSERT_TRUE(PasteLong(window, edit, LogLine(25000)));
  PressKeyChord({VK_CONTROL, 'A'});
  const std::wstring longer = LogLine(120000);
  ASSERT_TRUE(PasteLong(window, edit, longer, kEditTextLimit));
  TapKeys(std::wstring(1, VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "Enter left the dialog open";
  EXPECT_TRUE(PageDownChangesTheScreen(window, o.folder)) << "Page Down after the paste changed nothing";
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(o.run, o.pdf, L"longnote", o.before, &saved)) << "Ctrl+S did not write the file";
  std::wstring text = longer.substr(0, kEditTextLimit);
  while (!text.empty() && text.back() == L' ') text.pop_back();  // a note keeps no trailing spaces
  bool kept = false;
  for (const SavedAnnot& a : SavedAnnots(saved)) kept = kept || (a.subtype == "/Text" && a.contents == ToUtf8(text));
  EXPECT_TRUE(kept) << "no note holds the text the editor took";
  EndProgram(o.run);
  CoUninitialize();
}

// The one-line field "name" takes a log line of 25,000 characters in place of its value (Ctrl+A,
// Ctrl+V); Enter commits it and the saved form holds it.
TEST(LongPasteRun, FormFieldTakesALongLine) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Opened o;
  ASSERT_TRUE(Open(o, L"longform", MakeFormPdf())) << "the document did not open";
  HWND window = o.run.window;
  HWND edit = nullptr;
  // The click opens the editor once the page's fields have arrived.
  WaitUntil([&] {
    ClickScreenAt(OnPage(window, false, 172, 710));
    return (edit = WaitForVisibleControl(window, kFieldEditId, 2000)) != nullptr;
  });
  ASSERT_TRUE(edit) << "the click on the field opened no editor";
  PressKeyChord({VK_CONTROL, 'A'});
  const std::wstring text = LogLine(25000);
  ASSERT_TRUE(PasteLong(window, edit, text));
  TapKeys(std::wstring(1, VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "Enter left the editor open";
  EXPECT_TRUE(PageDownChangesTheScreen(window, o.folder)) << "Page Down after the paste changed nothing";
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(o.run, o.pdf, L"longform", o.before, &saved)) << "Ctrl+S did not write the file";
  EXPECT_EQ(SavedFormValues(saved)["name"], ToUtf8(text));
  EndProgram(o.run);
  CoUninitialize();
}

// The search box stays one line that scrolls (it shows its hint while empty): a log line of
// 25,000 characters pasted into it is cut at its limit, the window keeps answering, and Esc
// closes the box.
TEST(LongPasteRun, SearchBoxCutsALongLine) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Opened o;
  ASSERT_TRUE(Open(o, L"longsearch", TwoPages())) << "the document did not open";
  HWND window = o.run.window;
  HWND edit = OpenSearchBox(window);
  ASSERT_TRUE(edit) << "Ctrl+F opened no search box";
  DWORD_PTR limit = 0;
  ASSERT_TRUE(SendMessageTimeoutW(edit, EM_GETLIMITTEXT, 0, 0, SMTO_ABORTIFHUNG, 5000, &limit));
  EXPECT_GT(limit, 100u);
  EXPECT_LE(limit, static_cast<DWORD_PTR>(kOneLineEditLimit));
  ASSERT_TRUE(PasteLong(window, edit, LogLine(25000), limit));
  TapKeys(std::wstring(1, VK_ESCAPE));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "Esc left the search box open";
  EXPECT_TRUE(PageDownChangesTheScreen(window, o.folder)) << "Page Down after the paste changed nothing";
  EndProgram(o.run);
  CoUninitialize();
}

// A log line of 30,000 characters pasted into a new text box goes in without stopping the window:
// while the paste goes in, the window never leaves a message unanswered for long (in one go, the
// narrow editor of the new box broke the line again for every line it made and the window stopped
// for 5 to 6 s; it now answers within a quarter of a second on a quiet machine, and the bound
// leaves room for a loaded one).
TEST(LongPasteRun, ALongPasteIntoATextBoxNeverStopsTheWindow) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Opened o;
  ASSERT_TRUE(Open(o, L"longstop", TwoPages())) << "the document did not open";
  HWND window = o.run.window;
  ASSERT_TRUE(ShowMarkupRow(window, o.folder)) << "Ctrl+Shift+A showed no markup row";
  ClickScreenAt(MarkupToolButton(window, Cmd::TextTool));
  ClickScreenAt(OnPage(window, true, 100, 650));
  HWND edit = WaitForVisibleControl(window, kNoteEditId);
  ASSERT_TRUE(edit) << "the click with the tool opened no editor";
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; })) << "the editor never had the keys";
  const std::wstring text = LogLine(30000);
  ASSERT_TRUE(SetClipboardText(text));
  // The longest the window goes without answering, from before the paste until the editor holds
  // the whole text, asked from a thread of its own.
  std::atomic<bool> watching{true};
  std::atomic<DWORD> longest{0};
  std::thread watch([&] {
    DWORD last = GetTickCount();
    while (watching) {
      DWORD_PTR result = 0;
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 60000, &result);
      const DWORD now = GetTickCount();
      longest = std::max<DWORD>(longest, now - last);
      last = now;
      Sleep(10);
    }
  });
  PressKeyChord({VK_CONTROL, 'V'});
  const bool pasted = WaitUntil([&] { return WholeText(edit).size() == text.size(); });
  watching = false;
  watch.join();
  ASSERT_TRUE(pasted) << "the editor never held the whole text";
  EXPECT_EQ(WholeText(edit), text);
  EXPECT_LT(longest.load(), 1500u) << "the window stopped for " << longest.load() << " ms while the paste went in";
  TapKeys(std::wstring(1, VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "Enter left the editor open";
  EXPECT_TRUE(PageDownChangesTheScreen(window, o.folder)) << "Page Down after the paste changed nothing";
  EndProgram(o.run, 0);
  CoUninitialize();
}

}  // namespace
