// The window's dialogs: the process-wide dialog state, the EDIT child of a dialog with an input,
// the entry points and the drawing.
#include <windows.h>
#include <commctrl.h>
#include <d2d1_1.h>
#include <d2d1_1helper.h>

#include <algorithm>
#include <cmath>

#include "shell/AppState.h"
#include "shell/ControlPicture.h"
#include "shell/Graphics.h"
#include "shell/Overlay.h"
#include "shell/Translate.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"

// Holds the dialog on screen and those queued behind it.
DialogState gDialogs;
// Null whenever no dialog input exists; it is cleared as soon as a dialog starts to close, before
// the card has faded out.
HWND gDialogEdit = nullptr;

namespace {

// DialogEditProc passes on to this procedure what it does not handle itself.
WNDPROC gDialogEditPrevProc = nullptr;
// Outlives its control and is replaced when the next input is created.
HFONT gDialogEditFont = nullptr;
HBRUSH gDialogEditBrush = nullptr;
constexpr COLORREF kDialogEditText = RGB(245, 245, 247);
// The same colour as the box PaintDialogCard fills behind the input; if they differ, the control's
// picture shows as a rectangle inside it.
constexpr COLORREF kDialogEditBack = RGB(58, 58, 61);
constexpr UINT kPlaceDialogEdit = WM_APP + 1;  // posted to the input: follow the dialog's layout

// Reads the EDIT child's text into the dialog input and removes the child.
void TakeEditText() {
  if (!gDialogEdit) return;
  int length = GetWindowTextLengthW(gDialogEdit);
  // One unit more than the length, for the terminator GetWindowTextW writes. The string is then
  // cut to what was really copied.
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  int got = GetWindowTextW(gDialogEdit, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(got, 0)));
  WipeString(gDialogs.input);
  gDialogs.input = text;
  // The local copy may be a password, so it is wiped as well.
  WipeString(text);
  HWND edit = gDialogEdit;
  // Cleared before the window goes, because DestroyWindow sends messages while it runs and code
  // reached from them must not find a dying control here.
  gDialogEdit = nullptr;
  DestroyWindow(edit);
  if (gMainWnd) SetFocus(gMainWnd);
}

void CreateDialogEdit() {
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  // Sets inputRect, which PositionDialogEdit needs below. The 10 by 10 size given at creation is
  // only temporary.
  LayoutDialog(w, h);
  // Password characters and cue banners work only in a single-line EDIT, so those inputs keep that
  // style and get the smaller text limit.
  const bool oneLine = !gDialogs.spec.password && gDialogs.spec.placeholder.empty();
  DWORD style = WS_CHILD | WS_VISIBLE |
                (oneLine ? OneLineEditStyle(false) : ES_AUTOHSCROLL | (gDialogs.spec.password ? ES_PASSWORD : 0));
  gDialogEdit = CreateWindowExW(0, L"EDIT", gDialogs.spec.editText.c_str(), style, 0, 0, 10, 10, gMainWnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_DIALOG_EDIT)),
                                GetModuleHandleW(nullptr), nullptr);
  if (!gDialogEdit) return;
  // The previous dialog's control was destroyed when that dialog closed, so its font is no longer
  // in use.
  if (gDialogEditFont) DeleteObject(gDialogEditFont);
  gDialogEditFont = CreateFontW(-static_cast<int>(14 * gScale), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei UI");
  LimitEditText(gDialogEdit, static_cast<int>(14 * gScale));
  SendMessageW(gDialogEdit, WM_SETFONT, reinterpret_cast<WPARAM>(gDialogEditFont), TRUE);
  // Dots, as in the system's own password fields, also where the control defaults to '*'.
  if (gDialogs.spec.password) SendMessageW(gDialogEdit, EM_SETPASSWORDCHAR, 0x25CF, 0);
  if (!gDialogs.spec.placeholder.empty()) {
    std::wstring cue = Translate(gDialogs.spec.placeholder);
    SendMessageW(gDialogEdit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue.c_str()));
  }
  // Subclassed after the setup messages above, which thus go straight to the control. Focus and
  // selection follow and already pass through DialogEditProc.
  gDialogEditPrevProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(gDialogEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogEditProc)));
  PositionDialogEdit();
  SetFocus(gDialogEdit);
  // Selects the whole text, so typing replaces it.
  SendMessageW(gDialogEdit, EM_SETSEL, 0, -1);
}

D2D1_ROUNDED_RECT Rounded(const UiRect& r, float radius) {
  return D2D1::RoundedRect(D2D1::RectF(r.left, r.top, r.right, r.bottom), radius, radius);
}

}  // namespace

