/*
 * Takes the frame, pointer and timer messages of a captioned window, asks the rule functions what
 * they mean and applies the answer. Those functions change gCaption and return a CaptionEffect,
 * which CarryOut turns into capture, timer, repaint and window commands. HandleTitleBarMessage is
 * the way in, and a false return leaves the message to its caller. Because the client area covers
 * the system's caption, the buttons are also hit-tested and painted here, from the same
 * rectangles. AdvanceCaptionGlows moves the glow values that PaintCaptionButtons reads.
 */
#include "shell/TitleBar.h"

#include <windowsx.h>
#include <dwmapi.h>
#include <wrl/client.h>

#include "commands/Commands.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/TabStrip.h"
#include "shell/UiClock.h"
#include "view/ViewLayout.h"

CaptionState gCaption;

namespace {

using Microsoft::WRL::ComPtr;

// Window attributes of the desktop window manager, by number (older SDK headers lack some).
constexpr DWORD kDwmImmersiveDarkMode = 20;
constexpr DWORD kDwmImmersiveDarkModeBefore20H1 = 19;
constexpr DWORD kDwmWindowCornerPreference = 33;
constexpr DWORD kDwmCornerRound = 2;

// WS_CAPTION is made of two style bits, one of which is WS_BORDER, so the whole mask is compared:
// a window with a mere border does not count as captioned. A null window gives false.
bool HasCaptionStyle(HWND window) {
  return window && (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

// The margins run left, right, top, bottom, so only the top edge gets one pixel of system frame.
void ExtendFrameOnePixel(HWND window) {
  MARGINS margins{0, 0, 1, 0};
  DwmExtendFrameIntoClientArea(window, &margins);
}

double ClientWidth(HWND window) {
  RECT rc{};
  GetClientRect(window, &rc);
  return rc.right - rc.left;
}

// For messages that carry screen coordinates. The signed macros matter: on a monitor left of or
// above the primary one the coordinates are negative.
POINT ScreenPointToClient(HWND window, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window, &p);
  return p;
}

bool InTopBar(POINT p, double width) { return IsInTitleBar(p.x, p.y, width, GetTopBarHeight()); }

// A dialog that is already closing no longer counts, so the bar can be dragged again before it is
// gone.
bool OverlayTakesInput() { return gMenu.open || (gDialogs.open && !gDialogs.closing); }

// The controls drawn in the top bar, which take clicks instead of dragging the window.
bool IsOnBarControl(POINT p) {
  KeepToolbarCurrent();  // the bar's height already follows a change the last frame did not show
  float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
  // Right and bottom edges are excluded, so controls that touch never share a pixel and an empty
  // rectangle contains nothing.
  auto inside = [&](float l, float t, float r, float b) { return l <= x && x < r && t <= y && y < b; };
  for (const ToolButton& b : gToolButtons)
    if (inside(b.l, b.t, b.r, b.b)) return true;
  for (const BarTitle& b : gBarTitles)
    if (inside(b.l, b.t, b.r, b.b)) return true;
  for (const TabHit& t : gTabHits)
    if (inside(t.tab.left, t.tab.top, t.tab.right, t.tab.bottom)) return true;
  return inside(gPageLabelRect.left, gPageLabelRect.top, gPageLabelRect.right, gPageLabelRect.bottom);
}

// ReleaseCapture sends WM_CAPTURECHANGED before it returns. The rules have cleared the press by
// then, so CaptionCaptureLost finds nothing to cancel.
void CarryOut(HWND window, const CaptionEffect& effect) {
  if (effect.capture) SetCapture(window);
  if (effect.releaseCapture && GetCapture() == window) ReleaseCapture();
  if (effect.run != kCaptionNone) RunCaptionButton(window, effect.run);
  // If SetTimer fails, timerOn stays false and the next move over the bar asks for the timer
  // again.
  if (effect.startTimer) gCaption.timerOn = SetTimer(gMainWnd, TIMER_CAPTION_HOVER, 50, nullptr) != 0;
  if (effect.stopTimer) KillTimer(gMainWnd, TIMER_CAPTION_HOVER);
  if (effect.repaint) gNeedsRepaint = true;
}

bool OnNcCalcSize(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // With wParam zero, lParam points to a single RECT and not to NCCALCSIZE_PARAMS, so the cast
  // below would be wrong.
  if (!wParam || !HasCaptionStyle(window)) return false;
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
  // Kept before the default handling, which overwrites rgrc[0] with the client rectangle and moves
  // its top below the caption.
  int proposedTop = params->rgrc[0].top;
  LRESULT r = DefWindowProcW(window, WM_NCCALCSIZE, wParam, lParam);
  if (r != 0) {
    *result = r;
    return true;
  }
  // The side and bottom borders stay the system's; the client area reaches the top edge.
  params->rgrc[0].top = ClientTopAfterFrameCalc(proposedTop, IsZoomed(window), GetResizeFrameThickness(window));
  *result = 0;
  return true;
}

bool OnNcHitTest(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (!HasCaptionStyle(window) || IsIconic(window)) return false;
  LRESULT r = DefWindowProcW(window, WM_NCHITTEST, wParam, lParam);
  if (r != HTCLIENT) {
    *result = r;  // the side and bottom borders stay the system's
    return true;
  }
  // The system sees the top border and caption as client area, since OnNcCalcSize took them in.
  // The top resize band, the buttons and the draggable bar therefore have to be told apart here.
  POINT p = ScreenPointToClient(window, lParam);
  TitleBarHitInput in;
  in.x = p.x;
  in.y = p.y;
  in.clientWidth = ClientWidth(window);
  in.scale = gScale;
  in.maximised = IsZoomed(window);
  in.resizeFrame = GetResizeFrameThickness(window);
  in.topBarHeight = GetTopBarHeight();
  in.overlayTakesInput = OverlayTakesInput();
  in.onBarControl = IsOnBarControl(p);
  *result = DecideTitleBarHit(in);
  return true;
}

void OnNcMouseMove(HWND window, WPARAM wParam, LPARAM lParam) {
  POINT p = ScreenPointToClient(window, lParam);
  RECT client{};
  GetClientRect(window, &client);
  CarryOut(window, CaptionNcMouseMove(gCaption, static_cast<int>(wParam), InTopBar(p, client.right), GetNowMs()));
  // The empty bar is caption to the system; the view still wants to see the pointer over it.
  if (!GetCapture() && PtInRect(&client, p)) {
    // For WM_NCMOUSEMOVE wParam holds the hit code, not the key flags, so Ctrl and Shift are read
    // from the keyboard state.
    WPARAM keys = 0;
    if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    SendMessageW(window, WM_MOUSEMOVE, keys, MAKELPARAM(p.x, p.y));
  }
}

// Polls the pointer, because a window gets no move message once the pointer is outside it.
// WindowFromPoint also makes a spot covered by another window count as outside.
void OnHoverTimer(HWND window) {
  POINT cursor{};
  GetCursorPos(&cursor);
  POINT p = cursor;
  ScreenToClient(window, &p);
  double width = ClientWidth(window);
  bool over = HasCaptionStyle(window) && WindowFromPoint(cursor) == window;
  CarryOut(window, CaptionHoverTick(gCaption, over, InTopBar(p, width),
                                    HitTestCaptionButtons(p.x, p.y, width, gScale), GetNowMs()));
}

bool IsCaptionHitCode(LRESULT code) {
  return code == HTCAPTION || code == HTMINBUTTON || code == HTMAXBUTTON || code == HTCLOSE;
}

}  // namespace

void InitWindowFrame(HWND window) {
  BOOL dark = TRUE;
  // Attribute 19 is tried only when the system refuses 20. The corner request below has no
  // fallback: where it is unknown the call fails and the corners stay as they are.
  if (FAILED(DwmSetWindowAttribute(window, kDwmImmersiveDarkMode, &dark, sizeof(dark))))
    DwmSetWindowAttribute(window, kDwmImmersiveDarkModeBefore20H1, &dark, sizeof(dark));
  DWORD corners = kDwmCornerRound;
  DwmSetWindowAttribute(window, kDwmWindowCornerPreference, &corners, sizeof(corners));
  ExtendFrameOnePixel(window);
  // Nothing moves or resizes; SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE, without which
  // the old frame would stay until the next size change.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

int GetResizeFrameThickness(HWND window) {
  UINT dpi = GetDpiForWindow(window);
  // GetDpiForWindow gives 0 for an invalid window; 96 is the unscaled DPI.
  if (dpi == 0) dpi = 96;
  return GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi);
}

bool HandleTitleBarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_NCCALCSIZE:
      return OnNcCalcSize(window, wParam, lParam, result);
    case WM_NCHITTEST:
      return OnNcHitTest(window, wParam, lParam, result);
    case WM_NCMOUSEMOVE:
      if (HasCaptionStyle(window)) OnNcMouseMove(window, wParam, lParam);
      return false;
    case WM_NCLBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, so it must count as a press or
    // every other fast click on a button would be lost. Off the buttons the effect is unfinished
    // and the system gets the message.
    case WM_NCLBUTTONDBLCLK: {
      if (!HasCaptionStyle(window)) return false;
      CaptionEffect effect = CaptionNcButtonDown(gCaption, static_cast<int>(wParam));
      CarryOut(window, effect);
      return effect.finished;
    }
    // While the capture is held, the release normally comes as WM_LBUTTONUP instead; both paths
    // end the same press.
    case WM_NCLBUTTONUP: {
      CaptionEffect effect = CaptionNcButtonUp(gCaption, static_cast<int>(wParam));
      CarryOut(window, effect);
      return effect.finished;
    }
    case WM_MOUSEMOVE: {
      if (!HasCaptionStyle(window)) return false;
      // Client coordinates already, unlike those of the non-client messages, so no conversion is
      // made.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      double width = ClientWidth(window);
      CaptionEffect effect = CaptionMouseMove(gCaption, HitTestCaptionButtons(p.x, p.y, width, gScale),
                                              InTopBar(p, width), GetNowMs());
      CarryOut(window, effect);
      return effect.finished;
    }
    // There is no check of the caption style here, so a press begun before the style was removed
    // still ends and gives the capture back.
    case WM_LBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      CaptionEffect effect = CaptionButtonUp(gCaption, HitTestCaptionButtons(p.x, p.y, ClientWidth(window), gScale));
      CarryOut(window, effect);
      return effect.finished;
    }
    case WM_CAPTURECHANGED:
      // lParam is the window that gains the capture; when that is this window, nothing was lost.
      if (reinterpret_cast<HWND>(lParam) != window) CarryOut(window, CaptionCaptureLost(gCaption));
      return false;
    case WM_CONTEXTMENU: {
      // A menu asked for from the keyboard carries -1, -1 instead of a pointer position.
      bool fromKeyboard = GET_X_LPARAM(lParam) == -1 && GET_Y_LPARAM(lParam) == -1;
      if (!HasCaptionStyle(window) || fromKeyboard) return false;
      // Asking through WM_NCHITTEST applies the same rules as a click, so bar controls and open
      // overlays do not bring up the system menu.
      if (!IsCaptionHitCode(SendMessageW(window, WM_NCHITTEST, 0, lParam))) return false;
      *result = DefWindowProcW(window, message, wParam, lParam);  // the system menu
      return true;
    }
    case WM_DWMCOMPOSITIONCHANGED:
      ExtendFrameOnePixel(window);
      return false;
    case WM_TIMER:
      if (wParam != TIMER_CAPTION_HOVER) return false;
      OnHoverTimer(window);
      return true;
  }
  return false;
}

