// Form values on screen: what a widget shows, the clicks by widget kind, the in-place editor and
// its dialog on turned pages, and the Tab order across pages.
#include "view/FormFilling.h"

#include <algorithm>
#include <cmath>

#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "shell/ControlPicture.h"
#include "shell/Dialogs.h"
#include "shell/Menus.h"
#include "shell/Overlay.h"
#include "shell/Translate.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/PageCaches.h"
#include "view/PageGeometry.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

// Posted to the main window when the editor loses the keyboard focus.
constexpr UINT kFieldEditBlur = WM_APP + 31;
constexpr int kFieldEditId = 905;
constexpr UINT kPlaceFieldEditor = WM_APP + 1;  // posted to the editor: move over the field

int32_t gFieldEditPage = -1;    // page id of the widget in the editor
int32_t gFieldEditWidget = -1;  // index of that widget in its page's list
HFONT gFieldEditFont = nullptr;
// The EDIT control's own window procedure, saved when FormEditProc replaces it; messages not
// handled there are passed on to it.
WNDPROC gFieldEditOwnProc = nullptr;

// Where the editor was last put (or is about to be put); it moves only when this changes.
EditorPlace gFieldEditorSpot;
bool gFieldPlacePosted = false;  // the editor was asked to move itself

// Accepts the -1 of FindPageIndex and returns null for it, as for an index out of range or a page
// whose widgets are not in the cache. The pointer leads into the gPageFields cache, so look it up
// again instead of keeping it for later.
const FormField* WidgetOf(int pageIndex, int widget) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= gDoc.pages.size()) return nullptr;
  const std::vector<FormField>* widgets = GetPageWidgets(gDoc.pages[static_cast<size_t>(pageIndex)].id);
  if (!widgets || widget < 0 || static_cast<size_t>(widget) >= widgets->size()) return nullptr;
  return &(*widgets)[static_cast<size_t>(widget)];
}

D2D1_RECT_F WidgetOnScreen(const PageScreenFrame& frame, const FormField& widget) {
  return PageRectToScreen(D2D1::RectF(frame.x0, frame.y0, frame.x1, frame.y1), frame.rotation, widget.rect);
}

// Calls fn(page, widget) when the page (by id) and the widget index still exist.
template <typename Fn>
void WithWidget(int32_t pageId, int widget, Fn fn) {
  // Menu choices and dialog answers arrive later, when pages may have moved or gone, so callers
  // keep the page id and the widget index and resolve them here at the last moment.
  int pageIndex = FindPageIndex(pageId);
  const FormField* field = WidgetOf(pageIndex, widget);
  if (field) fn(gDoc.pages[static_cast<size_t>(pageIndex)], *field);
}

