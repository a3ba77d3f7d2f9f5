// The state of the text selection and the search, and the decisions behind them as plain
// functions: the character under a point, a page's selected range, the line rectangles of a
// selection, the word around a character, the flat hit list and the hit to move to.
#include <algorithm>
#include <cwctype>

#include "view/TextSelection.h"

// Holds the shared selection and search state and the calculations on it, most of which take their
// input as parameters and touch no globals. A selection is two TextPos ends in either order;
// SelectionRangeOnPage sorts them and yields an inclusive range per page, which GetSelectionRects
// can turn into rectangles. For searches, FlattenSearchHits builds a list ordered by page
// position, and the functions that choose or shift a hit index depend on that order.
TextPos gTextSelAnchor;
TextPos gTextSelFocus;
bool gSelectingText = false;
std::wstring gSearchText;
int32_t gUiSearchGen = 0;
bool gSearchDone = true;
std::map<int32_t, std::vector<std::vector<FloatRect>>> gSearchHits;
int32_t gSearchHitIndex = -1;
bool gSearchJumped = false;
double gSearchStartMs = -1, gSearchFirstHitMs = -1, gSearchDoneMs = -1;
HWND gSearchEdit = nullptr;

namespace {

bool Before(TextPos a, TextPos b) { return a.page < b.page || (a.page == b.page && a.ch < b.ch); }

// A negative x0 marks a character without a box, which therefore ends a word. The ideograph range
// is tested explicitly because iswalnum depends on the C locale.
bool IsWordChar(const TextChar& c) {
  return c.box.x0 >= 0 && (std::iswalnum(static_cast<wint_t>(c.ch)) || (c.ch >= 0x4E00 && c.ch <= 0x9FFF));
}

}  // namespace

void ClearTextSelection() {
  gTextSelAnchor = TextPos{};
  gTextSelFocus = TextPos{};
  gSelectingText = false;
}

