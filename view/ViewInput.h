// The view's input: the key map carried out, the wheel rule and the hover of toolbar buttons.
#pragma once

#include <windows.h>

#include "view/KeyMap.h"

// Carries out a decision of the key map (and requests a repaint when it says so).
void CarryOutKey(const KeyDecision& decision);

// Stores the hovered toolbar button; a change restarts the tooltip.
void SetHoverButton(int index);

// A left press on the top band: a menu-bar title opens its menu, a toolbar button runs its
// command (a disabled one swallows the press), the page label starts page-number typing. Every
// press ends page-number typing and the form's keyboard focus. True when the press was taken.
bool HandleBarPress(POINT pt);

enum class WheelAction { ScaleSheet, Zoom, ScrollOutline, ScrollPageList, ScrollViewX, ScrollViewY, RepaintOnly };

struct WheelContext {
  int delta = 0;  // signed wheel delta; 120 per notch, fractions allowed
  bool ctrl = false, shift = false;
  bool sheet = false;         // the contact sheet is shown
  bool overOutline = false;   // the pointer is over the outline panel
  bool overPageList = false;  // over the thumbnail strip or the sheet
  bool inPageView = false;    // in the reading view
  float scale = 1;
};

struct WheelDecision {
  WheelAction action = WheelAction::RepaintOnly;
  double factor = 1;  // zoom or sheet scale
  double amount = 0;  // pixels added to a scroll target
};

WheelDecision DecideWheel(const WheelContext& wheel);
