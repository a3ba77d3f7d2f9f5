// The toolbar's icons and the welcome screen's document picture: white line art drawn with
// Direct2D around the centre of a button, every length scaled with the window. a is the opacity.
#pragma once

#include <d2d1.h>

#include <vector>

#include "commands/Commands.h"

void DrawRotateIcon(const D2D1_RECT_F& button, float a, bool right);
void DrawDeleteIcon(const D2D1_RECT_F& button, float a);
void DrawMagnifierIcon(const D2D1_RECT_F& button, float a, bool plus);
void DrawPrintIcon(const D2D1_RECT_F& button, float a);
void DrawShareIcon(const D2D1_RECT_F& button, float a);
void DrawMarkupIcon(const D2D1_RECT_F& button, float a);
void DrawPanelIcon(const D2D1_RECT_F& button, float a);
// The markup row's icons (SelectTool .. NoteTool); nothing for any other command.
void DrawCmdIcon(Cmd cmd, const D2D1_RECT_F& button, float a);
// A toolbar button's icon: its command, the button rectangle and the opacity.
struct ToolbarIcon {
  Cmd cmd = Cmd::SelectTool;
  D2D1_RECT_F button = {0, 0, 0, 0};
  float a = 1;
};
// Draws the icons a frame shows that are not cached yet, all in one pass, so that the frame only
// copies them.
void PrepareToolbarIcons(const std::vector<ToolbarIcon>& icons);
// The icon of a toolbar button, as the drawers above draw it, copied from a cached picture.
void DrawToolbarIcon(Cmd cmd, const D2D1_RECT_F& button, float a);
// A 52 x 66 px page with a folded corner and three text lines, centred on the point.
void DrawDropIcon(float cx, float cy, float a);
