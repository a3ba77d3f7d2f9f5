// The whole program takes pasted text in each of its editors with the real keyboard and mouse:
// Chinese and ASCII text pasted with Ctrl+V into a new text box (there also taken back with Ctrl+Z
// and pasted with the editor's own right-click menu), a new note's dialog and the form field
// editors (one line and several lines). After each paste the window still answers and the editor
// holds the text; the edits are committed, a key turns the page, and Ctrl+S writes the pasted text
// into the file, read back with qpdf.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "output/TextUtf8.h"
#include "shell/Dialogs.h"
#include "support/FormPdf.h"
#include "support/ProgramMenus.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"
#include "PasteRunSupport.h"

namespace {

constexpr int kNoteEditId = 904, kFieldEditId = 905;

// Long enough to run past the right edge of a new text box, so the editor scrolls as it takes it.
const std::wstring kChinese = L"粘贴的中文：你好，世界！这是一段比文本框更宽的文字";
const std::wstring kAscii = L"Pasted ASCII text that runs well past the edge of the box";
const std::wstring kMenuText = L"Pasted with the editor's own menu, also past the edge";

// True when the editor comes to hold `text` after a paste while the window keeps answering.
::testing::AssertionResult TakesPaste(HWND window, HWND edit, const std::wstring& text) {
  std::wstring now;
  const bool pasted = WaitUntil([&] { return (now = ControlText(edit)) == text; });
  if (!Answers(window)) return ::testing::AssertionFailure() << "the window hangs after the paste";
  if (!pasted) return ::testing::AssertionFailure() << "the editor holds \"" << ToUtf8(now) << "\"";
  return ::testing::AssertionSuccess();
}

// The clipboard set to `text` and Ctrl+V pressed once `edit` has the keys; the editor's text is
// then the text.
// On a loaded machine the display server can report the keyboard's state to the program between
// the chord's two presses (a focus change does), and Control is then taken as up: the editor gets
// a plain "v". That stray key is taken back (the text and selection put as they were) and the
// chord given again, as a user would.
::testing::AssertionResult Paste(HWND window, HWND edit, const std::wstring& text) {
  if (!WaitUntil([&] { return FocusOf(window) == edit; }))
    return ::testing::AssertionFailure() << "the editor never had the keys";
  if (!SetClipboardText(text)) return ::testing::AssertionFailure() << "the clipboard could not be set";
  const std::wstring before = ControlText(edit);
  const LRESULT selection = SendMessageW(edit, EM_GETSEL, 0, 0);
  for (int tries = 0; tries < 3; ++tries) {
    PressKeyChord({VK_CONTROL, 'V'});
    std::wstring now;
    WaitUntil([&] { return (now = ControlText(edit)) != before; });
    if (now == text || now == before) break;
    SetWindowTextW(edit, before.c_str());
    SendMessageW(edit, EM_SETSEL, LOWORD(selection), HIWORD(selection));
  }
  return TakesPaste(window, edit, text);
}

// The clipboard set to `text`, then the editor's own right-click menu and its "Paste" item
// (chosen with its key P once the menu shows).
::testing::AssertionResult PasteWithMenu(const ProgramRun& run, HWND edit, const std::wstring& text) {
  if (!SetClipboardText(text)) return ::testing::AssertionFailure() << "the clipboard could not be set";
  RECT r{};
  GetWindowRect(edit, &r);
  const POINT center{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  MoveCursorTo(center);
  // Each event carries its place. On a loaded machine the editor can miss a click that came while
  // its window was busy: the click is given again until the menu shows.
  bool shown = false;
  const ULONGLONG until = GetTickCount64() + kStateWaitMs;
  while (!shown && GetTickCount64() < until) {
    for (DWORD flags : {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP}) {
      INPUT input = MouseInputAt(center, flags);
      SendInput(1, &input, sizeof(INPUT));
    }
    shown = FindProcessWindow(run.pi.dwProcessId, L"#32768", 5000) != nullptr;
  }
  if (!shown) return ::testing::AssertionFailure() << "a right click on the editor showed no menu";
  TapKeys(L"P");
  return TakesPaste(run.window, edit, text);
}

bool Dark(unsigned c) { return (c >> 16 & 255) < 90 && (c >> 8 & 255) < 90 && (c & 255) < 90; }

// The text box editor on the screen, grown to its text, shows the text from its start to its end:
// letters at its left end and just before the room it keeps free at its right (40 px, scaled).
// An editor that kept the text scrolled as it was while narrow is blank before that room.
bool ShowsWholeText(HWND window, HWND edit, const std::wstring& folder) {
  const int room = static_cast<int>(40 * GetDpiForWindow(window) / 96.0f);
  Screen s;
  return CaptureUntil(window, folder, kStateWaitMs, &s, [&](const Screen& c) {
    const RECT r = ChildRectInClient(window, edit);
    const int band = (r.right - r.left - room) / 8;
    if (band <= 0) return false;
    int left = 0, right = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = 0; x < band; ++x) {
        left += Dark(c.Pixel(r.left + x, y));
        right += Dark(c.Pixel(r.right - room - band + x, y));
      }
    return left > 20 && right > 20;
  });
}

// The /Contents of every annotation of the file's pages, as UTF-8.
std::set<std::string> SavedContents(const std::string& bytes) {
  std::set<std::string> texts;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("saved", bytes.data(), bytes.size());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
      for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle contents = annots.getArrayItem(i).getKey("/Contents");
        if (contents.isString()) texts.insert(contents.getUTF8Value());
      }
    }
  } catch (std::exception&) {
    texts.clear();
  }
  return texts;
}

enum class How { CtrlV, UndoAndAgain, Menu };
struct PasteCase {
  std::wstring text;
  How how;
  std::wstring saved = L"";  // what the file keeps, when not the text itself
};