int FindNearestChar(const std::vector<TextChar>& chars, float x, float y, bool nearest) {
  int best = -1;
  float bestScore = 1e9f;
  for (size_t i = 0; i < chars.size(); ++i) {
    const FloatRect& b = chars[i].box;
    // Written as a negation so that a NaN coordinate is skipped too.
    if (!(b.x0 >= 0)) continue;
    if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) return static_cast<int>(i);
    if (!nearest) continue;
    float dx = x < b.x0 ? b.x0 - x : (x > b.x1 ? x - b.x1 : 0);
    float dy = y < b.y0 ? b.y0 - y : (y > b.y1 ? y - b.y1 : 0);
    // A character 0.1 to the side scores 0.1, while one only 0.02 above or below scores 0.12, so
    // the point prefers its own line.
    float score = dx + 6 * dy;
    if (score < bestScore) {
      bestScore = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

bool HasTextSelection() {
  return gTextSelAnchor.page >= 0 && gTextSelFocus.page >= 0 &&
         (gTextSelAnchor.page != gTextSelFocus.page || gTextSelAnchor.ch != gTextSelFocus.ch);
}

bool SelectionRangeOnPage(TextPos anchor, TextPos focus, int p, int count, int& first, int& last) {
  if (anchor.page < 0 || focus.page < 0) return false;
  if (anchor.page == focus.page && anchor.ch == focus.ch) return false;
  TextPos a = anchor, b = focus;
  if (Before(b, a)) std::swap(a, b);
  if (p < a.page || p > b.page || count <= 0) return false;
  first = p == a.page ? std::max(a.ch, 0) : 0;
  // The later end is exclusive: ends 2 and 5 on one page give 2..4. If that end is at or past
  // count, or the selection runs on to a later page, the range stops at the last character.
  last = (p == b.page && b.ch < count) ? b.ch - 1 : count - 1;
  // False when the later end sits at character 0 of this page, since last is then -1, or when the
  // earlier end lies past the page's last character.
  return last >= first;
}

std::vector<FloatRect> GetSelectionRects(const std::vector<TextChar>& chars, int first, int last) {
  std::vector<FloatRect> rects;
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(chars.size()) - 1);
  for (int i = first; i <= last; ++i) {
    const FloatRect& b = chars[static_cast<size_t>(i)].box;
    if (!(b.x0 >= 0)) continue;
    if (!rects.empty()) {
      FloatRect& r = rects.back();
      float h = std::min(b.y1 - b.y0, r.y1 - r.y0);
      float overlap = std::min(b.y1, r.y1) - std::max(b.y0, r.y0);
      // Joins only the latest rectangle, when the two overlap by more than half the smaller height
      // h, the gap is under 1.5 h and the character does not start h or more left of the
      // rectangle. With h = 0.02, a gap of 0.02 joins and one of 0.04 starts a new rectangle.
      if (overlap > h / 2 && b.x0 - r.x1 < 1.5f * h && b.x0 > r.x0 - h) {
        r = FloatRect{std::min(r.x0, b.x0), std::min(r.y0, b.y0), std::max(r.x1, b.x1), std::max(r.y1, b.y1)};
        continue;
      }
    }
    rects.push_back(b);
  }
  return rects;
}

void WordAround(const std::vector<TextChar>& chars, int c, int& first, int& last) {
  first = last = c;
  while (first > 0 && IsWordChar(chars[static_cast<size_t>(first - 1)])) --first;
  while (last + 1 < static_cast<int>(chars.size()) && IsWordChar(chars[static_cast<size_t>(last + 1)])) ++last;
}

std::vector<std::pair<int, int>> FlattenSearchHits(const std::vector<int32_t>& pageIds,
                                                   const std::map<int32_t, std::vector<std::vector<FloatRect>>>& hits) {
  std::vector<std::pair<int, int>> flat;
  for (size_t p = 0; p < pageIds.size(); ++p) {
    auto it = hits.find(pageIds[p]);
    if (it == hits.end()) continue;
    for (size_t h = 0; h < it->second.size(); ++h) flat.emplace_back(static_cast<int>(p), static_cast<int>(h));
  }
  return flat;
}

int NextSearchHit(const std::vector<std::pair<int, int>>& flat, int index, int currentPage, int direction) {
  int n = static_cast<int>(flat.size());
  if (n == 0) return -1;
  // The second modulo keeps the result non-negative, as % takes the sign of its left operand:
  // index 0 going back among 5 hits gives -1, then 4.
  if (index >= 0 && index < n) return ((index + direction) % n + n) % n;
  if (direction > 0) {
    for (int i = 0; i < n; ++i)
      if (flat[static_cast<size_t>(i)].first >= currentPage) return i;
    return 0;
  }
  for (int i = n - 1; i >= 0; --i)
    if (flat[static_cast<size_t>(i)].first <= currentPage) return i;
  return n - 1;
}

int FirstSearchJumpHit(const std::vector<std::pair<int, int>>& flat, int currentPage, bool searchDone) {
  for (size_t i = 0; i < flat.size(); ++i)
    if (flat[i].first >= currentPage) return static_cast<int>(i);
  // With hits only on pages 0 and 1 and current page 3, this stays -1 until the search is done,
  // then gives 0.
  return searchDone && !flat.empty() ? 0 : -1;
}

int HitIndexAfterNewHits(const std::vector<std::pair<int, int>>& flat, int index, int page, int count) {
  if (index < 0 || static_cast<size_t>(index) >= flat.size()) return index;
  // Here index must still refer to the current hit in flat, so flat is the list without the new
  // hits. If hit 2 is on page 4, three hits on page 1 move it to 5, while hits on page 4 or later
  // leave it at 2.
  return page < flat[static_cast<size_t>(index)].first ? index + count : index;
}

std::vector<int> SearchPageOrder(int count, int currentPage) {
  std::vector<int> order;
  if (count <= 0) return order;
  // The early return above keeps the clamp's upper bound from falling below 0. For 5 pages and
  // current page 3 the order is 3, 4, 0, 1, 2.
  const int start = std::clamp(currentPage, 0, count - 1);
  order.reserve(static_cast<size_t>(count));
  for (int i = start; i < count; ++i) order.push_back(i);
  for (int i = 0; i < start; ++i) order.push_back(i);
  return order;
}