// The overload on DialogState decides between showing and queuing; this one adds what belongs to
// the window. A dialog that replaces a closing one finds no EDIT left over, as CloseDialog removes
// it first.
void ShowDialog(DialogSpec spec) {
  CancelPagePress();
  if (!ShowDialog(gDialogs, std::move(spec))) return;  // queued behind the dialog on screen
  gMenu.open = false;  // a dialog closes any popup menu at once
  // Reads gDialogs.spec, since the parameter has been moved from.
  if (gDialogs.spec.hasEdit) CreateDialogEdit();
  gNeedsRepaint = true;
}

void ShowMessage(const std::wstring& title, const std::wstring& message) {
  DialogSpec spec;
  spec.title = title;
  spec.message = message;
  spec.buttons = {L"好"};
  ShowDialog(std::move(spec));
}

void CloseDialog(int32_t button) {
  if (!gDialogs.open || gDialogs.closing) return;
  // Must come before the close below, whose callback may read the typed text from gDialogs.input.
  // The guard above keeps a second close from running it again.
  TakeEditText();
  gNeedsRepaint = true;
  // Goes through the window's ShowDialog, so that a queued dialog gets its EDIT child too.
  CloseDialog(gDialogs, button, [](DialogSpec next) { ShowDialog(std::move(next)); });
}

void AcceptDialogWithText(const std::wstring& text) {
  if (!gDialogs.open || gDialogs.closing) return;
  // The text travels through the EDIT because closing reads it back from there; in a dialog
  // without an input it has no effect.
  if (gDialogEdit) SetWindowTextW(gDialogEdit, text.c_str());
  CloseDialog(DialogEnterButton(gDialogs));
}

void LayoutDialog(double clientWidth, double clientHeight) {
  const float s = gScale;
  const DialogSpec& spec = gDialogs.spec;
  // The message wraps at 372 units times the scale, the card's width less its padding. Both
  // numbers must match W and P in the other LayoutDialog, or the measured height is wrong.
  float message = spec.message.empty() ? 0 : MeasureWrappedHeight(spec.message, 420 * s - 2 * 24 * s);
  std::vector<float> widths;
  // Measured with the same 10 that DrawOverlayButton passes when it draws the label.
  for (const std::wstring& label : spec.buttons) widths.push_back(MeasureUiText(label, 10));
  LayoutDialog(gDialogs, static_cast<float>(clientWidth), static_cast<float>(clientHeight), s, message, widths);
}

void PositionDialogEdit() {
  if (!gDialogEdit) return;
  const UiRect& r = gDialogs.inputRect;
  // The control sits centred in the box. At scale 1, a box from (100, 200) to (472, 234) puts it
  // at (110, 207), 352 wide and 20 high.
  const int inset = static_cast<int>(10 * gScale), height = static_cast<int>(20 * gScale);
  const int x = inset + static_cast<int>(r.left);
  const int y = static_cast<int>((r.top + r.bottom) / 2 - height / 2.0f);
  const int width = static_cast<int>(r.right - r.left) - 2 * inset;
  SetWindowPos(gDialogEdit, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes the keys that close the dialog, and one-line pastes, before the control sees them.
LRESULT CALLBACK DialogEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPlaceDialogEdit) {
    PositionDialogEdit();
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    // Closing destroys this very control, so the procedure must return without touching it again.
    CloseDialog(DialogEnterButton(gDialogs));
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    CloseDialog(DialogEscapeButton(gDialogs));
    return 0;
  }
  if (message == WM_CHAR && (wParam == 13 || wParam == 27)) return 0;  // no beep, no character
  // The style alone does not tell whether line breaks are wanted, because plain one-line inputs
  // are multi-line controls too; keepsLines does.
  if (message == WM_PASTE && (GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE) && !gDialogs.spec.keepsLines) {
    PasteOneLine(gDialogEditPrevProc, edit);
    return 0;
  }
  return CallEditControl(gDialogEditPrevProc, edit, message, wParam, lParam);
}

HBRUSH OnDialogEditColor(HDC dc) {
  // Made on first use and kept, since the control goes on painting with it after this returns.
  if (!gDialogEditBrush) gDialogEditBrush = CreateSolidBrush(kDialogEditBack);
  SetTextColor(dc, kDialogEditText);
  SetBkColor(dc, kDialogEditBack);
  return gDialogEditBrush;
}

void DrawOverlayButton(const UiRect& rect, const std::wstring& label, bool primary, float hover, float alpha,
                       bool enabled) {
  if (!gD2DContext || !gBrush) return;
  const float s = gScale;
  // A disabled button is drawn at 35 percent and ignores hover. An enabled one that is not primary
  // goes from 0.10 to 0.16 white as hover runs from 0 to 1.
  const float a = enabled ? 1.0f : 0.35f;
  const float k = enabled ? 0.06f * hover : 0.0f;
  if (primary)
    gBrush->SetColor(D2D1::ColorF(0.04f + k, 0.52f + k, 1.0f, alpha * a));
  else
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, (0.1f + k) * alpha * a));
  gD2DContext->FillRoundedRectangle(Rounded(rect, 8 * s), gBrush);
  DrawUiText(label, 10, rect.left, rect.top, rect.right, rect.bottom, 1, 1, 1, alpha * a);
}

