// Text boxes and notes: the marks whose content is typed. A text box on upright text is edited in
// place in an EDIT child laid over its box, which grows and shrinks with the typing; turned text
// and notes are edited in a dialog. Each edit is one undo step.
//
// A new box or note keeps the document state from before it was added and adds it to the undo
// stack only when the mark is kept, so that a box cancelled or left empty touches neither the undo
// nor the redo history.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "commands/DocumentCommands.h"
#include "commands/ZoomCommands.h"
#include "shell/AppState.h"
#include "shell/ControlPicture.h"
#include "shell/Dialogs.h"
#include "shell/Menus.h"
#include "shell/Overlay.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/KeyMap.h"
#include "view/MarkupDrawing.h"
#include "view/MarkupEditing.h"
#include "view/MarkupGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

constexpr UINT kNoteEditBlur = WM_APP + 30;
constexpr int kNoteEditId = 904;
constexpr UINT kPlaceEditor = WM_APP + 1;  // posted to the editor: move over the box

bool gEditingIsNew = false;       // the mark in the editor was made by this edit
EditSnapshot gAnnotEditBefore;    // the document when the edit began
EditSnapshot gNewMarkBefore;      // the document before the new box was added
bool gNewMarkBeforeHeld = false;
HFONT gEditorFont = nullptr;
WNDPROC gEditorOwnProc = nullptr;
bool gPlacePosted = false;        // the editor was asked to move itself

struct FontRelease {
  ~FontRelease() {
    if (gEditorFont) DeleteObject(gEditorFont);
  }
} gFontRelease;

// The smallest text size a box takes to keep its whole text on its page: 1 point.
float SmallestTextSize(const PageItem& page) { return 1.0f / std::max(page.heightPt, 1.0f); }

void RemoveMark(int32_t id) {
  gDoc.marks.erase(std::remove_if(gDoc.marks.begin(), gDoc.marks.end(),
                                  [id](const MarkupObject& m) { return m.id == id; }),
                   gDoc.marks.end());
}

const MarkupObject* FindIn(const std::vector<MarkupObject>& marks, int32_t id) {
  for (const MarkupObject& m : marks)
    if (m.id == id) return &m;
  return nullptr;
}

std::wstring WithoutCarriageReturns(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
  return text;
}

