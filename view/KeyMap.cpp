/*
 * Turns a key press and a snapshot of the window's state into a record of what to do, without
 * doing it, so the caller carries out the action. DecideKey asks its stages in a fixed order and
 * the first one that claims the key wins: form focus, entering the form, crop box, page-number
 * box, Ctrl keys, plain keys. A key that no stage claims comes back as Unhandled. The search box
 * and the in-place editor have their own small deciders, and TypeGotoChar collects the digits that
 * DecideKey later reads as a page number.
 */
#include "view/KeyMap.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "view/ViewState.h"

namespace {

// The step, index, amount and extend fields keep the record's defaults; the helpers below each
// fill in one of them.
KeyDecision Make(KeyAction a, bool repaint) {
  KeyDecision d;
  d.action = a;
  d.repaint = repaint;
  return d;
}

KeyDecision WithStep(KeyAction a, int step, bool repaint) {
  KeyDecision d = Make(a, repaint);
  d.step = step;
  return d;
}

KeyDecision WithIndex(KeyAction a, int index, bool repaint) {
  KeyDecision d = Make(a, repaint);
  d.index = index;
  return d;
}

KeyDecision WithAmount(KeyAction a, double amount, bool repaint) {
  KeyDecision d = Make(a, repaint);
  d.amount = amount;
  return d;
}

// One press takes back one layer, the topmost first. With a popup open over a selected mark, Esc
// closes the popup and leaves the mark selected for the next press.
KeyDecision EscCascade(const KeyContext& k) {
  if (k.popupOpen) return Make(KeyAction::ClosePopup, true);
  if (k.markSelected) return Make(KeyAction::DeselectMark, true);
  if (k.toolNotSelect) return Make(KeyAction::SelectTool, true);
  if (k.textSelection) return Make(KeyAction::ClearTextSelection, true);
  if (k.searchText) return Make(KeyAction::CloseSearch, true);
  if (k.fullScreen) return Make(KeyAction::ToggleFullScreen, true);
  if (k.viewMode == ViewMode::Sheet) return Make(KeyAction::ClearPageSelection, true);
  // Nothing still claims the key, unlike Unhandled.
  return Make(KeyAction::Nothing, true);
}

// Stage E: keys with Ctrl held. Unhandled means the key goes on to stage F.
KeyDecision DecideCtrlKey(unsigned vk, const KeyContext& k) {
  bool sheet = k.viewMode == ViewMode::Sheet;
  int dir = k.shift ? -1 : +1;
  switch (vk) {
    case 'O': return Make(KeyAction::Open, false);
    case 'S': return Make(k.shift ? KeyAction::SaveAs : KeyAction::Save, false);
    case 'A':
      if (k.shift) return Make(KeyAction::ToggleMarkupBar, false);
      // In the reading views Ctrl+A means the page's text unless the pages have the focus;
      // otherwise it selects pages.
      if (!sheet && !k.pagesFocused) return Make(KeyAction::SelectPageTextOrAll, false);
      return Make(KeyAction::SelectAllPages, false);
    case 'L':
    case VK_OEM_4: return WithStep(KeyAction::Rotate, -1, false);
    case 'R':
    case VK_OEM_6: return WithStep(KeyAction::Rotate, +1, false);
    case 'Z': return Make(k.shift ? KeyAction::Redo : KeyAction::Undo, false);
    case 'Y': return Make(KeyAction::Redo, false);
    case '1': return WithIndex(KeyAction::SetMode, static_cast<int>(ViewMode::Content), false);
    case '2': return WithIndex(KeyAction::SetMode, static_cast<int>(ViewMode::Thumbnails), false);
    case '3': return WithIndex(KeyAction::SetMode, static_cast<int>(ViewMode::Toc), false);
    case '4': return WithIndex(KeyAction::SetMode, static_cast<int>(ViewMode::Sheet), false);
    case 'P': return Make(KeyAction::Print, false);
    case 'K': return Make(KeyAction::Crop, false);
    case 'I': return Make(KeyAction::DocInfo, false);
    case 'D': return Make(KeyAction::AddBookmark, false);
    case VK_TAB: return WithStep(KeyAction::SwitchTab, dir, false);
    case 'C':
      // Selected text wins over focused pages, so it must be tested first.
      if (k.textSelection) return Make(KeyAction::CopySelection, false);
      if (k.pagesFocused || sheet) return Make(KeyAction::CopyPagesAsFile, false);
      return Make(KeyAction::CopySelection, false);
    case 'V': return Make(KeyAction::Paste, false);
    case 'F': return Make(KeyAction::OpenSearch, false);
    case 'G':
      // Tested before the search step, or Ctrl+Alt+G would move through the hits.
      if (k.alt) return Make(KeyAction::GoToPageDialog, false);
      return WithStep(KeyAction::SearchHit, dir, false);
    case 'Q':
    case 'W': return Make(KeyAction::CloseWindow, false);
    case '0':
    case VK_NUMPAD0: return Make(sheet ? KeyAction::Nothing : KeyAction::FitWidth, false);
    case VK_ADD:
    case VK_OEM_PLUS:
      // The two factors are inverses (1 / 1.15 is about 0.869565), so one step in and one step out
      // bring back the same size.
      if (sheet) return WithAmount(KeyAction::ScaleSheet, 1.15, false);
      return WithStep(KeyAction::StepZoom, +1, false);
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      if (sheet) return WithAmount(KeyAction::ScaleSheet, static_cast<double>(0.86956525f), false);
      return WithStep(KeyAction::StepZoom, -1, false);
    default: return Make(KeyAction::Unhandled, false);
  }
}

// Stage F: keys without Ctrl, and the fall-through of stage E.
KeyDecision DecidePlainKey(unsigned vk, const KeyContext& k) {
  bool sheet = k.viewMode == ViewMode::Sheet;
  switch (vk) {
    case VK_BACK:
    case VK_DELETE:
      // Backspace removes only a selected mark; pages go only with Delete, and only in the sheet
      // or with the pages focused.
      if (k.markSelected) return Make(KeyAction::DeleteMark, true);
      if (vk == VK_DELETE && (sheet || k.pagesFocused)) return Make(KeyAction::DeletePages, true);
      return Make(KeyAction::Nothing, true);
    case VK_ESCAPE: return EscCascade(k);
    case VK_F3: return WithStep(KeyAction::SearchHit, k.shift ? -1 : +1, true);
    case VK_F11: return Make(KeyAction::ToggleFullScreen, true);
    default: break;
  }
  if (sheet) {
    switch (vk) {
      // Scrolls 85% of the height so that some of the old view stays visible: 680 of 800.
      case VK_PRIOR: return WithAmount(KeyAction::ScrollSheet, -0.85 * k.sheetHeight, true);
      case VK_NEXT: return WithAmount(KeyAction::ScrollSheet, 0.85 * k.sheetHeight, true);
      case VK_HOME:
      case VK_END:
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN: {
        // Counted in pages: with 4 columns Down is +4, one row. Home and End step by the whole
        // page count, enough to reach either end from any page, and the sum is not limited here.
        int delta = 0;
        if (vk == VK_HOME) delta = -k.pageCount;
        if (vk == VK_END) delta = k.pageCount;
        if (vk == VK_LEFT) delta = -1;
        if (vk == VK_RIGHT) delta = 1;
        if (vk == VK_UP) delta = -k.sheetColumns;
        if (vk == VK_DOWN) delta = k.sheetColumns;
        KeyDecision d = WithStep(KeyAction::MoveSheet, delta, true);
        d.extend = k.shift;
        return d;
      }
      // The sheet ends here, so Space never reaches the content scrolling below.
      default: return Make(KeyAction::Unhandled, false);
    }
  }
  switch (vk) {
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT: {
      double amount = 0.9 * k.contentHeight;
      // Shift reverses Space only; Page Up and Page Down keep their direction.
      if (vk == VK_PRIOR || (vk == VK_SPACE && k.shift)) amount = -amount;
      return WithAmount(KeyAction::ScrollView, amount, true);
    }
    case VK_HOME: return WithIndex(KeyAction::GoToPage, 0, true);
    case VK_END: return WithIndex(KeyAction::GoToPage, k.pageCount - 1, true);
    // The index is not limited here: Left on page 0 asks for -1.
    case VK_LEFT: return WithIndex(KeyAction::GoToPage, k.currentPage - 1, true);
    case VK_RIGHT: return WithIndex(KeyAction::GoToPage, k.currentPage + 1, true);
    case VK_UP:
    case VK_DOWN: {
      int dir = vk == VK_UP ? -1 : +1;
      // With the pages focused the arrows change page; otherwise they scroll by 60 times the
      // scale, 90 at a scale of 1.5.
      if (k.pagesFocused) return WithIndex(KeyAction::GoToPage, k.currentPage + dir, true);
      return WithAmount(KeyAction::ScrollView, dir * 60.0 * k.scale, true);
    }
    default: return Make(KeyAction::Unhandled, false);
  }
}

}  // namespace