void DrawDialogBackdrop(double clientWidth, double clientHeight, const UiRect& rect, double eased) {
  if (!gD2DContext || !gBrush) return;
  const float s = gScale;
  const float e = static_cast<float>(eased);
  gBrush->SetColor(D2D1::ColorF(0, 0, 0, 0.5f * e));
  // Drawn before the scaling is set, so that it covers the whole client area.
  gD2DContext->FillRectangle(
      D2D1::RectF(0, 0, static_cast<float>(clientWidth), static_cast<float>(clientHeight)), gBrush);
  // The card grows from 96 to 100 percent about its centre; halfway it stands at 98. The transform
  // stays set on return, so that the caller's content scales along, and the caller must reset it.
  const float k = 0.96f + 0.04f * e;
  gD2DContext->SetTransform(
      D2D1::Matrix3x2F::Scale(k, k, D2D1::Point2F((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2)));
  gBrush->SetColor(D2D1::ColorF(0.16f, 0.16f, 0.17f, e));
  gD2DContext->FillRoundedRectangle(Rounded(rect, 14 * s), gBrush);
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.08f * e));
  gD2DContext->DrawRoundedRectangle(Rounded(rect, 14 * s), gBrush, s);
}

void PaintDialogCard(double clientWidth, double clientHeight) {
  if (!gD2DContext || !gBrush || !gDialogs.open) return;
  // Laid out afresh for each frame, so the card follows window size and scale.
  LayoutDialog(clientWidth, clientHeight);
  const float s = gScale, P = 24 * s;
  const double eased = EaseInOutCubic(std::clamp(gDialogs.progress, 0.0, 1.0));
  const float e = static_cast<float>(eased);
  const UiRect& r = gDialogs.rect;
  const DialogSpec& spec = gDialogs.spec;
  DrawDialogBackdrop(clientWidth, clientHeight, r, eased);

  DrawUiText(spec.title, 2, r.left + P, r.top + P, r.right - P, r.top + P + 26 * s, 1, 1, 1, e);
  if (gDialogs.messageHeight > 0)
    DrawUiText(spec.message, 11, r.left + P, r.top + P + 34 * s, r.right - P,
               r.top + P + 34 * s + gDialogs.messageHeight + 4 * s, 1, 1, 1, 0.6f * e);

  if (spec.hasEdit) {
    const UiRect& box = gDialogs.inputRect;
    gBrush->SetColor(D2D1::ColorF(58 / 255.0f, 58 / 255.0f, 61 / 255.0f, e));
    gD2DContext->FillRoundedRectangle(Rounded(box, 8 * s), gBrush);
    // False once the dialog is closing, because the EDIT is already gone; the box then fades with
    // its plain border.
    const bool focused = gDialogEdit && GetFocus() == gDialogEdit;
    if (focused)
      gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1.0f, 0.9f * e));
    else
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.12f * e));
    gD2DContext->DrawRoundedRectangle(Rounded(box, 8 * s), gBrush, focused ? 2 * s : s);
    // ShowDialog empties placedInputRect, so a new dialog's first frame posts the move too. Later
    // frames post only when the box has changed.
    if (!(box == gDialogs.placedInputRect)) {
      gDialogs.placedInputRect = box;
      // The EDIT child follows window resizes, moved after the frame: moving a child window
      // from inside a frame can stall the window.
      if (gDialogEdit) PostMessageW(gDialogEdit, kPlaceDialogEdit, 0, 0);
    }
  }

  const size_t n = spec.buttons.size();
  for (size_t i = 0; i < n && i < gDialogs.buttonRects.size(); ++i) {
    float hover = static_cast<float>(EaseInOutCubic(i < gDialogs.hoverProgress.size() ? gDialogs.hoverProgress[i] : 0));
    // The last button is the primary one, the same that Enter presses.
    DrawOverlayButton(gDialogs.buttonRects[i], spec.buttons[i], i + 1 == n, hover, e, true);
  }
  // Undoes the scaling left by DrawDialogBackdrop; otherwise it would also apply to whatever is
  // drawn next.
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
  // The input's text (dots for a password) and caret, at the EDIT child's own place: unscaled,
  // fading with the card.
  if (spec.hasEdit) DrawControlPicture(gDialogEdit, e, kDialogEditText);
}

// Also the step that finally marks a faded-out dialog as no longer open; until then
// PaintDialogCard keeps drawing it.
bool AdvanceDialogAnimation(double dtMs) { return StepDialogAnimation(gDialogs, dtMs); }
