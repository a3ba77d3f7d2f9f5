// The keyboard map: which action each key takes in each state, as a table.
#include <gtest/gtest.h>

#include <windows.h>

#include "view/KeyMap.h"
#include "view/ViewState.h"

namespace {

// The state the tests start from and then adjust: thumbnails mode on a middle page, so a step
// either way stays inside the document. Flags not set here keep the defaults of KeyContext, and
// the plain rows rely on those leaving focus, boxes and selections off.
KeyContext Reading() {
  KeyContext k;
  k.viewMode = ViewMode::Thumbnails;
  k.pageCount = 10;
  // Counted from zero: Left goes to 3, Right to 5, and End to 9 because there are ten pages.
  k.currentPage = 4;
  // Page Down in the page view scrolls nine tenths of this height, 0.9 * 600 = 540. The sheet has
  // its own height and share, 0.85 * 700 = 595.
  k.contentHeight = 600;
  k.sheetHeight = 700;
  // Up in the sheet moves back one whole row, so its expected step is -5.
  k.sheetColumns = 5;
  // An arrow key scrolls 60 times the scale, here 90. With a scale of 1 a forgotten multiplication
  // would not show.
  k.scale = 1.5f;
  return k;
}

// Works on a copy, so the caller's context stays as it was. It overwrites shift with its argument:
// Ctrl(Shift(k)) would lose the Shift, which is why the Ctrl+Shift rows pass true instead.
KeyContext Ctrl(KeyContext k, bool shift = false) {
  k.ctrl = true;
  k.shift = shift;
  return k;
}

KeyContext Shift(KeyContext k) {
  k.shift = true;
  return k;
}

// Changes the mode alone and keeps the other fields, so InSheet(widgets) still has its widgets and
// the Tab row shows that the mode decides.
KeyContext InSheet(KeyContext k) {
  k.viewMode = ViewMode::Sheet;
  return k;
}

// One table row, filled by position. A row may stop after the action, and the defaults then become
// its expectation; to give an index or amount it must spell out the fields before it, hence the
// many "0, -1".
struct Case {
  const char* what;
  unsigned vk;
  KeyContext k;
  KeyAction action;
  int step = 0;
  // Means no page. It cannot be 0, since that is the first page and the one Home must give.
  int index = -1;
  double amount = 0;
};

// Compares all four values, so a row that leaves out step, index or amount also asserts that the
// decision carries none. The extend and repaint flags are not compared here; tests that need them
// read the decision directly. EXPECT lets the remaining rows run after a failure, and the label
// tells which row it was.
void Check(const Case& c) {
  KeyDecision d = DecideKey(c.vk, c.k);
  EXPECT_EQ(static_cast<int>(d.action), static_cast<int>(c.action)) << c.what;
  EXPECT_EQ(d.step, c.step) << c.what;
  EXPECT_EQ(d.index, c.index) << c.what;
  // Allows a few units in the last place of a double. That covers the rounding in 0.85 * 700 but
  // not the gap between a float and a double, so the sheet's zoom-out factor is written as a float
  // and then widened.
  EXPECT_DOUBLE_EQ(d.amount, c.amount) << c.what;
}

}  // namespace

