// The real window's toolbar, bar menus and pages as a whole-program test finds them: laid out with
// the same fonts, language and scale as the program lays them out, so that a test clicks where
// the program draws. Tests that use these link the subsystems ("all").
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/Menus.h"
#include "view/PageLayout.h"

// The path of a screenshot named for the test, the language the program shows ("en" or "zh")
// and the step: folder\<test>-<language>-<step>.png.
std::wstring LanguageShot(const std::wstring& folder, const std::wstring& test, const std::wstring& step);

// Makes this test measure text like the program: COM, per-monitor DPI awareness, gScale from the
// system's DPI and the drawing factories. False when the text factory could not be made.
bool MeasureLikeTheProgram();

// The toolbar and the bar titles for the window's client size, with pages shown at 100 %.
ToolbarLayout ToolbarOf(HWND window);

// The bar menu `index` as it opens under its title in the window, with `context` as its menu
// context (page count, selection).
MenuState BarMenuOf(HWND window, int index, const MenuContext& context = MenuContext{});

// Clicks the title of bar menu `index` and then its item labelled `label`, both as posted clicks
// (taken in order, the second by the menu the first opened), or with `realInput` as the system's
// input (taken in order after real input sent before); false when the menu has no such item.
bool ChooseBarMenuItem(HWND window, int index, const std::wstring& label,
                       const MenuContext& context = MenuContext{}, bool realInput = false);

// The same with posted clicks, the item's click posted once the menu shows on the screen at rest
// (the item's place changed from before the title's click, and the menu's easing ended); screens
// go to `folder`.
bool ChooseShownBarMenuItem(HWND window, int index, const std::wstring& label, const MenuContext& context,
                            const std::wstring& folder);

// The reading view of the window's client size as the program lays it out with one tab, the
// thumbnail strip, zoom 100 % and nothing scrolled: the view, the strip and page `index` of pages
// with these aspects (width / height); with `markupBar`, below the markup row.
struct PageView {
  D2D1_RECT_F content{};
  ThumbArea strip;
  D2D1_RECT_F page{};
};
PageView PageViewOf(HWND window, const std::vector<float>& aspects, bool markupBar = false, int index = 0);

// A point of a page `widthPt` x `heightPt` points drawn in `page`, given in points from its left
// and its bottom, as a client point.
POINT PointOnPage(const D2D1_RECT_F& page, double widthPt, double heightPt, double xPt, double yFromBottomPt);

// Ctrl+Shift+A pressed in the window (real input, taken after any posted clicks), waiting until
// the markup row shows on the screen (its colour button is drawn); false when it did not.
// Screens go to `folder`.
bool ShowMarkupRow(HWND window, const std::wstring& folder);

// The markup row's tool button of the command as a screen point, laid out for the window's client
// size with a page selected; (0, 0) when the row has no such button.
POINT MarkupToolButton(HWND window, Cmd cmd);
