// Reading order: lines from characters, joined pieces, recursive column and row splits, segments.
#include "engine/ReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

namespace {

// Above these counts the costly steps give way to plain sorts.
constexpr size_t kCharSortAbove = 60000;  // characters are sorted into rows first
constexpr size_t kJoinUpTo = 1500;        // line pieces are joined
constexpr size_t kSplitUpTo = 3000;       // lines are split into columns and rows

float Height(const FloatRect& r) { return r.y1 - r.y0; }

float OverlapRatio(const FloatRect& a, const FloatRect& b) {
  float overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return overlap / std::max(std::min(Height(a), Height(b)), 0.000001f);
}

FloatRect Union(const FloatRect& a, const FloatRect& b) {
  return FloatRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool IsCjk(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Letters of the scripts written right to left (Hebrew, Arabic, Syriac, Thaana, N'Ko and their
// presentation forms).
bool IsRightToLeftLetter(wchar_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool Finite(const FloatRect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The floor(n / 2)-th smallest of the values (0 for none).
float MedianLow(std::vector<float> values) {
  if (values.empty()) return 0;
  auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

// Where a kept character stood among the kept characters in the page's order, and whether a
// blank came between it and the one kept before it (a space the page drew or its text layer made
// up; not a line break).
struct KeptPlace {
  int32_t sequence = 0;
  bool afterSpace = false;
};

// Gaps across a line, in heights of the character after the gap (the type size or a little more
// as PDFium boxes characters).
constexpr float kWordGap = 0.12f;     // a word gap, when nothing else tells
constexpr float kCjkWordGap = 1.0f;   // a word gap between two CJK characters
constexpr float kCellGap = 0.8f;      // cells drawn as one line, in heights of the taller side

// A line break of the text layer: between neighbours on one line it tells nothing of a word gap
// (a raised footnote mark, a piece of the line drawn later).
bool IsLineBreak(wchar_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether c, following p on a line, starts a new word. Text drawn without space characters (TeX
// sets words apart by kerning or by moves alone) can leave words less than a fifth of the type
// size apart, and a script font's letters reach into the gap; PDFium's text layer marks the
// breaks it reads there with spaces of its own, so two neighbours in the page's order with a
// blank between them are two words. CJK characters go without blanks unless a character's width
// apart.
bool IsWordGap(const TextChar& p, const TextChar& c, const KeptPlace& pPlace, const KeptPlace& cPlace) {
  const float gap = c.box.x0 - p.box.x1;
  if (IsCjk(c.ch) && IsCjk(p.ch)) return gap > kCjkWordGap * Height(c.box);
  if (cPlace.afterSpace && cPlace.sequence == pPlace.sequence + 1) return true;
  return gap > kWordGap * Height(c.box);
}

// Whether c, following p on a line, starts a new cell of a table whose columns were drawn as one
// line: they stand further apart than a word gap in running text leaves (two CJK characters, as
// far as a blank would part them).
bool IsCellGap(const TextChar& p, const TextChar& c) {
  const float gap = c.box.x0 - p.box.x1, taller = std::max(Height(c.box), Height(p.box));
  return gap > (IsCjk(c.ch) && IsCjk(p.ch) ? kCjkWordGap : kCellGap) * taller;
}

// One segment being built from a line's characters.
struct SegmentBuilder {
  std::wstring text;
  FloatRect box{};
  std::vector<float> heights;

  void Add(const TextChar& c) {
    box = heights.empty() ? c.box : Union(box, c.box);
    text += c.ch;
    heights.push_back(Height(c.box));
  }

  // Appends the segment (unless it holds only blanks) and starts the next one.
  void FlushInto(std::vector<TextSeg>& segments) {
    while (!text.empty() && text.back() == L' ') text.pop_back();
    if (!text.empty()) {
      TextSeg seg;
      seg.text = std::move(text);
      seg.box = box;
      seg.charHeight = MedianLow(std::move(heights));
      if (!segments.empty()) {
        const FloatRect& before = segments.back().box;
        seg.continuesRow = OverlapRatio(seg.box, before) > 0.5f && seg.box.x0 > before.x1;
      }
      segments.push_back(std::move(seg));
    }
    text.clear();
    heights.clear();
  }
};

// Lines by the vertical band they cover, so the join step only looks at lines that can sit level
// with a given one. A line is filed under every band its box touches; a line spanning very many
// bands is kept in a short list that every query visits.
struct LineBands {
  float top = 0;
  float band = 1;
  std::vector<std::vector<int32_t>> bands;
  std::vector<int32_t> tall;
  std::vector<char> isTall;
  std::vector<uint32_t> seen;  // visit stamps, one per line
  uint32_t stamp = 0;

  static constexpr int kMaxBands = 4096;
  static constexpr int kTallSpan = 64;

  LineBands(const std::vector<TextLine>& lines, float h) {
    float lo = lines.front().box.y0, hi = lines.front().box.y1;
    for (const TextLine& l : lines) {
      lo = std::min(lo, l.box.y0);
      hi = std::max(hi, l.box.y1);
    }
    top = lo;
    band = std::max(h, (hi - lo) / kMaxBands);
    if (!(band > 0)) band = 1;
    bands.resize(static_cast<size_t>(BandOf(hi)) + 1);
    isTall.assign(lines.size(), 0);
    seen.assign(lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) File(static_cast<int32_t>(i), lines[i].box);
  }

  int BandOf(float y) const {
    float b = std::floor((y - top) / band);
    if (!(b > 0)) return 0;
    return static_cast<int>(std::min(b, static_cast<float>(kMaxBands + 1)));
  }

  void File(int32_t i, const FloatRect& box) {
    if (isTall[i]) return;
    int b0 = BandOf(box.y0), b1 = std::min(BandOf(box.y1), static_cast<int>(bands.size()) - 1);
    if (b1 - b0 > kTallSpan) {
      isTall[i] = 1;
      tall.push_back(i);
      return;
    }
    for (int b = b0; b <= b1; ++b) {
      std::vector<int32_t>& list = bands[static_cast<size_t>(b)];
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }

  // Calls visit once for every line filed near the box's vertical extent.
  void Near(const FloatRect& box, const std::function<void(int32_t)>& visit) {
    if (++stamp == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      stamp = 1;
    }
    auto once = [&](int32_t i) {
      if (seen[i] == stamp) return;
      seen[i] = stamp;
      visit(i);
    };
    int b0 = BandOf(box.y0), b1 = std::min(BandOf(box.y1), static_cast<int>(bands.size()) - 1);
    for (int b = b0; b <= b1; ++b)
      for (int32_t i : bands[static_cast<size_t>(b)]) once(i);
    for (int32_t i : tall) once(i);
  }
};

// The widest empty gap between the boxes along one axis: (before, from, gap).
struct GapSplit {
  std::vector<int32_t> before, after;
  float gap = 0;
};

GapSplit SplitByLargestGap(const std::vector<int32_t>& set, const std::vector<FloatRect>& boxes, bool alongX) {
  auto nearEdge = [&](int32_t i) { return alongX ? boxes[i].x0 : boxes[i].y0; };
  auto farEdge = [&](int32_t i) { return alongX ? boxes[i].x1 : boxes[i].y1; };
  std::vector<int32_t> sorted = set;
  std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) { return nearEdge(a) < nearEdge(b); });
  GapSplit out;
  size_t at = 0;
  float edge = farEdge(sorted[0]);
  for (size_t i = 1; i < sorted.size(); ++i) {
    float d = nearEdge(sorted[i]) - edge;
    if (d > out.gap) {
      out.gap = d;
      at = i;
    }
    edge = std::max(edge, farEdge(sorted[i]));
  }
  out.before.assign(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at));
  out.after.assign(sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
  return out;
}

// A gap between a narrow left part and lines level with it on the right is a form's or a table's
// gap, not a column gap: most left lines (at least 60 %) have a level line on the right and the
// left lines are narrower than a quarter of the page on average. `pageWidth` is the page's width
// in the units of the boxes.
bool LooksLikeTable(const std::vector<int32_t>& left, const std::vector<int32_t>& right,
                    const std::vector<FloatRect>& boxes, float pageWidth) {
  std::vector<int32_t> byTop = right;
  std::stable_sort(byTop.begin(), byTop.end(), [&](int32_t a, int32_t b) { return boxes[a].y0 < boxes[b].y0; });
  float tallest = 0;
  for (int32_t r : right) tallest = std::max(tallest, Height(boxes[r]));
  size_t level = 0;
  double width = 0;
  for (int32_t l : left) {
    const FloatRect& a = boxes[l];
    width += a.x1 - a.x0;
    // A right line overlapping a has its top above a's bottom and below a's top less its height.
    auto from = std::lower_bound(byTop.begin(), byTop.end(), a.y0 - tallest,
                                 [&](int32_t r, float y) { return boxes[r].y0 < y; });
    for (auto it = from; it != byTop.end() && boxes[*it].y0 < a.y1; ++it) {
      if (OverlapRatio(a, boxes[*it]) > 0.5f) {
        ++level;
        break;
      }
    }
  }
  double meanWidth = width / static_cast<double>(left.size());
  return static_cast<double>(level) >= 0.6 * static_cast<double>(left.size()) && meanWidth < 0.25 * pageWidth;
}

// The recursive split, run with an explicit stack so that deep splits cannot exhaust the thread's
// stack: columns at a wide vertical gap, else rows at a horizontal gap, else rows by position.
std::vector<int32_t> SplitIntoOrder(const std::vector<FloatRect>& boxes, float h, float pageWidth) {
  std::vector<int32_t> order;
  order.reserve(boxes.size());
  std::vector<std::vector<int32_t>> stack(1);
  for (size_t i = 0; i < boxes.size(); ++i) stack[0].push_back(static_cast<int32_t>(i));
  while (!stack.empty()) {
    std::vector<int32_t> set = std::move(stack.back());
    stack.pop_back();
    if (set.size() < 2) {
      order.insert(order.end(), set.begin(), set.end());
      continue;
    }
    GapSplit x = SplitByLargestGap(set, boxes, true);
    GapSplit y = SplitByLargestGap(set, boxes, false);
    if (x.gap > 0.8f * h && x.gap > y.gap && !LooksLikeTable(x.before, x.after, boxes, pageWidth)) {
      stack.push_back(std::move(x.after));
      stack.push_back(std::move(x.before));
      continue;
    }
    if (y.gap > 0 && !y.before.empty()) {
      stack.push_back(std::move(y.after));
      stack.push_back(std::move(y.before));
      continue;
    }
    SortInRows(set, boxes, 0.5f * h, false);
    order.insert(order.end(), set.begin(), set.end());
  }
  return order;
}

}  // namespace

bool IsReadingOrderSpace(wchar_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x0085: case 0x00A0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

void SortInRows(std::vector<int32_t>& ids, const std::vector<FloatRect>& boxes, float fixedTolerance,
                bool halfOwnHeight) {
  std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) { return boxes[a].y0 < boxes[b].y0; });
  size_t start = 0;
  while (start < ids.size()) {
    float rowTop = boxes[ids[start]].y0;
    size_t end = start + 1;
    while (end < ids.size()) {
      const FloatRect& r = boxes[ids[end]];
      float tolerance = halfOwnHeight ? 0.5f * Height(r) : fixedTolerance;
      if (r.y0 - rowTop > tolerance) break;
      ++end;
    }
    std::stable_sort(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](int32_t a, int32_t b) { return boxes[a].x0 < boxes[b].x0; });
    start = end;
  }
}

std::vector<TextLine> BuildTextLines(const std::vector<TextChar>& kept, float h) {
  std::vector<TextLine> lines;
  for (size_t i = 0; i < kept.size(); ++i) {
    const FloatRect& c = kept[i].box;
    if (!lines.empty()) {
      TextLine& line = lines.back();
      const FloatRect& p = kept[static_cast<size_t>(line.chars.back())].box;
      float lower = std::min(Height(c), Height(p));
      if (OverlapRatio(c, p) > 0.5f && c.x0 >= p.x0 - 0.3f * lower && c.x0 - p.x1 < 1.6f * h) {
        line.chars.push_back(static_cast<int32_t>(i));
        line.box = Union(line.box, c);
        continue;
      }
    }
    lines.push_back(TextLine{c, {static_cast<int32_t>(i)}});
  }
  return lines;
}

bool LineContinues(const FloatRect& k, const FloatRect& l, float h) {
  float d = l.x0 - k.x1;
  return OverlapRatio(k, l) >= 0.6f && d >= -0.3f * h && d <= 1.6f * h && l.x0 >= k.x0;
}

void JoinLinePieces(const std::vector<TextChar>& kept, std::vector<TextLine>& lines, float h) {
  if (lines.size() < 2) return;
  // The scan that restarts after every merge always merges the first pair (k, l) in list order.
  // Only a merge changes a box (that of k), and removing l makes no new pair, so after a merge
  // only pairs with k can newly qualify. Lines waiting to be looked at sit in a queue ordered by
  // position; a line leaves it once it has no partner and comes back when the line it could take
  // or be taken by grows. The smallest queued line with a partner is then always the scan's k.
  const size_t n = lines.size();
  LineBands bands(lines, h);
  std::vector<char> alive(n, 1), queued(n, 1);
  std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> queue;
  for (size_t i = 0; i < n; ++i) queue.push(static_cast<int32_t>(i));
  auto enqueue = [&](int32_t i) {
    if (queued[i]) return;
    queued[i] = 1;
    queue.push(i);
  };
  while (!queue.empty()) {
    int32_t k = queue.top();
    queue.pop();
    if (!queued[k] || !alive[k]) continue;
    queued[k] = 0;
    int32_t partner = -1;
    bands.Near(lines[k].box, [&](int32_t l) {
      if (l != k && alive[l] && (partner < 0 || l < partner) && LineContinues(lines[k].box, lines[l].box, h))
        partner = l;
    });
    if (partner < 0) continue;
    TextLine& line = lines[k];
    line.chars.insert(line.chars.end(), lines[partner].chars.begin(), lines[partner].chars.end());
    std::stable_sort(line.chars.begin(), line.chars.end(),
                     [&](int32_t a, int32_t b) { return kept[a].box.x0 < kept[b].box.x0; });
    line.box = Union(line.box, lines[partner].box);
    alive[partner] = 0;
    queued[partner] = 0;
    bands.File(k, line.box);
    enqueue(k);
    bands.Near(line.box, [&](int32_t x) {
      if (x != k && alive[x] && LineContinues(lines[x].box, line.box, h)) enqueue(x);
    });
  }
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!alive[i]) continue;
    if (out != i) lines[out] = std::move(lines[i]);
    ++out;
  }
  lines.resize(out);
}

std::vector<TextSeg> OrderedSegments(const std::vector<TextChar>& chars, int32_t first, int32_t last, float aspect,
                                     bool cellsApart) {
  std::vector<TextSeg> segments;
  // Gaps across a line are weighed against the heights of its characters, so both are measured
  // in heights of the page: on a page wider than tall a fraction of its width is the longer way.
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
  // 1. Keep the positioned, visible characters. A box must be finite throughout, so that every
  //    comparison below is a strict ordering.
  //    The blanks left out still tell where the page's text layer broke words.
  std::vector<TextChar> kept;
  std::vector<KeptPlace> places;
  bool spaceSeen = false;
  for (int64_t i = std::max<int32_t>(first, 0); i <= last && i < static_cast<int64_t>(chars.size()); ++i) {
    const TextChar& c = chars[static_cast<size_t>(i)];
    if (IsReadingOrderSpace(c.ch) && !IsLineBreak(c.ch)) spaceSeen = true;
    if (!(c.box.x0 >= 0) || !Finite(c.box) || c.ch == 0 || IsReadingOrderSpace(c.ch)) continue;
    kept.push_back(c);
    kept.back().box.x0 *= aspect;
    kept.back().box.x1 *= aspect;
    if (!Finite(kept.back().box)) {
      kept.pop_back();
      continue;
    }
    places.push_back(KeptPlace{static_cast<int32_t>(places.size()), spaceSeen});
    spaceSeen = false;
  }
  if (kept.empty()) return segments;

  // 2. Very many characters: into rows first.
  if (kept.size() > kCharSortAbove) {
    std::vector<FloatRect> boxes(kept.size());
    std::vector<int32_t> ids(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      boxes[i] = kept[i].box;
      ids[i] = static_cast<int32_t>(i);
    }
    SortInRows(ids, boxes, 0, true);
    std::vector<TextChar> sorted;
    std::vector<KeptPlace> sortedPlaces;
    sorted.reserve(kept.size());
    sortedPlaces.reserve(kept.size());
    for (int32_t i : ids) {
      sorted.push_back(kept[static_cast<size_t>(i)]);
      sortedPlaces.push_back(places[static_cast<size_t>(i)]);
    }
    kept.swap(sorted);
    places.swap(sortedPlaces);
  }

  // 3. The typical character height.
  std::vector<float> heights;
  heights.reserve(kept.size());
  for (const TextChar& c : kept) heights.push_back(Height(c.box));
  float h = std::max(MedianLow(std::move(heights)), 0.0001f);

  // 4, 5. Lines, and pieces of lines joined.
  std::vector<TextLine> lines = BuildTextLines(kept, h);
  if (lines.size() <= kJoinUpTo) JoinLinePieces(kept, lines, h);

  // 6. The order of the lines.
  std::vector<FloatRect> boxes;
  boxes.reserve(lines.size());
  for (const TextLine& l : lines) boxes.push_back(l.box);
  std::vector<int32_t> order;
  if (lines.size() <= kSplitUpTo) {
    order = SplitIntoOrder(boxes, h, aspect);
  } else {
    for (size_t i = 0; i < lines.size(); ++i) order.push_back(static_cast<int32_t>(i));
    SortInRows(order, boxes, 0.5f * h, false);
  }

  // 7. Segments, with a space at every word gap; for cells, a new segment at every cell gap.
  for (int32_t li : order) {
    const TextLine& line = lines[static_cast<size_t>(li)];
    SegmentBuilder piece;
    int32_t prev = -1;
    for (int32_t ci : line.chars) {
      const TextChar& c = kept[static_cast<size_t>(ci)];
      if (prev >= 0) {
        const TextChar& p = kept[static_cast<size_t>(prev)];
        if (cellsApart && IsCellGap(p, c)) {
          piece.FlushInto(segments);
        } else if (IsWordGap(p, c, places[static_cast<size_t>(prev)], places[static_cast<size_t>(ci)])) {
          piece.text += L' ';
        }
      }
      piece.Add(c);
      prev = ci;
    }
    piece.FlushInto(segments);
  }
  // Back to fractions of the page's width.
  if (aspect != 1) {
    for (TextSeg& seg : segments) {
      seg.box.x0 /= aspect;
      seg.box.x1 /= aspect;
    }
  }
  return segments;
}

int32_t UprightQuarterTurns(const std::vector<TextChar>& chars, float aspect) {
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
  // Steps between neighbouring characters of one line, by where they go: right, down, left, up;
  // and the leftward steps between letters of a right-to-left script.
  int32_t along[4] = {0, 0, 0, 0};
  int32_t rightToLeft = 0;
  const TextChar* prev = nullptr;
  for (const TextChar& c : chars) {
    if (!(c.box.x0 >= 0) || !Finite(c.box) || c.ch == 0 || IsReadingOrderSpace(c.ch)) continue;
    if (!prev) {
      prev = &c;
      continue;
    }
    const TextChar& before = *prev;
    const FloatRect &a = before.box, &b = c.box;
    prev = &c;
    // Both axes in heights of the page, so they measure alike.
    const float aw = (a.x1 - a.x0) * aspect, ah = a.y1 - a.y0, bw = (b.x1 - b.x0) * aspect, bh = b.y1 - b.y0;
    const float size = std::max(std::max(aw, ah), std::max(bw, bh));
    if (!(size > 0)) continue;
    const float dx = ((b.x0 + b.x1) - (a.x0 + a.x1)) * 0.5f * aspect, dy = ((b.y0 + b.y1) - (a.y0 + a.y1)) * 0.5f;
    const float major = std::max(std::fabs(dx), std::fabs(dy)), minor = std::min(std::fabs(dx), std::fabs(dy));
    if (!(major > 0) || major > 2 * size || minor > 0.35f * major) continue;  // not neighbours in a line
    if (std::fabs(dx) >= std::fabs(dy)) {
      ++along[dx > 0 ? 0 : 2];
      if (dx < 0 && IsRightToLeftLetter(before.ch) && IsRightToLeftLetter(c.ch)) ++rightToLeft;
    } else if (aw >= ah && bw >= bh) {
      // A glyph turned on its side is wider than tall on the page; upright characters of lines
      // stacked one below the other (a column of single digits) are taller than wide.
      ++along[dy > 0 ? 1 : 3];
    }
  }
  const int32_t total = along[0] + along[1] + along[2] + along[3];
  int32_t best = 0;
  for (int32_t d = 1; d < 4; ++d)
    if (along[d] > along[best]) best = d;
  if (total < 3 || along[best] * 2 <= total) return 0;
  switch (best) {
    case 1: return 3;  // read downward: the page was turned a quarter clockwise
    case 2: return rightToLeft * 2 > along[2] ? 0 : 2;  // upside down, unless a right-to-left script
    case 3: return 1;
    default: return 0;
  }
}

std::wstring GetOrderedText(const std::vector<TextChar>& chars, int32_t first, int32_t last, float aspect) {
  std::wstring text;
  bool firstSeg = true;
  for (const TextSeg& seg : OrderedSegments(chars, first, last, aspect)) {
    if (!firstSeg) text += seg.continuesRow ? L"\t" : L"\r\n";
    text += seg.text;
    firstSeg = false;
  }
  return text;
}
