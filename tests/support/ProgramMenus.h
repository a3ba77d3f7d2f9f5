// The real window's toolbar and bar menus as a whole-program test finds them: laid out with the
// same fonts, language and scale as the program lays them out, so that a test clicks where the
// program draws. Tests that use these link the subsystems ("all").
#pragma once

#include <windows.h>

#include <string>

#include "commands/MenuBar.h"
#include "commands/ToolbarLayout.h"
#include "shell/Menus.h"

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