std::wstring EditorText() {
  const int length = std::max(GetWindowTextLengthW(gNoteEdit), 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(gNoteEdit, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return WithoutCarriageReturns(std::move(text));
}

std::wstring WithCarriageReturns(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// Where the editor belongs: over its box, 40 px (scaled) wider, and over the part of the box
// that lies in the reading area, so that a box taller than the view keeps its editor (which
// scrolls to the caret) on screen; hidden under an overlay or when no part of the box is in the
// reading area. False when the mark or its page is gone.
bool EditorPlacement(bool& hidden, RECT& want) {
  const MarkupObject* m = FindMark(gEditingMark);
  const int i = m ? FindPageIndex(m->pageId) : -1;
  if (i < 0 || m->rects.empty()) return false;
  const D2D1_RECT_F r = MarkBoxOnScreen(GetPageScreenFrame(ComputePageLayout(), i), *m);
  const float top = std::max(r.top, gContentRect.top), bottom = std::min(r.bottom, gContentRect.bottom);
  hidden = IsOverlayOpen() || bottom - top < 1;
  want.left = static_cast<int>(r.left);
  want.top = static_cast<int>(top);
  want.right = want.left + static_cast<int>(r.right - r.left) + static_cast<int>(40 * gScale);
  want.bottom = want.top + std::max(static_cast<int>(bottom - top), 1);
  return true;
}

// The placement last given to the editor. The editor is moved only when where it belongs
// changes, never by comparing with where the system says it is, so that no frame asks again and
// again.
EditorPlace gEditorSpot;  // where the editor was put (or is about to be put)

// After a move the editor shows its caret's line: an editor that broke a long text into many
// lines while narrow would otherwise stay scrolled down to lines it no longer has.
void MoveEditorNow() {
  MoveInPlaceEditor(gNoteEdit, gEditorSpot);
  if (gNoteEdit) SendMessageW(gNoteEdit, EM_SCROLLCARET, 0, 0);
}

// The clipboard's text; empty when it holds none.
std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      const size_t most = GlobalSize(data) / sizeof(wchar_t);
      size_t n = 0;
      while (n < most && chars[n]) ++n;
      text.assign(chars, n);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// A long paste goes into the editor in parts of at most this many characters, one part at a time
// with the window's messages looked at in between.
constexpr size_t kPastePart = 512;
constexpr UINT kPasteMore = WM_APP + 2;  // posted to the editor: the next part of a paste
std::wstring gPasteRest;                 // what of a long paste has still to go in

// The editor breaks the lines of a paragraph again from where it changed, and for every line it
// makes it measures the whole rest of the paragraph: one paste of a line of tens of thousands of
// characters into the narrow editor of a new box stopped the window for seconds. Added part by
// part at the end of what is in, each part costs about its own lines, and the editor, moved over
// the box that grew between the parts, breaks them at the box's width. A part never ends between
// a carriage return and its line feed, nor inside a surrogate pair. `all` adds every part left
// at once (the edit ends, or another paste comes).
void PasteMore(WNDPROC own, HWND edit, bool all) {
  while (!gPasteRest.empty()) {
    size_t end = std::min(kPastePart, gPasteRest.size());
    while (end < gPasteRest.size() && end > 1 &&
           ((gPasteRest[end - 1] == L'\r' && gPasteRest[end] == L'\n') ||
            (gPasteRest[end] >= 0xDC00 && gPasteRest[end] <= 0xDFFF)))
      --end;
    const std::wstring part = gPasteRest.substr(0, end);
    gPasteRest.erase(0, end);
    const int before = GetWindowTextLengthW(edit);
    CallEditControl(own, edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(part.c_str()));
    // An editor at its limit takes no more.
    if (GetWindowTextLengthW(edit) - before < static_cast<int>(part.size())) gPasteRest.clear();
    if (!all) break;
  }
  if (!gPasteRest.empty()) PostMessageW(edit, kPasteMore, 0, 0);
}

void Paste(WNDPROC own, HWND edit) {
  PasteMore(own, edit, true);  // what is left of an earlier paste goes first
  std::wstring text = ClipboardText(edit);
  if (text.size() <= kPastePart) {
    CallEditControl(own, edit, WM_PASTE, 0, 0);
    return;
  }
  gPasteRest = std::move(text);
  PasteMore(own, edit, false);
}

// Typing that undo took back in the editor, which redo brings back until something else is typed.
std::wstring gTakenBackTyping;
bool gTypingTakenBack = false;

void ForgetTakenBackTyping() {
  gTakenBackTyping.clear();
  gTypingTakenBack = false;
}

// Puts `text` in the editor whole, its caret at the end, and fits the box to it.
void ShowInEditor(const std::wstring& text) {
  SetWindowTextW(gNoteEdit, WithCarriageReturns(text).c_str());
  SendMessageW(gNoteEdit, EM_SETSEL, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
  RefitEditedTextMark();
  gNeedsRepaint = true;
}

// Undo and redo pressed in the editor. The typing of an edit is taken back and brought back in
// the editor itself (a long paste goes in in parts, so the editor's own undo would take back only
// the last part); past its start undo acts on the document. A new box taken away after its typing
// was taken back leaves a redo step that brings it back with that typing.
void EditorUndoRedo(bool redo) {
  PasteMore(gEditorOwnProc, gNoteEdit, true);  // a paste still going in ends first
  const MarkupObject* was = FindIn(gAnnotEditBefore.marks, gEditingMark);
  const std::wstring atStart = was ? was->text : std::wstring();
  const std::wstring now = EditorText();
  switch (DecideEditorUndo(redo, gEditingIsNew, now, atStart, gTypingTakenBack)) {
    case EditorUndo::TakeBackTyping:
      ShowInEditor(atStart);
      gTakenBackTyping = now;
      gTypingTakenBack = true;
      break;
    case EditorUndo::BringBackTyping: {
      const std::wstring text = gTakenBackTyping;
      ForgetTakenBackTyping();
      ShowInEditor(text);
      break;
    }
    case EditorUndo::RemoveNewBox: {
      std::unique_ptr<EditSnapshot> withTyping;
      const std::wstring typed = TrimTrailingSpace(gTakenBackTyping);
      MarkupObject* m = FindMark(gEditingMark);
      if (gTypingTakenBack && !typed.empty() && m && was) {
        // The document as it is with the box kept holding that typing.
        m->rects = was->rects;
        m->text = typed;
        FitTextMarkToText(*m, typed);
        withTyping = std::make_unique<EditSnapshot>(CaptureEditSnapshot());
      }
      ForgetTakenBackTyping();
      EndAnnotEdit(true);
      if (withTyping) gRedo.push_back(std::move(*withTyping));
      break;
    }
    case EditorUndo::EndEditAndUndo:
      ForgetTakenBackTyping();
      EndAnnotEdit(false);
      UndoRedo(false);
      break;
    case EditorUndo::Nothing: break;
  }
}

LRESULT CALLBACK AnnotEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC own = gEditorOwnProc;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (message) {
    case kPlaceEditor:
      gPlacePosted = false;
      MoveEditorNow();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN && !shift) {
        EndAnnotEdit(false);
        return 0;
      }
      if (const EditorKeyAction key = DecideEditorKey(static_cast<unsigned>(wParam), GetKeyState(VK_CONTROL) < 0,
                                                      shift, GetKeyState(VK_MENU) < 0);
          key != EditorKeyAction::Own) {
        EditorUndoRedo(key == EditorKeyAction::Redo);
        return 0;
      }
      if (wParam == VK_DELETE) ForgetTakenBackTyping();
      if (wParam == VK_ESCAPE) {
        // Esc closes an open popup (the colour palette) alone; it never throws away typed text.
        switch (DecideEditorEscape(gPopup != 0, EditorText())) {
          case EditorEscape::ClosePopup:
            gPopup = 0;
            gNeedsRepaint = true;
            break;
          case EditorEscape::Commit: EndAnnotEdit(false); break;
          case EditorEscape::Cancel: EndAnnotEdit(true); break;
        }
        return 0;
      }
      break;
    case WM_CHAR:
      if ((wParam == L'\r' && !shift) || wParam == 27) return 0;
      // The control characters of Ctrl+Z and Ctrl+Y: the keys were taken at their key-down.
      if (wParam == 0x1A || wParam == 0x19) return 0;
      ForgetTakenBackTyping();
      break;
    case WM_CUT:
    case WM_CLEAR: ForgetTakenBackTyping(); break;
    case WM_PASTE:
      ForgetTakenBackTyping();
      Paste(own, edit);
      return 0;
    case kPasteMore:
      PasteMore(own, edit, false);
      return 0;
    case WM_KILLFOCUS: {
      LRESULT result = CallEditControl(own, edit, message, wParam, lParam);
      if (gMainWnd) PostMessageW(gMainWnd, kNoteEditBlur, 0, 0);
      return result;
    }
    default: break;
  }
  return CallEditControl(own, edit, message, wParam, lParam);
}

void AskForTurnedText(int32_t id, const std::wstring& current) {
  DialogSpec spec;
  spec.title = L"编辑文字";
  spec.buttons = {L"取消", L"好"};
  spec.cancelIndex = 0;
  spec.hasEdit = true;
  spec.editText = current;
  spec.onClose = [id](int32_t button) {
    if (button != 1 || gBusy) return;
    const std::wstring text = TrimTrailingSpace(gDialogs.input);
    MarkupObject* m = FindMark(id);
    if (!m || text.empty() || text == m->text) return;
    PushUndo();
    m = FindMark(id);
    m->text = text;
    if (FitTextMarkWidth(*m, text)) TellTextShrunk();
    UpdateEditedFlag();
    gNeedsRepaint = true;
  };
  ShowDialog(std::move(spec));
}

// The undo step of a new mark that is kept: the state from before it was added.
void KeepNewMark() {
  if (gNewMarkBeforeHeld) PushSnapshot(gUndo, gRedo, std::move(gNewMarkBefore));
  gNewMarkBefore = EditSnapshot{};
  gNewMarkBeforeHeld = false;
}

void ForgetNewMark() {
  gNewMarkBefore = EditSnapshot{};
  gNewMarkBeforeHeld = false;
}

void ShowNoteDialog(int32_t id, bool isNew, std::shared_ptr<EditSnapshot> before) {
  const MarkupObject* m = FindMark(id);
  if (!m) return;
  DialogSpec spec;
  spec.title = L"便签";
  spec.buttons = {L"取消", L"好"};
  spec.cancelIndex = 0;
  spec.hasEdit = true;
  // A note holds lines: the input shows them, keeps the lines of a paste, and gives them back as
  // line feeds.
  spec.keepsLines = true;
  spec.editText = WithCarriageReturns(m->text);
  spec.onClose = [id, isNew, before](int32_t button) {
    const std::wstring text = button == 1 ? TrimTrailingSpace(WithoutCarriageReturns(gDialogs.input)) : std::wstring();
    MarkupObject* note = FindMark(id);
    if (!note || gBusy) return;
    if (text.empty() && isNew) {
      RemoveMark(id);
      gSelectedMark = -1;
    } else if (button == 1 && !text.empty() && text != note->text) {
      if (!isNew) {
        PushUndo();
      } else if (before) {
        PushSnapshot(gUndo, gRedo, std::move(*before));
      }
      note = FindMark(id);
      note->text = text;
      gSelectedMark = id;
    }
    UpdateEditedFlag();
    gNeedsRepaint = true;
  };
  ShowDialog(std::move(spec));
}

}  // namespace

void AddTextMarkAt(int pageIndex, POINT pt) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(gDoc.pages.size())) return;
  if (gNoteEdit) EndAnnotEdit(false);
  const PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), pageIndex);
  gNewMarkBefore = CaptureEditSnapshot();
  gNewMarkBeforeHeld = true;
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  MarkupObject mark;
  mark.kind = MarkupKind::FreeText;
  mark.id = gNextMarkId++;
  mark.pageId = page.id;
  mark.rotation = (-page.rotation) & 3;
  std::copy(gTextColor, gTextColor + 4, mark.color);
  mark.textSize = gTextSize / std::max(page.heightPt, 1.0f);
  mark.filled = gTextFilled;
  const float f = frame.ownHeight * mark.textSize;
  const D2D1_RECT_F box = NewTextBoxOnScreen(static_cast<float>(pt.x), static_cast<float>(pt.y), f,
                                             MeasureText(L"文本", f));
  mark.rects = {ScreenRectToPage(frame, box)};
  const int32_t id = mark.id;
  gDoc.marks.push_back(std::move(mark));
  UpdateEditedFlag();
  BeginAnnotEdit(id, true);
  gTool = ToolKind::Select;
}

