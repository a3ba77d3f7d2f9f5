/*
 * Works out where the toolbar, menus and pages lie in a program window by running the program's
 * own layout code in the test process, then sends clicks and keys to those places.
 * MeasureLikeTheProgram has to run before ToolbarOf, BarMenuOf and the menu choosers, since they
 * use the scale and the text measuring it sets up. The choosers take the title's place from
 * ToolbarOf and the items' places from BarMenuOf; their true means that the label was found and
 * the clicks were sent, not that the command has finished.
 */
#include "support/ProgramMenus.h"

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/ProgramRun.h"
#include "support/ScreenCapture.h"

std::wstring LanguageShot(const std::wstring& folder, const std::wstring& test, const std::wstring& step) {
  // The language shows in how a known word is translated. Test "menu" with step "open" gives
  // "menu-en-open.png" in English, and "menu-en.png" when the step is empty.
  const std::wstring language = Translate(L"好") == L"OK" ? L"en" : L"zh";
  return folder + L"\\" + test + L"-" + language + (step.empty() ? L"" : L"-" + step) + L".png";
}

bool MeasureLikeTheProgram() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Must come before the DPI is read: a process that is not DPI aware is told 96 whatever the
  // screen. At 144 dpi the scale becomes 1.5.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  gScale = GetDpiForSystem() / 96.0f;
  CreateUiFactories();
  return gDWriteFactory != nullptr;
}

// The layout is that of a window with pages open at 100% zoom; inputs not set here keep their
// defaults.
ToolbarLayout ToolbarOf(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.scale = gScale;
  in.hasPages = true;
  in.zoomPercent = 100;
  return LayoutToolbarFor(in, [](const std::wstring& text, int format) { return MeasureUiText(text, format); });
}

MenuState BarMenuOf(HWND window, int index, const MenuContext& context) {
  RECT client{};
  GetClientRect(window, &client);
  const BarTitle title = ToolbarOf(window).titles[index];  // a copy: the layout is a temporary
  MenuState menu;
  MenuMetrics metrics{gScale, static_cast<float>(client.right), static_cast<float>(client.bottom),
                      [](const std::wstring& text) { return MeasureUiText(text, 4); }};
  // The menu hangs from the title's left edge, 28 units down: 42 pixels at a scale of 1.5.
  OpenMenu(menu, static_cast<int32_t>(title.l), static_cast<int32_t>(28 * gScale), BarMenuFor(index, context),
           metrics);
  return menu;
}

bool ChooseBarMenuItem(HWND window, int index, const std::wstring& label, const MenuContext& context,
                       bool realInput) {
  const BarTitle title = ToolbarOf(window).titles[index];
  MenuState menu = BarMenuOf(window, index, context);
  // Posted clicks take client coordinates, while real input needs the point converted to the
  // screen first.
  auto click = [&](POINT p) {
    if (!realInput) return PostClick(window, p);
    ClientToScreen(window, &p);
    ClickScreenAt(p);
  };
  // The label is looked up before anything is clicked, so an unknown label returns false with no
  // menu opened. The first item with the label is taken.
  for (size_t i = 0; i < menu.items.size(); ++i) {
    if (menu.items[i].label != label) continue;
    click(CentreOf(title.l, title.t, title.r, title.b));
    const UiRect& r = menu.itemRects[i];
    click(CentreOf(r.left, r.top, r.right, r.bottom));
    return true;
  }
  return false;
}

PageView PageViewOf(HWND window, const std::vector<float>& aspects, bool markupBar, int index) {
  RECT client{};
  GetClientRect(window, &client);
  PageView view;
  ThumbArea sheet;
  LayoutAreasFor(ViewMode::Thumbnails, static_cast<float>(client.right), static_cast<float>(client.bottom),
                 TopBarHeightFor(1, 1, markupBar, true), 1, view.content, view.strip, sheet);
  ViewGeometry g;
  g.content = view.content;
  view.page = PageRectFor(LayoutPagesFor(aspects, g), index, g);
  return view;
}

// PDF heights count up from the bottom and window pixels down from the top, hence the subtraction.
// On a 612 x 792 page shown 306 x 396 with its corner at (100, 50), the point (72, 696) lands at
// (136, 98). The page sizes must not be zero.
POINT PointOnPage(const D2D1_RECT_F& page, double widthPt, double heightPt, double xPt, double yFromBottomPt) {
  return POINT{static_cast<LONG>(page.left + (page.right - page.left) * xPt / widthPt),
               static_cast<LONG>(page.top + (page.bottom - page.top) * (heightPt - yFromBottomPt) / heightPt)};
}

bool ChooseShownBarMenuItem(HWND window, int index, const std::wstring& label, const MenuContext& context,
                            const std::wstring& folder) {
  const BarTitle title = ToolbarOf(window).titles[index];
  MenuState menu = BarMenuOf(window, index, context);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    if (menu.items[i].label != label) continue;
    const UiRect& r = menu.itemRects[i];
    const RECT item{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
                    static_cast<LONG>(r.bottom)};
    Screen before, now;
    // Taken before the title is clicked, so that a change inside the item's rectangle shows the
    // menu has begun to appear.
    CaptureClient(window, folder, &before);
    PostClick(window, CentreOf(title.l, title.t, title.r, title.b));
    // The menu eases in under its title: its items take their places once the screen is at rest.
    CaptureUntil(window, folder, kStateWaitMs, &now, [&](const Screen& c) { return !SameRegion(before, c, item); });
    CaptureSteady(window, folder, kStateWaitMs, &now);
    PostClick(window, CentreOf(r.left, r.top, r.right, r.bottom));
    return true;
  }
  return false;
}

// The scale comes from the window itself, so this does not depend on gScale. The result is true
// once the pixel at the button's place differs from the picture taken before the keys were
// pressed.
bool ShowMarkupRow(HWND window, const std::wstring& folder) {
  const float s = GetDpiForWindow(window) / 96.0f;
  const int x = static_cast<int>(340 * s), y = static_cast<int>(97 * s);  // the colour button
  Screen before, now;
  CaptureClient(window, folder, &before);
  PressKeysIn(window, {VK_CONTROL, VK_SHIFT, 'A'});
  return CaptureUntil(window, folder, kStateWaitMs, &now,
                      [&](const Screen& c) { return c.Pixel(x, y) != before.Pixel(x, y); });
}

// Returns screen coordinates, unlike the client points above. Text is counted as 8 units a
// character, so no text factory is needed.
POINT MarkupToolButton(HWND window, Cmd cmd) {
  RECT client{};
  GetClientRect(window, &client);
  ToolbarInputs in;
  in.width = client.right;
  in.height = client.bottom;
  in.hasPages = true;
  in.selected = 1;
  in.markupBar = true;
  ToolbarLayout bar = LayoutToolbarFor(in, [](const std::wstring& text, int) { return 8.0f * text.size(); });
  for (const ToolButton& b : bar.buttons) {
    if (b.cmd == cmd) {
      POINT p = CentreOf(b.l, b.t, b.r, b.b);
      ClientToScreen(window, &p);
      return p;
    }
  }
  // Stands for "no button has this command"; the caller has to check for it before clicking.
  return POINT{0, 0};
}