// Hover and glows go first, since the window may move away from under the pointer and leave a
// button lit. Posting lets the current mouse message finish before the window changes or closes.
void RunCaptionButton(HWND window, int32_t button) {
  ForgetCaptionHover(gCaption);
  PostMessageW(window, WM_SYSCOMMAND, CaptionSysCommand(button, IsZoomed(window)), 0);
}

void ResetCaptionState() { ResetCaptionState(gCaption); }

// Without the caption style the bar's glow is steered to 0 even while its hover is set.
bool AdvanceCaptionGlows(double dtMs) { return StepCaptionGlows(gCaption, HasCaptionStyle(gMainWnd), dtMs); }

void PaintCaptionButtons(double clientWidth) {
  if (!gMainWnd || !HasCaptionStyle(gMainWnd) || !gD2DContext || !gBrush) return;
  for (int32_t i = kCaptionMinimise; i <= kCaptionClose; ++i) {
    UiRect r = CaptionButtonRect(i, clientWidth, gScale);
    D2D1_RECT_F rect = D2D1::RectF(r.left, r.top, r.right, r.bottom);
    float t = static_cast<float>(EaseInOutCubic(gCaption.glow[i]));
    // Sliding off the button with the mouse held drops the pressed look, just as releasing there
    // runs nothing.
    bool pressed = gCaption.press == i && gCaption.hover == i;
    // Fills too faint to see are skipped. A press weakens the fill: at full glow the close button
    // goes from alpha 1.0 to 0.8, the others from 0.11 to 0.07.
    if (t > 0.01f) {
      if (i == kCaptionClose)
        gBrush->SetColor(D2D1::ColorF(196 / 255.0f, 43 / 255.0f, 28 / 255.0f, (pressed ? 0.8f : 1.0f) * t));
      else
        gBrush->SetColor(D2D1::ColorF(1, 1, 1, (pressed ? 0.07f : 0.11f) * t));
      gD2DContext->FillRectangle(rect, gBrush);
    }
    // The brush is shared and still holds the fill colour, so white is set for each glyph.
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 1));
    DrawCaptionGlyph(i, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, gBrush);
  }
}

