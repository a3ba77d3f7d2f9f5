/*
 * Copies a child control's look into the Direct2D frame and decides when that copy is out of date.
 * Messages for an EDIT pass through CallEditControl, which asks EditMessageChangesPicture whether
 * they matter, sets gNeedsRepaint if so, and holds the control's own drawing off meanwhile.
 * DrawControlPicture then renders the control through GDI into a memory bitmap and draws that,
 * plus the caret, at the control's place. The remaining functions choose the style, text limit and
 * paste behaviour of one-line inputs.
 */
#include "shell/ControlPicture.h"

#include <commctrl.h>
#include <d2d1_1.h>
#include <d2d1_1helper.h>

#include <algorithm>
#include <string>

#include "shell/AppState.h"
#include "shell/Graphics.h"

void DrawControlPicture(HWND control, float opacity, COLORREF caret) {
  if (!control || !gMainWnd || !gD2DContext || !gBrush || !IsWindowVisible(control)) return;
  RECT rc{};
  GetClientRect(control, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  POINT at{0, 0};
  // From the control's client origin to the main window's client coordinates, in which the frame
  // is drawn.
  MapWindowPoints(control, gMainWnd, &at, 1);

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // From here on every GDI object made so far has to be released on the way out.
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    DeleteDC(dc);
    return;
  }
  HGDIOBJ old = SelectObject(dc, dib);
  SendMessageW(control, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  // GDI may batch its drawing, so it must be finished before the bitmap's bytes are read directly.
  GdiFlush();
  auto* px = static_cast<BYTE*>(bits);
  for (size_t i = 3; i < static_cast<size_t>(w) * h * 4; i += 4) px[i] = 255;  // GDI leaves alpha at 0
  ID2D1Bitmap* bitmap = nullptr;
  D2D1_BITMAP_PROPERTIES props =
      D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  // The rows are w * 4 bytes apart, as 32-bit rows need no padding. CreateBitmap copies the
  // pixels, so the DIB can be deleted below.
  if (SUCCEEDED(gD2DContext->CreateBitmap(D2D1::SizeU(w, h), bits, w * 4, props, &bitmap)) && bitmap) {
    D2D1_RECT_F place = D2D1::RectF(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.x + w),
                                    static_cast<float>(at.y + h));
    gD2DContext->DrawBitmap(bitmap, place, opacity, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    bitmap->Release();
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);

  // The caret is the system's, drawn on the screen rather than by the control's painting.
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (GetFocus() == control && GetGUIThreadInfo(GetCurrentThreadId(), &info) && info.hwndCaret == control) {
    RECT c = info.rcCaret;
    // A caret of zero width is still drawn one pixel wide, and its height is cut to the client
    // area below.
    float cw = static_cast<float>(std::max<LONG>(c.right - c.left, 1));
    float top = static_cast<float>(at.y + std::max<LONG>(c.top, 0));
    float bottom = static_cast<float>(at.y + std::min<LONG>(c.bottom, h));
    float left = static_cast<float>(at.x + c.left);
    if (bottom > top && c.left >= 0 && c.left < w) {
      gBrush->SetColor(D2D1::ColorF(GetRValue(caret) / 255.0f, GetGValue(caret) / 255.0f, GetBValue(caret) / 255.0f,
                                    opacity));
      gD2DContext->FillRectangle(D2D1::RectF(left, top, left + cw, bottom), gBrush);
    }
  }
}

bool EditMessageChangesPicture(UINT message, WPARAM wParam) {
  // Key releases and mouse moves lie inside the key and mouse ranges tested further down, so they
  // must be decided first.
  switch (message) {
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return false;
    case WM_MOUSEMOVE:
      return (wParam & MK_LBUTTON) != 0;  // only a selection being dragged
  }
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return true;
  switch (message) {
    case WM_SETTEXT:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SETFONT:
    case WM_SIZE:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_UNDO:
    case EM_SETPASSWORDCHAR:
    case EM_SETCUEBANNER:
    case EM_SETMARGINS:
    case EM_SETRECT:
    case EM_SETRECTNP:
    case EM_SCROLL:
    case EM_LINESCROLL:
    case EM_SCROLLCARET:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_TIMER:  // scrolling while a selection is dragged
      return true;
  }
  return false;
}

LRESULT CallEditControl(WNDPROC own, HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!EditMessageChangesPicture(message, wParam)) return CallWindowProcW(own, edit, message, wParam, lParam);
  gNeedsRepaint = true;  // the frame shows the control's picture
  // Held already while a message the control sends itself (Ctrl+V's paste) is taken.
  if (!(GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE)) return CallWindowProcW(own, edit, message, wParam, lParam);
  // WM_SETREDRAW with FALSE clears WS_VISIBLE, which is how the test above recognises a nested
  // message. Only the outermost call turns drawing on again.
  DefWindowProcW(edit, WM_SETREDRAW, FALSE, 0);
  const LRESULT result = CallWindowProcW(own, edit, message, wParam, lParam);
  // The control may have been destroyed while it handled the message.
  if (IsWindow(edit)) {
    DefWindowProcW(edit, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(edit, nullptr, TRUE);
  }
  return result;
}

DWORD OneLineEditStyle(bool masked) {
  return masked ? (ES_AUTOHSCROLL | ES_PASSWORD) : (ES_MULTILINE | ES_AUTOVSCROLL);
}

// The limit falls as the font grows: 28 pixels give 96000 / 140 = 685 characters, while 14 pixels
// give 1371, cut to 1024. A size of 0 or less counts as 1.
void LimitEditText(HWND edit, int fontPixels) {
  const bool breaksLines = (GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE) != 0;
  // A character is at most about an em and a quarter wide: 24000 pixels of them leave room.
  const int oneLine = std::clamp(24000 * 4 / (5 * std::max(fontPixels, 1)), 16, kOneLineEditLimit);
  SendMessageW(edit, EM_SETLIMITTEXT, breaksLines ? kEditTextLimit : oneLine, 0);
}

void PasteOneLine(WNDPROC own, HWND edit) {
  std::wstring text;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(edit)) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
        // The block's size bounds the scan, so text without a terminator is not read past its end.
        const size_t most = GlobalSize(data) / sizeof(wchar_t);
        size_t n = 0;
        while (n < most && chars[n] && chars[n] != L'\r' && chars[n] != L'\n') ++n;
        // Copied while the block is locked, since the pointer is not valid after the unlock.
        // "ab\r\ncd" gives "ab".
        text.assign(chars, n);
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  // TRUE lets the user undo the paste.
  CallEditControl(own, edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}
