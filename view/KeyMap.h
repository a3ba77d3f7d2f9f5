// The keyboard map of the view as a pure decision: which action a key-down takes in the current
// state. ViewInput.cpp carries the decision out.
#pragma once

#include <cstdint>
#include <string>

#include "view/PageLayout.h"  // ViewMode

enum class KeyAction : int32_t {
  Unhandled,  // the key is not the view's; the default procedure sees it
  // Form keyboard focus and entering the form.
  FieldNext,        // clear the focus, then move to the next widget in `step` direction
  FieldClick,       // operate the focused widget
  FieldClearFocus,
  FieldChoice,      // choose the option `step` places on in the focused drop-down
  EnterForm,        // focus the first (step +1) or last (step -1) widget of the current page
  // Crop box.
  CropApply,
  CropCancel,
  // Page-number box.
  GotoBackspace,
  GotoClose,  // closes the box; with index >= 0 goes to that page
  // With Ctrl.
  Open,
  SaveAs,
  Save,
  ToggleMarkupBar,
  SelectPageTextOrAll,  // select the current page's text, else all pages
  SelectAllPages,
  Rotate,  // step: -1 left, +1 right
  Undo,
  Redo,
  SetMode,  // index: the view mode
  Print,
  Crop,
  DocInfo,
  AddBookmark,
  SwitchTab,  // step
  CopySelection,
  CopyPagesAsFile,
  Paste,
  OpenSearch,
  GoToPageDialog,
  SearchHit,  // step
  CloseWindow,
  FitWidth,
  ScaleSheet,  // amount: factor
  StepZoom,    // step
  Nothing,     // handled, nothing to do
  // Without Ctrl.
  DeleteMark,
  DeletePages,
  ClosePopup,
  DeselectMark,
  SelectTool,
  ClearTextSelection,
  CloseSearch,
  ToggleFullScreen,
  ClearPageSelection,
  ScrollSheet,  // amount: pixels added to the sheet's scroll target
  MoveSheet,    // step: delta pages; extend
  ScrollView,   // amount: pixels added to the page view's vertical scroll target
  GoToPage,     // index (clamped by GoToPage)
};

// What the key map reads of the window's state.
struct KeyContext {
  bool ctrl = false, shift = false, alt = false;
  ViewMode viewMode = ViewMode::Thumbnails;
  int pageCount = 0;
  int currentPage = 0;
  bool pagesFocused = false;        // the page list has keyboard focus
  bool fieldFocus = false;          // a form widget of a page still in the list has keyboard focus
  bool fieldIsChoice = false;       // and it is a drop-down with options to choose from
  bool currentPageHasWidgets = false;
  bool cropBox = false;             // a crop box is drawn
  bool gotoActive = false;          // the page-number box takes digits
  std::wstring gotoDigits;
  bool popupOpen = false;
  bool markSelected = false;
  bool toolNotSelect = false;
  bool textSelection = false;
  bool searchText = false;          // the search text is not empty
  bool fullScreen = false;
  int sheetColumns = 1;
  float contentHeight = 0;          // height of the page view
  float sheetHeight = 0;            // height of the contact sheet
  float scale = 1;
};

struct KeyDecision {
  KeyAction action = KeyAction::Unhandled;
  int step = 0;
  int index = -1;
  double amount = 0;
  bool extend = false;
  bool repaint = false;  // the handler requests a repaint
};

KeyDecision DecideKey(unsigned vk, const KeyContext& k);

// A key pressed in the search box: Enter and F3 search for text that changed since the last
// search, else move to the next hit (with Shift the previous one); Ctrl+G moves between hits; Esc
// closes the box. Every other key is the box's own.
enum class SearchBoxKeyAction { Own, SearchOrStep, Step, Close };
struct SearchBoxKey {
  SearchBoxKeyAction action = SearchBoxKeyAction::Own;
  int step = 0;
};
SearchBoxKey DecideSearchBoxKey(unsigned vk, bool ctrl, bool shift);

// A character typed while the page-number box is active: digits are kept up to five; every
// character is swallowed. Returns false when the box is not active (the character is not taken).
bool TypeGotoChar(bool gotoActive, std::wstring& digits, wchar_t ch);

// What Esc does in a text box's in-place editor holding `text`: with a tool popup open (the
// colour palette) it closes the popup alone; otherwise a box holding text is kept with it (the
// edit is committed), and only one holding nothing but white space is cancelled.
enum class EditorEscape { ClosePopup, Commit, Cancel };
EditorEscape DecideEditorEscape(bool popupOpen, const std::wstring& text);
// A key pressed in a text box's in-place editor: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo (as
// DecideEditorUndo says); every other key is the editor's own.
enum class EditorKeyAction { Own, Undo, Redo };
EditorKeyAction DecideEditorKey(unsigned vk, bool ctrl, bool shift, bool alt);
// What undo (or redo) does in a text box's editor that holds `now` and began the edit with
// `atStart`: undo takes back what was typed (the editor shows its text from the start of the edit
// again), and once nothing typed is left it takes away a new box, or ends the edit of an existing
// one and undoes the document's last step; redo brings back typing that undo took back, and does
// nothing else while the editor is open.
enum class EditorUndo { TakeBackTyping, BringBackTyping, RemoveNewBox, EndEditAndUndo, Nothing };
EditorUndo DecideEditorUndo(bool redo, bool isNew, const std::wstring& now, const std::wstring& atStart,
                            bool typingTakenBack);