std::wstring EditorText() {
  int length = GetWindowTextLengthW(gFieldEdit);
  // One extra character makes room for the terminator that GetWindowTextW writes: 5 characters
  // need a buffer of 6, which is cut back to 5 below.
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  GetWindowTextW(gFieldEdit, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return text;
}

// Whether the field in the editor takes several lines (its editor is multi-line also for one line).
bool EditorIsMultiline() {
  const FormField* field = WidgetOf(FindPageIndex(gFieldEditPage), gFieldEditWidget);
  return field && field->multiline;
}

// Where the editor belongs: over its field, hidden under an overlay or when the field leaves the
// reading area. False when the field or its page is gone.
bool FieldEditorPlacement(EditorPlace& want) {
  int pageIndex = FindPageIndex(gFieldEditPage);
  const FormField* field = WidgetOf(pageIndex, gFieldEditWidget);
  if (!field) return false;
  D2D1_RECT_F r = WidgetOnScreen(GetPageScreenFrame(ComputePageLayout(), pageIndex), *field);
  // A field that is only partly outside the reading area hides the editor too, since the child
  // window would otherwise cover what lies beyond the edge.
  want.hidden = IsOverlayOpen() || r.top < gContentRect.top || r.bottom > gContentRect.bottom;
  want.rect.left = static_cast<int>(r.left);
  want.rect.top = static_cast<int>(r.top);
  // Keeps the editor at least 8 pixels wide and high: a field 3.6 pixels wide is cut to 3 and then
  // raised to 8.
  want.rect.right = want.rect.left + std::max(static_cast<int>(r.right - r.left), 8);
  want.rect.bottom = want.rect.top + std::max(static_cast<int>(r.bottom - r.top), 8);
  return true;
}

void MoveFieldEditorNow() { MoveInPlaceEditor(gFieldEdit, gFieldEditorSpot); }

// Handles the keys that end the edit before the control sees them. EndFormEdit destroys this very
// window, so those branches return at once and do not call the control again.
LRESULT CALLBACK FormEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC own = gFieldEditOwnProc;
  switch (message) {
    case kPlaceFieldEditor:
      // Cleared before the move, so that a later change of place can post a new request.
      gFieldPlacePosted = false;
      MoveFieldEditorNow();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        EndFormEdit(true, 0);
        return 0;
      }
      if (wParam == VK_TAB) {
        // Both directions keep the text; Shift+Tab steps back (-1), Tab alone forward (+1).
        EndFormEdit(false, GetKeyState(VK_SHIFT) < 0 ? -1 : +1);
        return 0;
      }
      // In a field of several lines Enter falls through to the control, which inserts a line
      // break.
      if (wParam == VK_RETURN && !EditorIsMultiline()) {
        EndFormEdit(false, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      // Tab and Escape (27) also arrive as characters after their key press; dropping them keeps
      // them out of the text.
      if (wParam == L'\t' || wParam == 27) return 0;
      if (wParam == L'\r' && !EditorIsMultiline()) return 0;
      break;
    case WM_PASTE:
      // A one-line field may sit in a control with the multi-line style, which would accept line
      // breaks from the clipboard, so its paste takes a separate path.
      if (!EditorIsMultiline() && (GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE)) {
        PasteOneLine(own, edit);
        return 0;
      }
      break;
    case WM_KILLFOCUS: {
      LRESULT result = CallEditControl(own, edit, message, wParam, lParam);
      // Posted, not sent, so the main window reacts after the control has finished handling the
      // loss of focus.
      PostMessageW(gMainWnd, kFieldEditBlur, 0, 0);
      return result;
    }
    default: break;
  }
  return CallEditControl(own, edit, message, wParam, lParam);
}

}  // namespace

const std::vector<FormField>* GetPageWidgets(int32_t pageId) {
  auto found = gPageFields.find(pageId);
  return found == gPageFields.end() ? nullptr : &found->second;
}

std::wstring GetFieldValue(const PageItem& page, const FormField& widget) {
  const auto& values = gDoc.settings.formValues;
  // A value the user set wins over the one stored in the file, even when it is empty. The key
  // holds source and field name but no page, so widgets of one source with the same name share one
  // value; that is what links the buttons of a radio group.
  auto set = values.find(MakeFormFieldKey(page.sourceId, widget.name));
  if (set != values.end()) return set->second;
  switch (widget.kind) {
    case FormFieldKind::CheckBox: return widget.checked ? widget.exportValue : L"Off";
    case FormFieldKind::RadioButton: return widget.checked ? widget.exportValue : L"";
    default: return widget.value;
  }
}

bool IsWidgetOn(const PageItem& page, const FormField& widget) {
  std::wstring v = GetFieldValue(page, widget);
  // For a radio group this picks the one button whose export value equals the shared value.
  if (v == widget.exportValue) return true;
  // A check box without a named on state takes any other value as on.
  return widget.kind == FormFieldKind::CheckBox && !v.empty() && v != L"Off" && v[0] != L'#' &&
         (widget.exportValue.empty() || widget.exportValue[0] == L'#');
}