TEST(KeyMap, PagingScrollingAndZoom) {
  const KeyContext r = Reading();
  KeyContext list = r;
  // Focus in the page list turns Up and Down from scrolling by 90 into going to page 3 or 5.
  list.pagesFocused = true;
  // Amounts are signed, positive towards the end of the document. Sheet moves are relative: End
  // gives a step of 10, the page count, which reaches or passes the last page from wherever it
  // starts. The sheet's zoom factors, 1.15 and about 1 / 1.15, undo each other.
  const Case cases[] = {
      {"Page Down", VK_NEXT, r, KeyAction::ScrollView, 0, -1, 540},
      {"Page Up", VK_PRIOR, r, KeyAction::ScrollView, 0, -1, -540},
      {"Space", VK_SPACE, r, KeyAction::ScrollView, 0, -1, 540},
      {"Shift+Space", VK_SPACE, Shift(r), KeyAction::ScrollView, 0, -1, -540},
      {"Down", VK_DOWN, r, KeyAction::ScrollView, 0, -1, 90},
      {"Up", VK_UP, r, KeyAction::ScrollView, 0, -1, -90},
      {"Down in the page list", VK_DOWN, list, KeyAction::GoToPage, 0, 5},
      {"Up in the page list", VK_UP, list, KeyAction::GoToPage, 0, 3},
      {"Home", VK_HOME, r, KeyAction::GoToPage, 0, 0},
      {"End", VK_END, r, KeyAction::GoToPage, 0, 9},
      {"Left", VK_LEFT, r, KeyAction::GoToPage, 0, 3},
      {"Right", VK_RIGHT, r, KeyAction::GoToPage, 0, 5},
      {"Ctrl+Home is Home", VK_HOME, Ctrl(r), KeyAction::GoToPage, 0, 0},
      {"Ctrl+=", VK_OEM_PLUS, Ctrl(r), KeyAction::StepZoom, 1},
      {"Ctrl+numpad +", VK_ADD, Ctrl(r), KeyAction::StepZoom, 1},
      {"Ctrl+-", VK_OEM_MINUS, Ctrl(r), KeyAction::StepZoom, -1},
      {"Ctrl+0", '0', Ctrl(r), KeyAction::FitWidth},
      {"Ctrl+numpad 0", VK_NUMPAD0, Ctrl(r), KeyAction::FitWidth},
      {"Ctrl+0 in the sheet", '0', Ctrl(InSheet(r)), KeyAction::Nothing},
      {"Ctrl+= in the sheet", VK_OEM_PLUS, Ctrl(InSheet(r)), KeyAction::ScaleSheet, 0, -1, 1.15},
      {"Ctrl+- in the sheet", VK_OEM_MINUS, Ctrl(InSheet(r)), KeyAction::ScaleSheet, 0, -1,
       static_cast<double>(0.86956525f)},
      {"Sheet Page Down", VK_NEXT, InSheet(r), KeyAction::ScrollSheet, 0, -1, 0.85 * 700},
      {"Sheet Page Up", VK_PRIOR, InSheet(r), KeyAction::ScrollSheet, 0, -1, -0.85 * 700},
      {"Sheet Right", VK_RIGHT, InSheet(r), KeyAction::MoveSheet, 1},
      {"Sheet Up", VK_UP, InSheet(r), KeyAction::MoveSheet, -5},
      {"Sheet End", VK_END, InSheet(r), KeyAction::MoveSheet, 10},
      {"Sheet Space is not handled", VK_SPACE, InSheet(r), KeyAction::Unhandled},
      {"a letter", 'X', r, KeyAction::Unhandled},
  };
  for (const Case& c : cases) Check(c);
  // Checked apart from the table because Check does not look at extend.
  EXPECT_TRUE(DecideKey(VK_LEFT, Shift(InSheet(r))).extend);
}