// New marks made with the markup row's tool, each a little lower on the page, take the cases'
// texts in the editor with id `editId` (the text box's in-place editor or the note dialog's input),
// and Enter keeps each; then Page Down turns the page and Ctrl+S saves each text once.
void PasteIntoNewMarks(const std::wstring& name, Cmd tool, int editId, const std::vector<PasteCase>& cases) {
  Opened o;
  ASSERT_TRUE(Open(o, name, TwoPages())) << "the document did not open";
  HWND window = o.run.window;
  ASSERT_TRUE(ShowMarkupRow(window, o.folder)) << "Ctrl+Shift+A showed no markup row";
  const POINT toolButton = MarkupToolButton(window, tool);
  double y = 600;
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    ClickScreenAt(toolButton);
    ClickScreenAt(OnPage(window, true, 90, y));
    y -= 100;
    HWND edit = WaitForVisibleControl(window, editId);
    ASSERT_TRUE(edit) << "the click with the tool opened no editor";
    if (c.how == How::Menu) {
      ASSERT_TRUE(PasteWithMenu(o.run, edit, c.text));
    } else {
      ASSERT_TRUE(Paste(window, edit, c.text));
    }
    if (c.how == How::UndoAndAgain) {
      PressKeyChord({VK_CONTROL, 'Z'});
      EXPECT_TRUE(WaitUntil([&] { return ControlText(edit).empty(); })) << "Ctrl+Z kept the pasted text";
      ASSERT_TRUE(Paste(window, edit, c.text));
    }
    if (editId == kNoteEditId) {  // the text box's editor grows to its text
      EXPECT_TRUE(ShowsWholeText(window, edit, o.folder)) << "the pasted text is not shown from its start to its end";
    }
    TapKeys(std::wstring(1, VK_RETURN));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "Enter left the editor open";
  }
  EXPECT_TRUE(PageDownChangesTheScreen(window, o.folder)) << "Page Down after the pastes changed nothing";
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(o.run, o.pdf, name, o.before, &saved)) << "Ctrl+S did not write the file";
  const std::set<std::string> contents = SavedContents(saved);
  for (const PasteCase& c : cases) {
    const std::string kept = ToUtf8(c.saved.empty() ? c.text : c.saved);
    EXPECT_EQ(contents.count(kept), 1u) << kept;
  }
  EndProgram(o.run);
}

// Three new text boxes: Chinese pasted with Ctrl+V; ASCII pasted with Ctrl+V, taken back with
// Ctrl+Z and pasted again; ASCII pasted with the editor's own right-click menu.
TEST(EditorPasteRun, TextBoxTakesPastedChineseAndAscii) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  PasteIntoNewMarks(L"textbox", Cmd::TextTool, kNoteEditId,
                    {{kChinese, How::CtrlV}, {kAscii, How::UndoAndAgain}, {kMenuText, How::Menu}});
  CoUninitialize();
}

TEST(EditorPasteRun, NoteDialogTakesPastedChineseAndAscii) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  PasteIntoNewMarks(L"note", Cmd::NoteTool, IDC_DIALOG_EDIT, {{kChinese, How::CtrlV}, {kAscii, How::CtrlV}});
  CoUninitialize();
}

// A note keeps every line of a text pasted into its dialog, and the file keeps them as lines.
TEST(EditorPasteRun, NoteDialogKeepsEveryLineOfAPaste) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  PasteIntoNewMarks(L"note-lines", Cmd::NoteTool, IDC_DIALOG_EDIT,
                    {{kAscii + L"\r\n" + kChinese + L"\r\nlast", How::CtrlV, kAscii + L"\n" + kChinese + L"\nlast"}});
  CoUninitialize();
}

// The field of several lines "notes" takes the ASCII text pasted with a line break in it, and a
// click on the one-line field "name" commits it; "name" takes the Chinese text in place of its
// value (its editor opens with all of it selected), and Enter commits it.
TEST(EditorPasteRun, FormFieldsTakePastedChineseAndAscii) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Opened o;
  ASSERT_TRUE(Open(o, L"form", MakeFormPdf())) << "the document did not open";
  HWND window = o.run.window;
  const std::wstring twoLines = kAscii + L"\r\n" + kAscii;
  struct Case {
    double x, y;  // the field's centre in points from the bottom left
    std::wstring text;
  } cases[] = {{172, 330, twoLines}, {172, 710, kChinese}};
  HWND edit = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    // The click opens the editor once the page's fields have arrived (and commits the editor
    // before it).
    HWND previous = edit;
    edit = nullptr;
    WaitUntil([&] {
      ClickScreenAt(OnPage(window, false, c.x, c.y));
      return WaitUntil(
          [&] {
            edit = WaitForVisibleControl(window, kFieldEditId, 0);
            return edit && edit != previous;
          },
          2000);
    });
    ASSERT_TRUE(edit && edit != previous) << "the click on the field opened no editor";
    ASSERT_TRUE(Paste(window, edit, c.text));
  }
  TapKeys(std::wstring(1, VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(edit); })) << "Enter left the editor open";
  EXPECT_TRUE(PageDownChangesTheScreen(window, o.folder)) << "Page Down after the pastes changed nothing";
  std::string saved;
  ASSERT_TRUE(SaveWithCtrlS(o.run, o.pdf, L"form", o.before, &saved)) << "Ctrl+S did not write the file";
  std::map<std::string, std::string> values = SavedFormValues(saved);
  EXPECT_EQ(values["name"], ToUtf8(kChinese));
  EXPECT_NE(values["notes"].find(ToUtf8(kAscii)), std::string::npos) << values["notes"];
  EndProgram(o.run);
  CoUninitialize();
}

}  // namespace