void DrawCaptionGlyph(int32_t button, float cx, float cy, ID2D1Brush* brush) {
  if (!gD2DContext || !brush) return;
  CaptionGlyphMetrics m = ComputeCaptionGlyph(gScale, cx, cy);
  float x = m.x, y = m.y, a = m.half, w = m.stroke, r = m.radius, d = m.offset;
  switch (button) {
    case kCaptionMinimise:
      gD2DContext->DrawLine(D2D1::Point2F(x - a, y), D2D1::Point2F(x + a, y), brush, w);
      break;
    case kCaptionMaximise:
      if (gMainWnd && IsZoomed(gMainWnd)) {
        // Restore: the front square, and the back square's top and right edges behind it.
        gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(x - a, y - a + d, x + a - d, y + a), r, r),
                                          brush, w);
        ComPtr<ID2D1PathGeometry> path;
        ComPtr<ID2D1GeometrySink> sink;
        // If the path cannot be made, the front square drawn above remains as the whole symbol.
        if (!gD2DFactory || FAILED(gD2DFactory->CreatePathGeometry(&path)) || FAILED(path->Open(&sink))) break;
        auto arc = [&](float ex, float ey) {
          sink->AddArc(D2D1::ArcSegment(D2D1::Point2F(ex, ey), D2D1::SizeF(r, r), 0, D2D1_SWEEP_DIRECTION_CLOCKWISE,
                                        D2D1_ARC_SIZE_SMALL));
        };
        // With the centre at 0, a = 5, d = 2 and r = 1.5, the path runs (-3, -3), (-3, -3.5), arc
        // to (-1.5, -5), (3.5, -5), arc to (5, -3.5), (5, 3), (3, 3). Both ends lie on the edge of
        // the front square, which spans (-5, -3) to (3, 5), so the figure stays open.
        sink->BeginFigure(D2D1::Point2F(x - a + d, y - a + d), D2D1_FIGURE_BEGIN_HOLLOW);
        sink->AddLine(D2D1::Point2F(x - a + d, y - a + r));
        arc(x - a + d + r, y - a);
        sink->AddLine(D2D1::Point2F(x + a - r, y - a));
        arc(x + a, y - a + r);
        sink->AddLine(D2D1::Point2F(x + a, y + a - d));
        sink->AddLine(D2D1::Point2F(x + a - d, y + a - d));
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
        if (SUCCEEDED(sink->Close())) gD2DContext->DrawGeometry(path.Get(), brush, w);
      } else {
        gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(x - a, y - a, x + a, y + a), r, r), brush, w);
      }
      break;
    // The cross of the close button, also drawn for any other number.
    default:
      gD2DContext->DrawLine(D2D1::Point2F(x - a, y - a), D2D1::Point2F(x + a, y + a), brush, w);
      gD2DContext->DrawLine(D2D1::Point2F(x - a, y + a), D2D1::Point2F(x + a, y - a), brush, w);
      break;
  }
}