void SetFieldValue(const PageItem& page, const FormField& widget, const std::wstring& value) {
  // Choosing the value already shown adds no undo step and leaves the redo stack alone.
  if (GetFieldValue(page, widget) == value) return;
  PushUndo();
  // The write must stay between PushUndo and UpdateEditedFlag: the snapshot has to hold the old
  // value and the comparison has to see the new one.
  gDoc.settings.formValues[MakeFormFieldKey(page.sourceId, widget.name)] = value;
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

float GetFieldFontSize(const PageScreenFrame& frame, const PageItem& page, const FormField& widget) {
  const float s = gScale;
  float h = (widget.rect.y1 - widget.rect.y0) * frame.ownHeight;
  // Turns points into pixels by the page's drawn height: 12 pt on a page 842 pt high and drawn
  // 1684 pixels high gives 24. A field without a size of its own gets half its height. The lower
  // bound of 1 prevents a division by zero.
  float size = widget.fontSize > 0 ? widget.fontSize * frame.ownHeight / std::max(page.heightPt, 1.0f) : 0.5f * h;
  // Caps the text at 90 percent of a one-line field's height, so 24 in a field 20 pixels high
  // becomes 18. In a tiny field the cap itself is raised to 6 scaled pixels, so the minimum wins
  // over the fit.
  float upper = std::max(6 * s, (widget.multiline ? 1.0f : 0.9f) * h);
  return std::min(std::max(size, 6 * s), upper);
}

int WidgetAtPoint(const PageLayout& layout, int pageIndex, POINT pt) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= gDoc.pages.size()) return -1;
  const std::vector<FormField>* widgets = GetPageWidgets(gDoc.pages[static_cast<size_t>(pageIndex)].id);
  if (!widgets) return -1;
  PageScreenFrame frame = GetPageScreenFrame(layout, pageIndex);
  const float x = static_cast<float>(pt.x), y = static_cast<float>(pt.y);
  for (size_t i = 0; i < widgets->size(); ++i) {
    const FormField& w = (*widgets)[i];
    // Read-only widgets are passed over, so a click on one can still reach a writable widget
    // beneath it.
    if (w.readOnly) continue;
    D2D1_RECT_F r = WidgetOnScreen(frame, w);
    // One pixel of slack on each side makes thin fields easier to hit. Where widgets overlap, the
    // first in the list wins.
    if (x >= r.left - 1 && x <= r.right + 1 && y >= r.top - 1 && y <= r.bottom + 1) return static_cast<int>(i);
  }
  return -1;
}

std::vector<MenuItem> FieldOptionItems(const std::vector<std::wstring>& options, const std::wstring& current,
                                       const std::function<void(const std::wstring&)>& choose) {
  std::vector<MenuItem> items;
  for (const std::wstring& option : options) {
    MenuItem item;
    item.label = ShowAsIs(option);
    item.checked = option == current;
    // Captures copies of the option and the callback, because the action runs after this function
    // has returned.
    item.action = [choose, option]() { choose(option); };
    items.push_back(std::move(item));
  }
  return items;
}

void ClickField(int pageIndex, int widget) {
  const FormField* field = WidgetOf(pageIndex, widget);
  if (!field || gBusy) return;
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  switch (field->kind) {
    case FormFieldKind::CheckBox:
      // Clicking toggles: a box that is on gets "Off", any other gets its export value.
      SetFieldValue(page, *field, IsWidgetOn(page, *field) ? std::wstring(L"Off") : field->exportValue);
      break;
    // A second click on the chosen button does not clear it; SetFieldValue finds the same value
    // and returns.
    case FormFieldKind::RadioButton: SetFieldValue(page, *field, field->exportValue); break;
    case FormFieldKind::ComboBox:
    case FormFieldKind::ListBox: {
      // Without options a combo box falls back to typed text, while a list box ignores the click.
      if (field->options.empty()) {
        if (field->kind == FormFieldKind::ComboBox) BeginFormEdit(pageIndex, widget);
        break;
      }
      PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), pageIndex);
      D2D1_RECT_F r = WidgetOnScreen(frame, *field);
      // The menu outlives this call, so its action keeps the page id instead of the page and field
      // references.
      const int32_t pageId = page.id;
      auto choose = [pageId, widget](const std::wstring& option) {
        WithWidget(pageId, widget, [&](const PageItem& p, const FormField& w) { SetFieldValue(p, w, option); });
      };
      ShowMenuOverlay(static_cast<int32_t>(r.left), static_cast<int32_t>(r.bottom + 4 * gScale),
                      FieldOptionItems(field->options, GetFieldValue(page, *field), choose));
      break;
    }
    case FormFieldKind::Text: BeginFormEdit(pageIndex, widget); break;
  }
}

DialogSpec FieldValueDialog(const FormField& widget, const std::wstring& current,
                            std::function<void(int32_t)> onClose) {
  DialogSpec spec;
  spec.title = L"填写";
  spec.buttons = {L"取消", L"好"};
  // Index 0 cancels; BeginFormEdit takes index 1 as the confirmation.
  spec.cancelIndex = 0;
  spec.hasEdit = true;
  spec.password = widget.password;  // a password stays masked in the dialog too
  spec.editText = current;
  spec.onClose = std::move(onClose);
  return spec;
}

