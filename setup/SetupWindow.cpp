/*
 * Builds, paints and drives the setup window, with everything shared kept in gSetup.
 * OpenSetupWindow creates the window, fonts and controls, and SetSetupState then switches what
 * they show. Texts and enabling come from DescribeSetupState and positions from LayoutSetupWindow,
 * so painting and control placement work from the same layout. Clicks arrive as WM_COMMAND and go
 * through OnCommand, which toggles a box, starts the install, opens the program or closes the
 * window. After a change of scale the fonts must be rebuilt before the controls are laid out,
 * because the layout step hands the new font to the check boxes.
 */
#include "setup/SetupWindow.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <objbase.h>

#include "setup/InstallFlow.h"
#include "setup/SetupGlobals.h"
#include "setup/SetupPaths.h"

SetupGlobals gSetup;

namespace {

const wchar_t kClassName[] = L"NimbrelTessaroSetup";
// Without a sizing border or maximize box the user cannot resize the window. WS_CLIPCHILDREN keeps
// the background fill in PaintSetupWindow from painting over the controls.
const DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

struct ControlSpec {
  int id;
  const wchar_t* text;
};
// The order matters twice: it is the tab order, and entry i is stored in gSetup.controls[i], which
// SetupControl finds again as id - IDC_SETUP_DESKTOP. The ids must therefore be consecutive and in
// this order.
const ControlSpec kControls[5] = {
    {IDC_SETUP_DESKTOP, L"在桌面创建快捷方式"},
    {IDC_SETUP_DEFAULT, L"设为默认 PDF 软件（会弹出系统窗口，请选「Tessaro」）"},
    {IDC_SETUP_OPEN, L"安装完成后打开"},
    {IDC_SETUP_PRIMARY, L"安装"},
    {IDC_SETUP_SECONDARY, L"取消"},
};

int S(float length) { return ScaledLength(length, gSetup.scale); }

bool IsCheckbox(int id) { return id >= IDC_SETUP_DESKTOP && id <= IDC_SETUP_OPEN; }

HFONT MakeFont(float size, int weight) {
  // A negative height asks for the character height rather than the taller cell height.
  return CreateFontW(-S(size), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei UI");
}

// Each handle is set to null once freed, so this can run before the first creation and again at
// each change of scale.
void ReleaseFontsAndIcon() {
  for (HFONT* f : {&gSetup.titleFont, &gSetup.bodyFont, &gSetup.controlFont, &gSetup.buttonFont, &gSetup.smallFont}) {
    if (*f) DeleteObject(*f);
    *f = nullptr;
  }
  if (gSetup.icon) DestroyIcon(gSetup.icon);
  gSetup.icon = nullptr;
}

void CreateSetupFonts() {
  ReleaseFontsAndIcon();
  gSetup.titleFont = MakeFont(24, 700);
  gSetup.bodyFont = MakeFont(14, 400);
  gSetup.controlFont = MakeFont(14, 400);
  gSetup.buttonFont = MakeFont(13, 600);
  gSetup.smallFont = MakeFont(12, 400);
  // Loaded at the scaled size so that it is not stretched when drawn. It is not a shared icon, so
  // gSetup owns it and ReleaseFontsAndIcon destroys it.
  int size = S(72);
  gSetup.icon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void LayoutSetupControls() {
  RECT client;
  GetClientRect(gSetup.window, &client);
  SetupLayout l = LayoutSetupWindow(client.right, client.bottom, gSetup.scale);
  auto place = [](int id, const RECT& r) {
    MoveWindow(SetupControl(id), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  };
  for (int i = 0; i < 3; ++i) {
    place(IDC_SETUP_DESKTOP + i, l.checkbox[i]);
    // Sent again on every layout, because CreateSetupFonts has deleted the font the box was given
    // before.
    SendMessageW(SetupControl(IDC_SETUP_DESKTOP + i), WM_SETFONT, reinterpret_cast<WPARAM>(gSetup.controlFont), TRUE);
  }
  place(IDC_SETUP_PRIMARY, l.primary);
  place(IDC_SETUP_SECONDARY, l.secondary);
}

// Leaves `font` selected in the DC; the caller puts the original font back. DT_NOPREFIX shows an
// ampersand in the text as it is instead of underlining the next letter.
void DrawLabel(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT r, UINT format) {
  SelectObject(dc, font);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
}

void PaintSetupWindow(HDC dc) {
  RECT client;
  GetClientRect(gSetup.window, &client);
  FillRect(dc, &client, gSetup.background);
  SetBkMode(dc, TRANSPARENT);
  SetupLayout l = LayoutSetupWindow(client.right, client.bottom, gSetup.scale);
  SetupStateView v = DescribeSetupState(gSetup.state, gSetup.previouslyInstalled, gSetup.status);
  // Selecting a font here only serves to learn the DC's original one, which is restored at the end
  // after the labels have each selected their own.
  HGDIOBJ oldFont = SelectObject(dc, gSetup.bodyFont);

  if (gSetup.icon)
    DrawIconEx(dc, l.icon.left, l.icon.top, gSetup.icon, l.icon.right - l.icon.left, l.icon.bottom - l.icon.top, 0,
               nullptr, DI_NORMAL);
  DrawLabel(dc, gSetup.titleFont, setup_colour::kText, v.title, l.title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  DrawLabel(dc, gSetup.bodyFont, v.subtitleIsError ? setup_colour::kError : setup_colour::kSubtitle, v.subtitle,
           l.subtitle, DT_WORDBREAK | DT_END_ELLIPSIS);
  if (v.targetLineShown) {
    HBRUSH rule = CreateSolidBrush(setup_colour::kRule);
    FillRect(dc, &l.rule, rule);
    DeleteObject(rule);
    DrawLabel(dc, gSetup.smallFont, setup_colour::kDim, TargetLineText(GetTargetDir()), l.targetLine,
             DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS);
  }
  if (v.statusLineShown)
    DrawLabel(dc, gSetup.bodyFont, setup_colour::kAccent, gSetup.status, l.statusLine,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
}

// A rounded rectangle in the current pen and brush of its own making.
void RoundBox(HDC dc, const RECT& r, int corner, COLORREF outline, int penWidth, const COLORREF* fill) {
  HPEN pen = CreatePen(PS_SOLID, penWidth, outline);
  HBRUSH brush = fill ? CreateSolidBrush(*fill) : nullptr;
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // Without a fill the stock hollow brush leaves the inside untouched. Only the brush created
  // above is deleted; the stock one belongs to the system.
  HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
  // The pen and brush must leave the DC before they are deleted, as a GDI object still selected
  // into a DC must not be deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  if (brush) DeleteObject(brush);
}

void DrawCheckbox(const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  FillRect(dc, &r, gSetup.background);
  // An owner-drawn button keeps no check state of its own, so 0 or 1 is stored in the control's
  // user data; OnCommand flips it and IsBoxChecked reads it.
  bool checked = GetWindowLongPtrW(item->hwndItem, GWLP_USERDATA) != 0;
  bool disabled = (item->itemState & ODS_DISABLED) != 0;
  int b = S(20);
  int left = r.left;
  int centre = (r.top + r.bottom) / 2;
  // Centred vertically in the item: with a 20 pixel box in a row from 0 to 40, centre is 20 and
  // the box runs from 10 to 30.
  RECT box{left, centre - b / 2, left + b, centre + b / 2};
  if (checked) {
    COLORREF fill = disabled ? setup_colour::kPrimaryDisabled : setup_colour::kPrimary;
    RoundBox(dc, box, S(10), fill, 1, &fill);
    HPEN tick = CreatePen(PS_SOLID, S(2), RGB(0xFF, 0xFF, 0xFF));
    HGDIOBJ oldPen = SelectObject(dc, tick);
    // With lengths unscaled, left 0 and centre 20, the tick runs from (5, 20) down to (9, 24) and
    // up to (15, 16).
    POINT points[3] = {{left + S(5), centre}, {left + S(9), centre + S(4)}, {left + S(15), centre - S(4)}};
    Polyline(dc, points, 3);
    SelectObject(dc, oldPen);
    DeleteObject(tick);
  } else {
    RoundBox(dc, box, S(10), setup_colour::kBoxUnchecked, S(1), nullptr);
  }
  wchar_t text[128] = {};
  // A caption longer than 127 characters would be cut to fit the buffer with its terminator.
  GetWindowTextW(item->hwndItem, text, 128);
  RECT label{left + b + S(12), r.top, r.right, r.bottom};
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gSetup.controlFont);
  DrawLabel(dc, gSetup.controlFont, disabled ? setup_colour::kDim : setup_colour::kText, text, label,
           DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
  if (item->itemState & ODS_FOCUS) {
    RECT ring{box.left - S(4), box.top - S(4), box.right + S(4), box.bottom + S(4)};
    RoundBox(dc, ring, S(12), setup_colour::kAccent, 1, nullptr);
  }
}

void DrawPushButton(const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  // The corners outside the rounded shape show this fill, so it has to match the window's
  // background.
  FillRect(dc, &r, gSetup.background);
  bool disabled = (item->itemState & ODS_DISABLED) != 0;
  bool pressed = (item->itemState & ODS_SELECTED) != 0;
  // On the primary button disabled wins over pressed; the secondary button has no disabled fill
  // and shows that state only by its text colour.
  COLORREF colour;
  if (item->CtlID == IDC_SETUP_PRIMARY)
    colour = disabled  ? setup_colour::kPrimaryDisabled
             : pressed ? setup_colour::kPrimaryPressed
                       : setup_colour::kPrimary;
  else
    colour = pressed ? setup_colour::kSecondaryPressed : setup_colour::kSecondary;
  RoundBox(dc, r, S(16), colour, 1, &colour);
  wchar_t text[64] = {};
  GetWindowTextW(item->hwndItem, text, 64);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gSetup.buttonFont);
  DrawLabel(dc, gSetup.buttonFont, disabled ? setup_colour::kDisabledButtonText : setup_colour::kText, text, r,
           DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  SelectObject(dc, oldFont);
}

void OnCommand(HWND window, int id, int code) {
  if (IsCheckbox(id)) {
    // The second of two quick clicks arrives as BN_DOUBLECLICKED; counting it as well makes each
    // click toggle the box.
    if (code == BN_CLICKED || code == BN_DOUBLECLICKED) {
      HWND box = SetupControl(id);
      SetWindowLongPtrW(box, GWLP_USERDATA, 1 - GetWindowLongPtrW(box, GWLP_USERDATA));
      // No erase is needed, since DrawCheckbox fills the whole item first.
      InvalidateRect(box, nullptr, FALSE);
    }
  } else if (id == IDC_SETUP_PRIMARY) {
    // The same button has two jobs: in Done it opens the program and closes the window, in the
    // other states except Installing it starts the install. A click that arrives during Installing
    // is dropped, so a second install cannot start inside the first.
    if (gSetup.state == SetupState::Done) {
      OpenInstalledProgram();
      DestroyWindow(window);
    } else if (gSetup.state != SetupState::Installing) {
      RunInteractiveInstall();
    }
  } else if (id == IDC_SETUP_SECONDARY) {
    // DestroyWindow sends no WM_CLOSE, so the Installing check there does not apply;
    // secondaryEnabled decides whether this button can be pressed.
    DestroyWindow(window);
  }
}

}  // namespace

// Gives null for an id outside the five controls, and also before OpenSetupWindow has created
// them.
HWND SetupControl(int id) {
  return id >= IDC_SETUP_DESKTOP && id <= IDC_SETUP_SECONDARY ? gSetup.controls[id - IDC_SETUP_DESKTOP] : nullptr;
}

bool IsBoxChecked(int id) {
  HWND box = SetupControl(id);
  return box && GetWindowLongPtrW(box, GWLP_USERDATA) != 0;
}

// The view is built from gSetup.status as it is now, so a caller with a new status text has to
// store it before this call.
void SetSetupState(SetupState state) {
  gSetup.state = state;
  SetupStateView v = DescribeSetupState(state, gSetup.previouslyInstalled, gSetup.status);
  for (int id = IDC_SETUP_DESKTOP; id <= IDC_SETUP_OPEN; ++id) {
    ShowWindow(SetupControl(id), v.checkboxesShown ? SW_SHOW : SW_HIDE);
    EnableWindow(SetupControl(id), v.checkboxesEnabled);
  }
  SetWindowTextW(SetupControl(IDC_SETUP_PRIMARY), v.primary.c_str());
  EnableWindow(SetupControl(IDC_SETUP_PRIMARY), v.primaryEnabled);
  SetWindowTextW(SetupControl(IDC_SETUP_SECONDARY), v.secondary.c_str());
  EnableWindow(SetupControl(IDC_SETUP_SECONDARY), v.secondaryEnabled);
  // The parent draws the title, subtitle and status itself, so it is repainted together with its
  // children.
  RedrawWindow(gSetup.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT CALLBACK SetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // Ends the message loop in RunSetupWindow.
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintSetupWindow(dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Swallowing the message keeps the window open while the install runs, for the title bar's
      // close button as well as Alt+F4.
      if (gSetup.state == SetupState::Installing) return 0;
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased, because PaintSetupWindow fills the whole client area; a
      // separate erase would flicker.
      return 1;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (IsCheckbox(static_cast<int>(item->CtlID)))
        DrawCheckbox(item);
      else
        DrawPushButton(item);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id >= IDC_SETUP_DESKTOP && id <= IDC_SETUP_SECONDARY) {
        OnCommand(window, id, HIWORD(wParam));
        return 0;
      }
      break;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, setup_colour::kBackground);
      SetTextColor(dc, setup_colour::kText);
      // The system uses the returned brush but does not take it over, so it stays owned by gSetup.
      return reinterpret_cast<LRESULT>(gSetup.background);
    }
    case WM_DPICHANGED: {
      // The high word holds the new dpi: 144 gives a scale of 1.5. It must be stored first, since
      // the fonts and the layout below are computed from it.
      gSetup.scale = HIWORD(wParam) / 96.0f;
      CreateSetupFonts();
      // The window rectangle the system suggests for the new dpi; the controls are laid out only
      // after the window has taken that size.
      const RECT* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      LayoutSetupControls();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND OpenSetupWindow(HINSTANCE instance, float scale) {
  // Created once and kept, so opening a window again reuses the same brush.
  if (!gSetup.background) gSetup.background = CreateSolidBrush(setup_colour::kBackground);
  std::wstring exe = GetTargetExePath();
  // The program file being in place is what counts as an earlier install; it changes the window's
  // texts and the default ticks below.
  gSetup.previouslyInstalled = !exe.empty() && GetFileAttributesW(exe.c_str()) != INVALID_FILE_ATTRIBUTES;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SetupWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // fails harmlessly when the class is already there

  gSetup.scale = scale;
  SIZE client = SetupClientSize(scale);
  RECT frame{0, 0, client.cx, client.cy};
  // The frame is the system's (at the system dpi the scale comes from).
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, GetDpiForSystem());
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The point (0, 0) lies on the primary monitor. Its work area leaves out the taskbar.
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // Centred in the work area: a 600 pixel wide window in an area from 0 to 1920 starts at 660.
  int x = work.left + (work.right - work.left - width) / 2;
  int y = work.top + (work.bottom - work.top - height) / 2;

  std::wstring title = L"{0} 安装";
  // Replaces the three characters of "{0}", giving "Tessaro 安装".
  title.replace(0, 3, L"Tessaro");
  gSetup.window = CreateWindowExW(0, kClassName, title.c_str(), kWindowStyle, x, y, width, height, nullptr, nullptr,
                                  instance, nullptr);
  if (!gSetup.window) return nullptr;
  CreateSetupFonts();
  BOOL dark = TRUE;
  // The result is ignored: where the system does not know the attribute, the title bar just keeps
  // its normal colour.
  DwmSetWindowAttribute(gSetup.window, 20, &dark, sizeof dark);  // immersive dark title bar

  std::wstring link = GetDesktopLinkPath();
  bool linkExists = !link.empty() && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
  for (int i = 0; i < 5; ++i) {
    const ControlSpec& c = kControls[i];
    // The 10 by 10 size is provisional; LayoutSetupControls sets the real one before the window is
    // shown.
    gSetup.controls[i] =
        CreateWindowExW(0, L"BUTTON", c.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10, 10,
                        gSetup.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
  }
  // A first install starts with all three boxes ticked. Over an earlier install the shortcut box
  // follows whether the link exists and the default-app box starts clear, so a removed shortcut
  // gives 0, 0, 1 and is not brought back unasked.
  bool first = !gSetup.previouslyInstalled;
  SetWindowLongPtrW(SetupControl(IDC_SETUP_DESKTOP), GWLP_USERDATA, linkExists || first ? 1 : 0);
  SetWindowLongPtrW(SetupControl(IDC_SETUP_DEFAULT), GWLP_USERDATA, first ? 1 : 0);
  SetWindowLongPtrW(SetupControl(IDC_SETUP_OPEN), GWLP_USERDATA, 1);

  LayoutSetupControls();
  // Needs the controls to exist already, as it sets their texts and enabling.
  SetSetupState(SetupState::Ready);
  ShowWindow(gSetup.window, SW_SHOWNORMAL);
  SetFocus(SetupControl(IDC_SETUP_PRIMARY));
  return gSetup.window;
}

void RunSetupWindow(HINSTANCE instance) {
  gSetup.targetOverride.clear();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  if (OpenSetupWindow(instance, GetDpiForSystem() / 96.0f)) {
    MSG msg;
    // WM_QUIT makes GetMessageW return 0 and an error returns -1; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Provides keyboard handling such as moving between the controls with Tab. A message it has
      // handled must not be dispatched again.
      if (IsDialogMessageW(gSetup.window, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  CoUninitialize();
}
