// A rectangle of the overlay user interface in client pixels, with the half-open hit test
// (left <= x < right, top <= y < bottom) that menus and dialogs use.
#pragma once

struct UiRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

inline bool RectContains(const UiRect& r, float x, float y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

inline bool operator==(const UiRect& a, const UiRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