void StepFieldChoice(int pageIndex, int widget, int step) {
  const FormField* field = WidgetOf(pageIndex, widget);
  if (!field || gBusy || field->kind != FormFieldKind::ComboBox || field->options.empty() || field->readOnly) return;
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  const std::vector<std::wstring>& options = field->options;
  const auto current = std::find(options.begin(), options.end(), GetFieldValue(page, *field));
  const int last = static_cast<int>(options.size()) - 1;
  // A value that is not among the options starts at the near end: stepping forward picks the
  // first, stepping back the last.
  int next = step > 0 ? 0 : last;
  // The ends do not wrap: with 4 options, stepping forward from index 3 stays at 3, and
  // SetFieldValue then changes nothing.
  if (current != options.end()) next = std::clamp(static_cast<int>(current - options.begin()) + step, 0, last);
  SetFieldValue(page, *field, options[static_cast<size_t>(next)]);
}

void BeginFormEdit(int pageIndex, int widget) {
  // An editor still open is closed first and its text kept; this must come before gFieldEditPage
  // and gFieldEditWidget are overwritten, since EndFormEdit uses them to find the field to store
  // into.
  if (gFieldEdit) EndFormEdit(false, 0);
  const FormField* field = WidgetOf(pageIndex, widget);
  if (!field) return;
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), pageIndex);
  // An EDIT control draws its text upright and cannot follow a turned page, so there the value is
  // asked for in a dialog.
  if (frame.rotation != 0) {
    const int32_t pageId = page.id;
    ShowDialog(FieldValueDialog(*field, GetFieldValue(page, *field), [pageId, widget](int32_t button) {
      if (button != 1) return;
      std::wstring typed = gDialogs.input;
      WithWidget(pageId, widget, [&](const PageItem& p, const FormField& w) { SetFieldValue(p, w, typed); });
    }));
    return;
  }
  gFieldEditPage = page.id;
  gFieldEditWidget = widget;
  float f = GetFieldFontSize(frame, page, *field);
  // The font outlives its editor and is deleted here, at the next edit, when the control that used
  // it has already been destroyed.
  if (gFieldEditFont) DeleteObject(gFieldEditFont);
  // The negative height asks for the character height itself, not the cell height with its
  // internal leading.
  gFieldEditFont = CreateFontW(-static_cast<int>(std::lround(f)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                               DEFAULT_PITCH, L"Microsoft YaHei UI");
  DWORD style = WS_CHILD | WS_VISIBLE;
  style |= field->multiline ? (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN) : OneLineEditStyle(field->password);
  std::wstring text = GetFieldValue(page, *field);
  // Created with a placeholder position and size; the real place is set below, once font and
  // margins are in effect.
  gFieldEdit = CreateWindowExW(0, L"EDIT", text.c_str(), style, 0, 0, 10, 10, gMainWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFieldEditId)),
                               GetModuleHandleW(nullptr), nullptr);
  if (!gFieldEdit) {
    gFieldEditPage = gFieldEditWidget = -1;
    return;
  }
  LimitEditText(gFieldEdit, static_cast<int>(std::lround(f)));
  SendMessageW(gFieldEdit, WM_SETFONT, reinterpret_cast<WPARAM>(gFieldEditFont), TRUE);
  int margin = static_cast<int>(3 * gScale);
  SendMessageW(gFieldEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
  // Subclassed after the setup, so the messages above go straight to the control. The returned
  // procedure must be kept, as FormEditProc forwards to it.
  gFieldEditOwnProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(gFieldEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FormEditProc)));
  // A request posted to an earlier editor is lost when that window is destroyed; a flag left at
  // true would keep this editor from ever being asked to move.
  gFieldPlacePosted = false;
  if (FieldEditorPlacement(gFieldEditorSpot)) MoveFieldEditorNow();
  SetFocus(gFieldEdit);
  // Selects the whole value, so that typing replaces it.
  SendMessageW(gFieldEdit, EM_SETSEL, 0, -1);
  gNeedsRepaint = true;
}

// Only records the new place and posts a request; the move happens when the editor handles that
// message. Several changes before then lead to one move, to the latest place. If posting fails the
// flag stays false, so the next change of place tries again.
void PlaceFormEditor() {
  EditorPlace want;
  if (!gFieldEdit || !FieldEditorPlacement(want) || want == gFieldEditorSpot) return;
  gFieldEditorSpot = want;
  if (!gFieldPlacePosted) gFieldPlacePosted = PostMessageW(gFieldEdit, kPlaceFieldEditor, 0, 0) != FALSE;
}