TEST(KeyMap, CtrlShortcuts) {
  const KeyContext r = Reading();
  KeyContext sel = r;
  // Ctrl+C while reading must give CopySelection both with this flag and without it; the sheet
  // mode is what changes the answer to copying pages.
  sel.textSelection = true;
  KeyContext alt = Ctrl(r);
  alt.alt = true;
  // Virtual key codes of letters and digits equal their capital ASCII characters, so 'O' or '1'
  // can stand as a code. SetMode carries the mode's number in index, while step holds a direction.
  // Ctrl+Delete gives Nothing only because no mark is selected and no page list has the focus in
  // this context.
  const Case cases[] = {
      {"Ctrl+O", 'O', Ctrl(r), KeyAction::Open},
      {"Ctrl+S", 'S', Ctrl(r), KeyAction::Save},
      {"Ctrl+Shift+S", 'S', Ctrl(r, true), KeyAction::SaveAs},
      {"Ctrl+Shift+A", 'A', Ctrl(r, true), KeyAction::ToggleMarkupBar},
      {"Ctrl+A reading", 'A', Ctrl(r), KeyAction::SelectPageTextOrAll},
      {"Ctrl+A sheet", 'A', Ctrl(InSheet(r)), KeyAction::SelectAllPages},
      {"Ctrl+L", 'L', Ctrl(r), KeyAction::Rotate, -1},
      {"Ctrl+[", VK_OEM_4, Ctrl(r), KeyAction::Rotate, -1},
      {"Ctrl+]", VK_OEM_6, Ctrl(r), KeyAction::Rotate, 1},
      {"Ctrl+Z", 'Z', Ctrl(r), KeyAction::Undo},
      {"Ctrl+Shift+Z", 'Z', Ctrl(r, true), KeyAction::Redo},
      {"Ctrl+Y", 'Y', Ctrl(r), KeyAction::Redo},
      {"Ctrl+1", '1', Ctrl(r), KeyAction::SetMode, 0, static_cast<int>(ViewMode::Content)},
      {"Ctrl+2", '2', Ctrl(r), KeyAction::SetMode, 0, static_cast<int>(ViewMode::Thumbnails)},
      {"Ctrl+3", '3', Ctrl(r), KeyAction::SetMode, 0, static_cast<int>(ViewMode::Toc)},
      {"Ctrl+4", '4', Ctrl(r), KeyAction::SetMode, 0, static_cast<int>(ViewMode::Sheet)},
      {"Ctrl+Tab", VK_TAB, Ctrl(r), KeyAction::SwitchTab, 1},
      {"Ctrl+Shift+Tab", VK_TAB, Ctrl(r, true), KeyAction::SwitchTab, -1},
      {"Ctrl+C with text", 'C', Ctrl(sel), KeyAction::CopySelection},
      {"Ctrl+C in the sheet", 'C', Ctrl(InSheet(r)), KeyAction::CopyPagesAsFile},
      {"Ctrl+C reading", 'C', Ctrl(r), KeyAction::CopySelection},
      {"Ctrl+G", 'G', Ctrl(r), KeyAction::SearchHit, 1},
      {"Ctrl+Shift+G", 'G', Ctrl(r, true), KeyAction::SearchHit, -1},
      {"Ctrl+Alt+G", 'G', alt, KeyAction::GoToPageDialog},
      {"Ctrl+W", 'W', Ctrl(r), KeyAction::CloseWindow},
      {"Ctrl+Delete is Delete", VK_DELETE, Ctrl(r), KeyAction::Nothing},
      {"Ctrl+F1 outside the table", VK_F1, Ctrl(r), KeyAction::Unhandled},
  };
  for (const Case& c : cases) Check(c);
}

