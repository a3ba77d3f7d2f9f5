#include "commands/MenuBar.h"

#include <d2d1_1.h>

#include <cmath>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/UiText.h"
#include "view/ViewState.h"

int gOpenBarMenu = -1;
double gBarTitleGlow[kBarMenuCount] = {};

namespace {

bool MenuBarTrackHook(uint32_t message, int32_t x, int32_t y);

// Steps 1-3 of opening a bar menu; also how hot tracking switches menus.
void ShowBarMenu(int index) {
  gOpenBarMenu = index;
  const BarTitle& title = gBarTitles[index];
  ShowMenuOverlay(static_cast<int32_t>(title.l), static_cast<int32_t>(28 * gScale), BarMenu(index));
  gMenu.mouseHook = MenuBarTrackHook;  // after showing: opening a menu clears the hooks
  gNeedsRepaint = true;
}

// While a bar menu is open: moving onto another title switches to its menu, a press on the open
// menu's title closes it, a press on another title opens that one. A press held on the bar goes
// with the switch, so it may be released on an item of the menu it reached.
bool MenuBarTrackHook(uint32_t message, int32_t x, int32_t y) {
  int t = HitTestMenuBar(POINT{x, y});
  if (message == WM_MOUSEMOVE) {
    if (t < 0) return false;
    if (t != gOpenBarMenu) {
      const bool held = gMenu.pressHeld;
      ShowBarMenu(t);
      gMenu.pressHeld = held;
    }
    return true;
  }
  if (message == WM_LBUTTONDOWN) {
    if (t < 0) return false;
    if (t == gOpenBarMenu) {
      CloseMenuOverlay();
      gOpenBarMenu = -1;
    } else {
      PressBarTitle(t);
    }
    return true;
  }
  return false;
}

TextMeasure UiMeasure() {
  return [](const std::wstring& text, int format) { return MeasureUiText(text, format); };
}

}  // namespace

std::vector<BarTitle> LayoutMenuBarTitles(float scale, const TextMeasure& measure) {
  std::vector<BarTitle> titles;
  float x = 10 * scale;
  for (int i = 0; i < kBarMenuCount; ++i) {
    float w = measure(kBarTitleTexts[i], i == 0 ? 6 : 4);
    BarTitle title;
    title.text = kBarTitleTexts[i];
    title.l = x;
    title.t = 3 * scale;
    title.r = x + w + 20 * scale;
    title.b = 27 * scale;
    titles.push_back(title);
    x = title.r;
  }
  return titles;
}

void LayoutMenuBar() { gBarTitles = LayoutMenuBarTitles(gScale, UiMeasure()); }

int HitTestMenuBar(POINT pt) {
  // A press before the window's first frame finds the titles where that frame draws them.
  if (static_cast<int>(gBarTitles.size()) != kBarMenuCount) LayoutMenuBar();
  for (size_t i = 0; i < gBarTitles.size(); ++i) {
    const BarTitle& t = gBarTitles[i];
    if (t.l <= pt.x && pt.x < t.r && t.t <= pt.y && pt.y < t.b) return static_cast<int>(i);
  }
  return -1;
}

void OpenBarMenu(int index) {
  if (index < 0 || index >= kBarMenuCount) return;
  if (static_cast<int>(gBarTitles.size()) != kBarMenuCount) LayoutMenuBar();
  ShowBarMenu(index);
}

void PressBarTitle(int index) {
  OpenBarMenu(index);
  if (gMenu.open && gOpenBarMenu == index) gMenu.pressHeld = true;
}

void ShowPopupMenu(POINT pt, std::vector<MenuItem> items) {
  ShowMenuOverlay(static_cast<int32_t>(pt.x), static_cast<int32_t>(pt.y), std::move(items));
}

void PaintMenuBar() {
  if (!gMenu.open || gMenu.closing) gOpenBarMenu = -1;
  const float s = gScale;
  for (size_t i = 0; i < gBarTitles.size() && i < kBarMenuCount; ++i) {
    double target = 0;
    if (static_cast<int>(i) == gOpenBarMenu)
      target = 1;
    else if (static_cast<int>(i) == gHoverBarTitle && gOpenBarMenu < 0)
      target = 0.6;
    double& glow = gBarTitleGlow[i];
    glow += (target - glow) * 0.35;
    if (std::fabs(glow - target) > 0.01) gNeedsRepaint = true;
    const BarTitle& t = gBarTitles[i];
    if (gD2DContext && gBrush && glow > 0.01) {
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, static_cast<float>(glow * 0.12)));
      gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(t.l, t.t, t.r, t.b), 6 * s, 6 * s), gBrush);
    }
    DrawUiText(t.text, i == 0 ? 6 : 4, t.l + 10 * s, t.t, t.r, t.b, 1, 1, 1, 0.92f);
  }
}