void BeginAnnotEdit(int32_t markId, bool isNew) {
  if (gNoteEdit) {
    if (gEditingMark == markId) return;
    EndAnnotEdit(false);
  }
  const MarkupObject* m = FindMark(markId);
  const int i = m ? FindPageIndex(m->pageId) : -1;
  if (i < 0) return;
  const PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), i);
  if (IsTextTurned(gDoc.pages[static_cast<size_t>(i)].rotation, m->rotation)) {
    if (isNew) KeepNewMark();
    AskForTurnedText(markId, m->text);
    return;
  }
  const float f = frame.ownHeight * m->textSize;
  if (gEditorFont) DeleteObject(gEditorFont);
  gEditorFont = CreateFontW(-static_cast<int>(std::lround(f)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                            DEFAULT_PITCH, L"Microsoft YaHei UI");
  // The editor breaks its lines at its width, as the box does at the page's right edge: one line of
  // a long text never makes it wider than the page.
  const DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL;
  HWND edit = gMainWnd ? CreateWindowExW(0, L"EDIT", WithCarriageReturns(m->text).c_str(), style, 0, 0, 10, 10,
                                         gMainWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoteEditId)),
                                         GetModuleHandleW(nullptr), nullptr)
                       : nullptr;
  if (!edit) {
    // Without an editor a new box would stay empty for good: it goes again.
    if (isNew) {
      RemoveMark(markId);
      ForgetNewMark();
      UpdateEditedFlag();
    }
    return;
  }
  gAnnotEditBefore = CaptureEditSnapshot();
  gEditingMark = markId;
  gEditingIsNew = isNew;
  gSelectedMark = markId;
  LimitEditText(edit, static_cast<int>(std::lround(f)));
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(gEditorFont), TRUE);
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(static_cast<int>(0.3f * f), 0));
  gEditorOwnProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnnotEditProc)));
  gNoteEdit = edit;
  ForgetTakenBackTyping();
  gPlacePosted = false;
  EditorPlacement(gEditorSpot.hidden, gEditorSpot.rect);
  MoveEditorNow();
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  gNeedsRepaint = true;
}