// Form focus, a crop box and the page number box each claim a few keys ahead of the ordinary map.
// A key they do not claim falls through to it: Page Down with form focus still scrolls 540.
TEST(KeyMap, StagesBeforeTheShortcuts) {
  KeyContext form = Reading();
  form.fieldFocus = true;
  KeyContext widgets = Reading();
  widgets.currentPageHasWidgets = true;
  KeyContext crop = Reading();
  crop.cropBox = true;
  KeyContext gotoBox = Reading();
  gotoBox.gotoActive = true;
  // The typed number counts from 1 and is limited to the page count: 99999 becomes page 10, which
  // is index 9.
  gotoBox.gotoDigits = L"99999";
  // Copied after gotoActive is set, so the box is still open in this context and in the next one.
  KeyContext gotoEmpty = gotoBox;
  gotoEmpty.gotoDigits = L"";
  // Zero is not raised to the first page. The box closes with index -1, the same answer as for no
  // digits or Esc.
  KeyContext gotoZero = gotoBox;
  gotoZero.gotoDigits = L"0";
  const Case cases[] = {
      {"Tab with form focus", VK_TAB, form, KeyAction::FieldNext, 1},
      {"Shift+Tab with form focus", VK_TAB, Shift(form), KeyAction::FieldNext, -1},
      {"Space with form focus", VK_SPACE, form, KeyAction::FieldClick},
      {"Esc with form focus", VK_ESCAPE, form, KeyAction::FieldClearFocus},
      {"other key keeps the focus", VK_NEXT, form, KeyAction::ScrollView, 0, -1, 540},
      {"Tab on a page with widgets", VK_TAB, widgets, KeyAction::EnterForm, 1},
      {"Tab on a page without widgets", VK_TAB, Reading(), KeyAction::Unhandled},
      {"Tab in the sheet", VK_TAB, InSheet(widgets), KeyAction::Unhandled},
      {"Enter with a crop box", VK_RETURN, crop, KeyAction::CropApply},
      {"Esc with a crop box", VK_ESCAPE, crop, KeyAction::CropCancel},
      {"Enter 99999 on 10 pages", VK_RETURN, gotoBox, KeyAction::GotoClose, 0, 9},
      {"Enter with no digits", VK_RETURN, gotoEmpty, KeyAction::GotoClose},
      {"Enter with 0", VK_RETURN, gotoZero, KeyAction::GotoClose},
      {"Backspace in the box", VK_BACK, gotoBox, KeyAction::GotoBackspace},
      {"Esc in the box", VK_ESCAPE, gotoBox, KeyAction::GotoClose},
  };
  for (const Case& c : cases) Check(c);
}

TEST(KeyMap, ArrowsOnAFocusedDropDownChangeTheChoice) {
  KeyContext choice = Reading();
  // Both flags are needed: the focus alone, as in the next context, leaves the arrows to the page.
  choice.fieldFocus = choice.fieldIsChoice = true;
  KeyContext box = Reading();
  box.fieldFocus = true;  // a check box: the arrows are the page's
  const Case cases[] = {
      {"Down on a drop-down", VK_DOWN, choice, KeyAction::FieldChoice, 1},
      {"Up on a drop-down", VK_UP, choice, KeyAction::FieldChoice, -1},
      {"Right on a drop-down", VK_RIGHT, choice, KeyAction::FieldChoice, 1},
      {"Left on a drop-down", VK_LEFT, choice, KeyAction::FieldChoice, -1},
      {"Page Down on a drop-down scrolls", VK_NEXT, choice, KeyAction::ScrollView, 0, -1, 540},
      {"Space on a drop-down opens its list", VK_SPACE, choice, KeyAction::FieldClick},
      {"Down on a check box scrolls", VK_DOWN, box, KeyAction::ScrollView, 0, -1, 90},
      {"Left on a check box turns the page", VK_LEFT, box, KeyAction::GoToPage, 0, 3},
  };
  for (const Case& c : cases) Check(c);
}