// The order of the stages is the priority of the modes. A stage that does not know the key lets it
// pass, so Page Down still scrolls while a field has the focus.
KeyDecision DecideKey(unsigned vk, const KeyContext& k) {
  // A: the form's keyboard focus.
  if (k.fieldFocus) {
    if (vk == VK_TAB) return WithStep(KeyAction::FieldNext, k.shift ? -1 : +1, true);
    if (vk == VK_SPACE || vk == VK_RETURN) return Make(KeyAction::FieldClick, true);
    if (vk == VK_ESCAPE) return Make(KeyAction::FieldClearFocus, true);
    // A drop-down takes the arrows as its own list does: up and left the option before, down
    // and right the one after.
    if (k.fieldIsChoice && !k.ctrl && (vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT))
      return WithStep(KeyAction::FieldChoice, vk == VK_UP || vk == VK_LEFT ? -1 : +1, true);
  }
  // B: Tab enters the form of the current page.
  if (vk == VK_TAB && !k.ctrl && k.viewMode != ViewMode::Sheet && k.pageCount > 0 && k.currentPageHasWidgets) {
    // Comes after stage A, so Tab inside the form goes on to the next field instead of entering
    // again. Ctrl+Tab is left for switching tabs.
    return WithStep(KeyAction::EnterForm, k.shift ? -1 : +1, false);
  }
  // C: a drawn crop box.
  if (k.cropBox) {
    if (vk == VK_RETURN) return Make(KeyAction::CropApply, true);
    if (vk == VK_ESCAPE) return Make(KeyAction::CropCancel, true);
  }
  // D: the page-number box.
  if (k.gotoActive) {
    // Only these three keys are claimed; the digits arrive as characters through TypeGotoChar.
    if (vk == VK_BACK) return Make(KeyAction::GotoBackspace, true);
    if (vk == VK_ESCAPE) return Make(KeyAction::GotoClose, true);
    if (vk == VK_RETURN) {
      long n = 0;
      // TypeGotoChar admits digits only, five at most, so the number stays within 99999 and cannot
      // overflow.
      for (wchar_t c : k.gotoDigits) n = n * 10 + (c - L'0');
      // Turns the typed number into an index from 0 and caps it at the last page: of 20 pages, 7
      // gives 6 and 500 gives 19. An empty box or 0 gives -1, no page.
      int index = n >= 1 ? static_cast<int>(std::min<long>(n, k.pageCount)) - 1 : -1;
      return WithIndex(KeyAction::GotoClose, index, true);
    }
  }
  // E: with Ctrl.
  if (k.ctrl && vk >= 0x09 && vk <= 0xDD) {
    KeyDecision d = DecideCtrlKey(vk, k);
    // A Ctrl key without a meaning of its own acts as the plain key: Ctrl+F3 still steps through
    // the hits and Ctrl+End in a reading view goes to the last page.
    if (d.action != KeyAction::Unhandled) return d;
  }
  // F: without Ctrl.
  return DecidePlainKey(vk, k);
}