void PlaceAnnotEditor() {
  EditorPlace want;
  if (!gNoteEdit || !EditorPlacement(want.hidden, want.rect) || want == gEditorSpot) return;
  gEditorSpot = want;
  // Moving a child window while a frame is drawn, or while the editor handles a key, can stall
  // the window; the editor moves itself when it gets this message.
  if (!gPlacePosted) gPlacePosted = PostMessageW(gNoteEdit, kPlaceEditor, 0, 0) != FALSE;
}

bool FitTextMarkToText(MarkupObject& mark, const std::wstring& text) {
  const int i = FindPageIndex(mark.pageId);
  if (i < 0 || mark.rects.empty()) return false;
  const PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), i);
  const FittedTextBox fitted = FitTextBoxToText(
      frame, mark.rects[0], mark.textSize, SmallestTextSize(gDoc.pages[static_cast<size_t>(i)]), text, TextBoxCharEm);
  mark.rects[0] = fitted.rect;
  mark.textSize = fitted.textSize;
  return fitted.shrunk;
}

void TellTextShrunk() { ShowBusyToast(L"文字太多，已把字改小，整段文字都留在页面上", false); }

void RefitEditedTextMark() {
  MarkupObject* m = gNoteEdit ? FindMark(gEditingMark) : nullptr;
  if (!m) return;
  // Every refit starts from the box and size the edit began with, so that a box moved up or left
  // to stay on its page goes back when the text gets shorter again.
  if (const MarkupObject* was = FindIn(gAnnotEditBefore.marks, m->id)) {
    m->rects = was->rects;
    m->textSize = was->textSize;
  }
  const int i = FindPageIndex(m->pageId);
  if (i >= 0 && !m->rects.empty()) {
    // While typing the size stays (the editor shows the text at it); a text too long for the page
    // at that size fills the page, and the editor scrolls.
    const FittedTextBox fitted = FitTextBoxToText(GetPageScreenFrame(ComputePageLayout(), i), m->rects[0],
                                                  m->textSize, m->textSize, EditorText(), TextBoxCharEm);
    m->rects[0] = ClampToPage(fitted.rect);
  }
  PlaceAnnotEditor();
}