TEST(KeyMap, SearchBoxKeys) {
  // Has no default values for the step, so the rows for Close and Own write 0 and thereby assert
  // that no direction is given.
  struct BoxCase {
    const char* what;
    unsigned vk;
    bool ctrl, shift;
    SearchBoxKeyAction action;
    int step;
  } cases[] = {
      {"Enter", VK_RETURN, false, false, SearchBoxKeyAction::SearchOrStep, 1},
      {"Shift+Enter", VK_RETURN, false, true, SearchBoxKeyAction::SearchOrStep, -1},
      {"F3", VK_F3, false, false, SearchBoxKeyAction::SearchOrStep, 1},
      {"Shift+F3", VK_F3, false, true, SearchBoxKeyAction::SearchOrStep, -1},
      {"Ctrl+G", 'G', true, false, SearchBoxKeyAction::Step, 1},
      {"Ctrl+Shift+G", 'G', true, true, SearchBoxKeyAction::Step, -1},
      {"Esc", VK_ESCAPE, false, false, SearchBoxKeyAction::Close, 0},
      {"G is typed", 'G', false, false, SearchBoxKeyAction::Own, 0},
      {"Down is the box's", VK_DOWN, false, false, SearchBoxKeyAction::Own, 0},
  };
  for (const BoxCase& c : cases) {
    // Takes the modifiers directly instead of a KeyContext. Plain G must come back as Own so that
    // it can be typed, while Ctrl+G steps through the hits.
    SearchBoxKey key = DecideSearchBoxKey(c.vk, c.ctrl, c.shift);
    EXPECT_EQ(static_cast<int>(key.action), static_cast<int>(c.action)) << c.what;
    EXPECT_EQ(key.step, c.step) << c.what;
  }
}

TEST(KeyMap, EscapeCascadeTakesTheFirstStep) {
  KeyContext k = Reading();
  // With every stage of the cascade active at once, the answer to Esc depends on the order of the
  // stages alone.
  k.popupOpen = k.markSelected = k.toolNotSelect = k.textSelection = k.searchText = k.fullScreen = true;
  const KeyAction order[] = {KeyAction::ClosePopup,         KeyAction::DeselectMark, KeyAction::SelectTool,
                             KeyAction::ClearTextSelection, KeyAction::CloseSearch,  KeyAction::ToggleFullScreen};
  // Must run parallel to order, since flag i is the state that action i ends. The pointers reach
  // into k itself, so clearing one changes what the next DecideKey call sees: with popupOpen
  // cleared, the second turn expects DeselectMark.
  bool* flags[] = {&k.popupOpen, &k.markSelected, &k.toolNotSelect, &k.textSelection, &k.searchText, &k.fullScreen};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<int>(DecideKey(VK_ESCAPE, k).action), static_cast<int>(order[i])) << i;
    *flags[i] = false;
  }
  // InSheet changes a copy, so k is still in thumbnails mode for the last check below.
  EXPECT_EQ(DecideKey(VK_ESCAPE, InSheet(k)).action, KeyAction::ClearPageSelection);
  KeyDecision last = DecideKey(VK_ESCAPE, k);
  EXPECT_EQ(last.action, KeyAction::Nothing);
  // Esc with nothing left to close still asks for a repaint, though its action is Nothing.
  EXPECT_TRUE(last.repaint);
}

TEST(KeyMap, DeleteKeys) {
  KeyContext mark = Reading();
  mark.markSelected = true;
  KeyContext list = Reading();
  list.pagesFocused = true;
  EXPECT_EQ(DecideKey(VK_BACK, mark).action, KeyAction::DeleteMark);
  EXPECT_EQ(DecideKey(VK_DELETE, list).action, KeyAction::DeletePages);
  // The sheet needs no pagesFocused flag for Delete to mean its pages; the thumbnails mode does,
  // as the last line shows.
  EXPECT_EQ(DecideKey(VK_DELETE, InSheet(Reading())).action, KeyAction::DeletePages);
  EXPECT_EQ(DecideKey(VK_BACK, list).action, KeyAction::Nothing);  // Backspace never deletes pages
  EXPECT_EQ(DecideKey(VK_DELETE, Reading()).action, KeyAction::Nothing);
}

TEST(KeyMap, PageNumberBoxTakesFiveDigits) {
  std::wstring digits;
  // A closed box refuses the character and must leave digits empty. Had it kept the 1, the final
  // text would start with 11.
  EXPECT_FALSE(TypeGotoChar(false, digits, L'1'));
  // The result tells that the open box took the character, not that it was stored: the letter and
  // the digits 6, 7 and 8 also return true but are dropped.
  for (wchar_t c : std::wstring(L"12a345678")) EXPECT_TRUE(TypeGotoChar(true, digits, c));
  EXPECT_EQ(digits, L"12345");
}

