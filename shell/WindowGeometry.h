// Where a new main window goes before any saved placement is applied.
#pragma once

#include <windows.h>

struct WindowBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// 1120 x 760 at 96 dpi times scale, at most the work area less 40 pixels, centred in it.
WindowBox ComputeDefaultGeometry(const RECT& workArea, float scale);
