// A rectangle in page fractions: 0..1 across and down the unrotated page, origin top-left.
// All page geometry that crosses threads or subsystems travels in this form.
#pragma once

struct FloatRect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
};

inline bool operator==(const FloatRect& a, const FloatRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