// Esc in a text box's editor: with the colour palette open it closes the palette alone; otherwise
// a box holding text keeps it (the edit is committed), and only an empty one goes.
TEST(KeyMap, EscapeInATextBoxKeepsItsText) {
  struct Case {
    bool popupOpen;
    std::wstring text;
    EditorEscape wanted;
  };
  // An open palette wins whatever the text is. Without it, text of only spaces, tabs and line
  // breaks counts as empty, while a line break between words does not.
  const Case cases[] = {{true, L"typed", EditorEscape::ClosePopup}, {true, L"", EditorEscape::ClosePopup},
                        {false, L"typed", EditorEscape::Commit},    {false, L"two\nlines", EditorEscape::Commit},
                        {false, L"", EditorEscape::Cancel},         {false, L" \n\t", EditorEscape::Cancel}};
  for (const Case& c : cases)
    EXPECT_EQ(DecideEditorEscape(c.popupOpen, c.text), c.wanted) << c.popupOpen << " " << c.text.size();
}

// In a text box's editor Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z undo and redo in the document; other
// keys, and these with Alt, are the editor's own.
TEST(KeyMap, EditorUndoAndRedoKeysGoToTheDocument) {
  struct Case {
    unsigned vk;
    bool ctrl, shift, alt;
    EditorKeyAction wanted;
  };
  // Shift has a meaning for Z alone: Ctrl+Shift+Y stays with the editor.
  const Case cases[] = {{'Z', true, false, false, EditorKeyAction::Undo},
                        {'Z', true, true, false, EditorKeyAction::Redo},
                        {'Y', true, false, false, EditorKeyAction::Redo},
                        {'Z', false, false, false, EditorKeyAction::Own},
                        {'Z', true, false, true, EditorKeyAction::Own},
                        {'Y', true, true, false, EditorKeyAction::Own},
                        {'A', true, false, false, EditorKeyAction::Own},
                        {'V', true, false, false, EditorKeyAction::Own}};
  for (const Case& c : cases)
    EXPECT_EQ(DecideEditorKey(c.vk, c.ctrl, c.shift, c.alt), c.wanted)
        << static_cast<char>(c.vk) << " ctrl " << c.ctrl << " shift " << c.shift << " alt " << c.alt;
}

// Undo in a text box's editor takes back the typing first, then the new box or the document's last
// step; redo brings back only typing undo took back.
TEST(KeyMap, UndoInATextBoxTakesBackTheTypingFirst) {
  struct Case {
    bool redo, isNew;
    std::wstring now, atStart;
    bool takenBack;
    EditorUndo wanted;
  };
  // Undo compares the text now with the text at the start. If they differ, the typing goes first;
  // if equal, a new box is removed, and an old one ends its edit and undoes in the document.
  // takenBack does not matter there, as the second and third rows show, but redo depends on it:
  // without it the answer is Nothing.
  const Case cases[] = {{false, true, L"typed", L"", false, EditorUndo::TakeBackTyping},
                        {false, true, L"", L"", true, EditorUndo::RemoveNewBox},
                        {false, true, L"", L"", false, EditorUndo::RemoveNewBox},
                        {false, false, L"new", L"old", false, EditorUndo::TakeBackTyping},
                        {false, false, L"old", L"old", true, EditorUndo::EndEditAndUndo},
                        {true, false, L"old", L"old", true, EditorUndo::BringBackTyping},
                        {true, true, L"", L"", true, EditorUndo::BringBackTyping},
                        {true, true, L"typed", L"", false, EditorUndo::Nothing}};
  for (const Case& c : cases)
    EXPECT_EQ(DecideEditorUndo(c.redo, c.isNew, c.now, c.atStart, c.takenBack), c.wanted)
        << "redo " << c.redo << " new " << c.isNew << " taken back " << c.takenBack;
}