bool FitTextMarkWidth(MarkupObject& mark, const std::wstring& text) {
  const int i = FindPageIndex(mark.pageId);
  if (i < 0 || mark.rects.empty()) return false;
  const PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), i);
  const FittedTextBox fitted =
      FitTextBoxWidth(frame, mark.rects[0], mark.rotation, mark.textSize,
                      SmallestTextSize(gDoc.pages[static_cast<size_t>(i)]), text, TextBoxCharEm);
  mark.rects[0] = fitted.rect;
  mark.textSize = fitted.textSize;
  return fitted.shrunk;
}

bool EndAnnotEdit(bool cancel) {
  if (!gNoteEdit) return false;
  ForgetTakenBackTyping();
  PasteMore(gEditorOwnProc, gNoteEdit, true);  // a paste still going in ends first
  std::wstring text = EditorText();
  HWND edit = gNoteEdit;
  gNoteEdit = nullptr;  // the blur that destroying the editor posts finds no editor
  DestroyWindow(edit);
  if (gMainWnd) SetFocus(gMainWnd);
  const int32_t id = gEditingMark;
  gEditingMark = -1;
  const bool isNew = gEditingIsNew;
  gEditingIsNew = false;
  EditSnapshot before = std::move(gAnnotEditBefore);
  gAnnotEditBefore = EditSnapshot{};
  gNeedsRepaint = true;
  MarkupObject* m = FindMark(id);
  if (!m) {
    if (isNew) ForgetNewMark();
    return false;
  }
  bool stepped = false;
  // The box as it was before the typing resized it.
  if (const MarkupObject* was = FindIn(before.marks, id)) m->rects = was->rects;
  text = TrimTrailingSpace(std::move(text));
  if ((cancel && isNew) || text.empty()) {
    RemoveMark(id);
    if (isNew) {
      ForgetNewMark();
    } else {
      PushSnapshot(gUndo, gRedo, std::move(before));
      stepped = true;
    }
    gSelectedMark = -1;
  } else if (!cancel) {
    if (isNew) {
      m->text = text;
      if (FitTextMarkToText(*m, text)) TellTextShrunk();
      stepped = gNewMarkBeforeHeld;
      KeepNewMark();
    } else if (m->text != text) {
      PushSnapshot(gUndo, gRedo, std::move(before));
      stepped = true;
      m = FindMark(id);
      m->text = text;
      if (FitTextMarkToText(*m, text)) TellTextShrunk();
    }
  }
  UpdateEditedFlag();
  return stepped;
}

void AddNoteAt(const PageLayout& layout, int pageIndex, POINT pt) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(gDoc.pages.size())) return;
  auto before = std::make_shared<EditSnapshot>(CaptureEditSnapshot());
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  MarkupObject note;
  note.kind = MarkupKind::Note;
  note.id = gNextMarkId++;
  note.pageId = page.id;
  const float yellow[4] = {1, 0.86f, 0.25f, 1};
  std::copy(yellow, yellow + 4, note.color);
  float fx = 0, fy = 0;
  PagePointAt(layout, pageIndex, pt.x, pt.y, fx, fy);
  note.rects = {NoteBox(fx, fy, page.widthPt, page.heightPt)};
  const int32_t id = note.id;
  gDoc.marks.push_back(std::move(note));
  gTool = ToolKind::Select;
  ShowNoteDialog(id, true, std::move(before));
}

void EditNote(int32_t markId, bool isNew) { ShowNoteDialog(markId, isNew, nullptr); }

void SetAnnotEditorText(const std::wstring& text) {
  if (!gNoteEdit) return;
  SetWindowTextW(gNoteEdit, WithCarriageReturns(text).c_str());
  RefitEditedTextMark();
}
