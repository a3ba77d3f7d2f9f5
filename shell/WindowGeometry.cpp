/*
 * Fits and centres a default window: a 1920 x 1040 work area at the origin and scale 1 give 1120 x
 * 760 at (400, 140).
 */
#include "shell/WindowGeometry.h"

#include <algorithm>

WindowBox ComputeDefaultGeometry(const RECT& work, float scale) {
  int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  WindowBox box;
  box.width = std::min(workWidth - 40, static_cast<int>(1120 * scale));
  box.height = std::min(workHeight - 40, static_cast<int>(760 * scale));
  box.x = work.left + (workWidth - box.width) / 2;
  box.y = work.top + (workHeight - box.height) / 2;
  return box;
}