// Other keys get the default record. Shift turns the step backwards, for Enter as well as F3 and
// Ctrl+G.
SearchBoxKey DecideSearchBoxKey(unsigned vk, bool ctrl, bool shift) {
  const int step = shift ? -1 : +1;
  if (vk == VK_RETURN || vk == VK_F3) return SearchBoxKey{SearchBoxKeyAction::SearchOrStep, step};
  if (vk == VK_ESCAPE) return SearchBoxKey{SearchBoxKeyAction::Close, 0};
  if (vk == 'G' && ctrl) return SearchBoxKey{SearchBoxKeyAction::Step, step};
  return SearchBoxKey{};
}

// While the box is open every character is reported as taken, even a letter or a sixth digit that
// is dropped, so none of them acts elsewhere.
bool TypeGotoChar(bool gotoActive, std::wstring& digits, wchar_t ch) {
  if (!gotoActive) return false;
  if (ch >= L'0' && ch <= L'9' && digits.size() < 5) digits.push_back(ch);
  return true;
}

EditorKeyAction DecideEditorKey(unsigned vk, bool ctrl, bool shift, bool alt) {
  // Windows reports AltGr as Ctrl+Alt, so such combinations stay with the editor for typing
  // characters.
  if (!ctrl || alt) return EditorKeyAction::Own;
  if (vk == 'Z') return shift ? EditorKeyAction::Redo : EditorKeyAction::Undo;
  if (vk == 'Y' && !shift) return EditorKeyAction::Redo;
  return EditorKeyAction::Own;
}

// Undo goes in two steps: the first returns the text to what it was when editing began. With the
// text unchanged, the next removes a box that is new, or else ends the edit and undoes in the
// document.
EditorUndo DecideEditorUndo(bool redo, bool isNew, const std::wstring& now, const std::wstring& atStart,
                            bool typingTakenBack) {
  // Redo has something to bring back only after typing was taken back.
  if (redo) return typingTakenBack ? EditorUndo::BringBackTyping : EditorUndo::Nothing;
  if (now != atStart) return EditorUndo::TakeBackTyping;
  return isNew ? EditorUndo::RemoveNewBox : EditorUndo::EndEditAndUndo;
}

// Esc keeps what was written: a single character that is not white space commits the text, while
// an empty or blank one cancels. An open popup is closed first and the edit goes on.
EditorEscape DecideEditorEscape(bool popupOpen, const std::wstring& text) {
  if (popupOpen) return EditorEscape::ClosePopup;
  for (wchar_t c : text)
    if (!std::iswspace(c)) return EditorEscape::Commit;
  return EditorEscape::Cancel;
}
