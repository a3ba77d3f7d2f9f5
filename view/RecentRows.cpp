/*
 * Holds the welcome screen's shared row list and finds the first row that contains a point.
 */
#include "view/RecentRows.h"

std::vector<RecentRow> gRecentRows;
int gHoverRecentRow = -1;

int RecentRowAt(const std::vector<RecentRow>& rows, float x, float y) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const RecentRow& r = rows[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}