void EndFormEdit(bool cancel, int step) {
  if (!gFieldEdit) return;
  // The text must be read while the window still exists and before gFieldEdit is cleared, because
  // EditorText reads through it.
  std::wstring text = EditorText();
  HWND edit = gFieldEdit;
  gFieldEdit = nullptr;  // the blur that destroying the editor posts finds no editor
  DestroyWindow(edit);
  SetFocus(gMainWnd);
  // The page is found again by id, as its position may have changed during the edit. When it or
  // the widget is gone, the typed text is dropped.
  int pageIndex = FindPageIndex(gFieldEditPage);
  int widget = gFieldEditWidget;
  gFieldEditPage = gFieldEditWidget = -1;
  const FormField* field = WidgetOf(pageIndex, widget);
  if (!field) return;
  if (!cancel) SetFieldValue(gDoc.pages[static_cast<size_t>(pageIndex)], *field, text);
  gNeedsRepaint = true;
  // Stepping comes last, after the value is stored and the old editor is gone, because it may open
  // the next editor.
  if (step != 0) MoveToNextWidget(pageIndex, widget, step);
}

void MoveToNextWidget(int pageIndex, int widget, int step) {
  if (pageIndex < 0 || (step != 1 && step != -1)) return;
  const int count = static_cast<int>(gDoc.pages.size());
  // Walks from the current page towards the end or the start of the document. When no writable
  // widget is left in that direction, the loop runs out and nothing gets the focus.
  for (int l = pageIndex; l >= 0 && l < count; l += step) {
    const std::vector<FormField>* widgets = GetPageWidgets(gDoc.pages[static_cast<size_t>(l)].id);
    if (!widgets) {
      // If the starting page itself has no widget list, the search goes on to the neighbouring
      // page.
      if (l == pageIndex) continue;
      GoToPage(l);  // brings the page into view, which asks for its widgets
      return;
    }
    const int n = static_cast<int>(widgets->size());
    // On the starting page the search begins beside the current widget, on other pages at the near
    // end: index 0 going forward, n - 1 going back. The loop below then skips read-only widgets.
    int i = l == pageIndex ? widget + step : (step > 0 ? 0 : n - 1);
    while (i >= 0 && i < n && (*widgets)[static_cast<size_t>(i)].readOnly) i += step;
    // Nothing usable on this page, so the loop goes on with the next one.
    if (i < 0 || i >= n) continue;

    PageLayout layout = ComputePageLayout();
    D2D1_RECT_F r = WidgetOnScreen(GetPageScreenFrame(layout, l), (*widgets)[static_cast<size_t>(i)]);
    const double m = 40.0 * gScale, top = gContentRect.top, bottom = gContentRect.bottom;
    double delta = 0;
    // Scrolls just far enough to leave a margin of 40 scaled pixels. At scale 1 with the area's
    // top at 100, a field at 120 gives -20, which scrolls up by 20 pixels.
    if (r.top < top + m)
      delta = -(top + m - r.top);
    else if (r.bottom > bottom - m)
      delta = r.bottom - (bottom - m);
    if (delta != 0) {
      double maxScroll = std::max(static_cast<double>(layout.totalHeight) - bottom, 0.0);
      gScrollTarget = std::clamp(gScrollTarget + delta, 0.0, maxScroll);
      // Setting the shown position to the target skips the gliding, so the field is already in its
      // final place when BeginFormEdit computes the layout again.
      gScrollYShown = gScrollTarget;
      gPendingPage = -1;
      gNeedsRepaint = true;
    }
    // A text field opens its editor at once. Other kinds are only marked as focused, and the main
    // window takes the keyboard to serve them.
    if ((*widgets)[static_cast<size_t>(i)].kind == FormFieldKind::Text) {
      gFieldFocusPage = -1;
      gFieldFocusWidget = -1;
      BeginFormEdit(l, i);
    } else {
      gFieldFocusWidget = i;
      gFieldFocusPage = gDoc.pages[static_cast<size_t>(l)].id;
      if (gMainWnd) SetFocus(gMainWnd);
    }
    gNeedsRepaint = true;
    return;
  }
}

bool IsWidgetInEditor(int32_t pageId, int widget) {
  // gFieldEdit is tested too, because EndFormEdit clears it first, while the page and widget still
  // name the old field.
  return gFieldEdit && gFieldEditPage == pageId && gFieldEditWidget == widget;
}
