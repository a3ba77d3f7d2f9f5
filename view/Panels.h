// The side panels and overlays of the view as the input dispatch reaches them: the thumbnail
// panel and contact sheet, the outline panel, the tool popups, the signature pad and the mouse
// on the bars, the page list and the reading view.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include "view/PageLayout.h"

// The page list: in Sheet mode below the top bar, in Thumbnails mode inside the strip.
bool IsInThumbnailPanel(POINT pt);

// The outline panel.
bool IsInOutlinePanel(POINT pt);
int OutlineRowAtPoint(POINT pt);  // row index under the point, -1 none
void ScrollOutlineBy(double pixels);

// The open tool popup (colours or signatures); false without one.
bool PopHandle(UINT message, POINT at);
// Opens the signature (kind 1) or colour (kind 2) popup under the button.
void OpenToolPopup(int kind, const D2D1_RECT_F& button);
// The signature pad; false whenever it is not shown.
bool SignaturePadHandle(UINT message, WPARAM wParam, LPARAM lParam);

// Presses, drags and releases on the bars and the page list, and in the reading view.
bool HandleBarsAndListMouse(UINT message, WPARAM wParam, LPARAM lParam, const ThumbLayout& layout);
bool HandleReadingMouse(UINT message, WPARAM wParam, LPARAM lParam);
// A running mark gesture (move, resize, box, stroke) takes the pointer move.
bool HandleMarkGestureMove(POINT pt);
