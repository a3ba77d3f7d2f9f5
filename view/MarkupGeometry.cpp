/*
 * Does the arithmetic behind marks, watermarks and page numbers: hit tests, moving and resizing
 * boxes, fitting text boxes, laying out tiles and preparing ink for drawing. Marks are stored in
 * fractions of the unrotated page, while pointers and dragged boxes are in screen pixels; a
 * PageScreenFrame carries values from one to the other. The functions keep no state and work only
 * on what they are given, so results depend on the caller passing a frame and points that belong
 * together. For ink, a long stroke is divided into parts that share their end points, a tolerance
 * is chosen from the page's height on screen, and the points are then thinned and split into
 * figures.
 */
#include "view/MarkupGeometry.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "view/PageGeometry.h"

// In page fractions: other marks can be hit slightly outside their box, about 2.4 units on a page
// 595 wide, which helps with thin ones. A highlight is hit only on its own rectangles.
float MarkHitTolerance(MarkupKind kind) { return kind == MarkupKind::Highlight ? 0.0f : 0.004f; }

bool MarkHoldsPoint(const MarkupObject& mark, float fx, float fy) {
  const float t = MarkHitTolerance(mark.kind);
  for (const FloatRect& r : mark.rects) {
    if (r.x0 - t <= fx && fx <= r.x1 + t && r.y0 - t <= fy && fy <= r.y1 + t) return true;
  }
  return false;
}

D2D1_RECT_F FrameRect(const PageScreenFrame& frame) { return D2D1::RectF(frame.x0, frame.y0, frame.x1, frame.y1); }

// Uses the first rectangle only, the one dragging works on. A mark without any gives an empty box
// at the origin.
D2D1_RECT_F MarkBoxOnScreen(const PageScreenFrame& frame, const MarkupObject& mark) {
  if (mark.rects.empty()) return D2D1::RectF(0, 0, 0, 0);
  return PageRectToScreen(FrameRect(frame), frame.rotation, mark.rects[0]);
}

// The selected mark's handle goes first, since it reaches beyond the box and may lie over another
// mark. After that the list is searched from its end, so of overlapping marks the one added last
// wins.
int32_t MarkAtScreenPoint(const std::vector<MarkupObject>& marks, int32_t pageId, const PageScreenFrame& frame,
                          float x, float y, int32_t selectedId, float scale, bool& onHandle) {
  onHandle = false;
  if (selectedId >= 0) {
    for (const MarkupObject& m : marks) {
      if (m.id != selectedId) continue;
      if (m.pageId == pageId && m.kind != MarkupKind::Highlight && !m.rects.empty()) {
        D2D1_RECT_F r = MarkBoxOnScreen(frame, m);
        // The handle is the bottom right corner as shown, after the page's rotation, with a radius
        // of 15 pixels at a scale of 1.5.
        if (std::hypot(x - r.right, y - r.bottom) < 10 * scale) {
          onHandle = true;
          return m.id;
        }
      }
      break;
    }
  }
  float fx = 0, fy = 0;
  ScreenToPagePoint(FrameRect(frame), frame.rotation, x, y, fx, fy);
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    if (it->pageId == pageId && MarkHoldsPoint(*it, fx, fy)) return it->id;
  }
  return -1;
}

D2D1_RECT_F MovedBox(const D2D1_RECT_F& start, float dx, float dy) {
  return D2D1::RectF(start.left + dx, start.top + dy, start.right + dx, start.bottom + dy);
}

// Keeps the top-left corner and the aspect, following whichever direction asks for the larger box.
// A box of 100 by 50 dragged by dx 10 and dy 20 gets 40 more width from dy, so it becomes 140 by
// 70.
D2D1_RECT_F ResizedBox(const D2D1_RECT_F& start, float dx, float dy, float scale, const D2D1_RECT_F& page) {
  const float w = start.right - start.left, h = start.bottom - start.top;
  float width = std::max(std::max(w * dy / std::max(h, 1.0f), dx) + w, 16 * scale);
  // The widest the box may grow to with its aspect kept and its corner where it is.
  const float room = std::min(page.right - start.left, (page.bottom - start.top) * w / std::max(h, 1.0f));
  // The page limits growth but never makes a box jump smaller: with a start width of 100 and room
  // for only 60, a wish for 140 gives 100. Shrinking stops at 16 times the scale.
  width = std::min(width, std::max({room, std::min(w, width), 16 * scale}));
  const float height = width * h / std::max(w, 1.0f);
  return D2D1::RectF(start.left, start.top, start.left + width, start.top + height);
}

float ResizedTextSize(float startTextSize, float startHeight, float newHeight) {
  return newHeight * startTextSize / std::max(startHeight, 1.0f);
}

// Stretches and shifts each axis on its own. With x from 0.2–0.4 to 0.5–0.9 the factor is 2, and a
// point at 0.3 lands at 0.7. The tiny lower bound keeps a flat box from dividing by zero.
std::vector<MarkPoint> MapPointsBetween(const std::vector<MarkPoint>& startPoints, const FloatRect& from,
                                        const FloatRect& to) {
  std::vector<MarkPoint> out;
  out.reserve(startPoints.size());
  const float sx = (to.x1 - to.x0) / std::max(from.x1 - from.x0, 0.000001f);
  const float sy = (to.y1 - to.y0) / std::max(from.y1 - from.y0, 0.000001f);
  for (const MarkPoint& p : startPoints) out.emplace_back((p.first - from.x0) * sx + to.x0, (p.second - from.y0) * sy + to.y0);
  return out;
}

MarkupKind KindForTool(ToolKind tool) {
  switch (tool) {
    case ToolKind::Pen: return MarkupKind::Ink;
    case ToolKind::Arrow: return MarkupKind::Arrow;
    case ToolKind::Box: return MarkupKind::Rectangle;
    case ToolKind::Redact: return MarkupKind::Redaction;
    // Any tool not named above yields an ellipse, so callers must pass a drawing tool.
    default: return MarkupKind::Ellipse;
  }
}

FloatRect PointsBox(const std::vector<MarkPoint>& points, float strokeWidth) {
  if (points.empty()) return FloatRect{};
  FloatRect r{points[0].first, points[0].second, points[0].first, points[0].second};
  for (const MarkPoint& p : points) {
    r.x0 = std::min(r.x0, p.first);
    r.y0 = std::min(r.y0, p.second);
    r.x1 = std::max(r.x1, p.first);
    r.y1 = std::max(r.y1, p.second);
  }
  // Room for the line's thickness on each side. The box may therefore reach below 0 or above 1 at
  // the page's edge.
  const float m = 2 * strokeWidth;
  return FloatRect{r.x0 - m, r.y0 - m, r.x1 + m, r.y1 + m};
}

bool IsStrokeTooSmall(const MarkupObject& mark) {
  // Ink is judged by its points, because its box is widened and has a size even for one point.
  if (mark.kind == MarkupKind::Ink) return mark.points.size() < 2;
  if (mark.rects.empty()) return true;
  const FloatRect& r = mark.rects[0];
  // Both sides must be small: a flat shape 0.3 wide and 0.001 high is kept.
  return r.x1 - r.x0 < 0.006f && r.y1 - r.y0 < 0.006f;
}

bool InkPointFarEnough(const MarkPoint& last, const MarkPoint& next) {
  return std::hypot(1000 * (next.first - last.first), 1000 * (next.second - last.second)) > 1.2f;
}

FloatRect SpanRect(const MarkPoint& a, const MarkPoint& b) {
  return FloatRect{std::min(a.first, b.first), std::min(a.second, b.second), std::max(a.first, b.first),
                   std::max(a.second, b.second)};
}

// A box reaching from -0.1 to 0.3 becomes 0 to 0.3; one wholly outside collapses to zero size on
// the edge.
FloatRect ClampToPage(const FloatRect& r) {
  return FloatRect{std::clamp(r.x0, 0.0f, 1.0f), std::clamp(r.y0, 0.0f, 1.0f), std::clamp(r.x1, 0.0f, 1.0f),
                   std::clamp(r.y1, 0.0f, 1.0f)};
}

// Both sides must be strictly longer than minSide, so a long but thin drag is refused.
bool BoxBigEnough(POINT a, POINT b, float minSide) {
  return static_cast<float>(std::abs(a.x - b.x)) > minSide && static_cast<float>(std::abs(a.y - b.y)) > minSide;
}

D2D1_RECT_F BoxBetween(POINT a, POINT b) {
  return D2D1::RectF(static_cast<float>(std::min(a.x, b.x)), static_cast<float>(std::min(a.y, b.y)),
                     static_cast<float>(std::max(a.x, b.x)), static_cast<float>(std::max(a.y, b.y)));
}

// Joins the boxes of characters first to last, both included, into one rectangle per run on a
// line. Characters with a negative x0 are skipped, and out-of-range indices are cut to the text.
std::vector<FloatRect> HighlightLines(const std::vector<TextChar>& chars, int first, int last) {
  std::vector<FloatRect> lines;
  if (first < 0) first = 0;
  for (int i = first; i <= last && i < static_cast<int>(chars.size()); ++i) {
    const FloatRect& b = chars[static_cast<size_t>(i)].box;
    if (b.x0 < 0) continue;
    if (!lines.empty()) {
      FloatRect& l = lines.back();
      const float h = std::min(b.y1 - b.y0, l.y1 - l.y0);
      const bool overlap = std::min(l.y1, b.y1) - std::max(l.y0, b.y0) > 0.5f * h;
      // Same line when the heights overlap by more than half the smaller one, the gap is under 1.5
      // heights and the character does not start far left of the run. With height 0.02, a gap of
      // 0.01 joins and a gap of 0.04, as between columns, starts a new rectangle.
      if (overlap && b.x0 - l.x1 < 1.5f * h && b.x0 > l.x0 - h) {
        l = FloatRect{std::min(l.x0, b.x0), std::min(l.y0, b.y0), std::max(l.x1, b.x1), std::max(l.y1, b.y1)};
        continue;
      }
    }
    lines.push_back(b);
  }
  return lines;
}

// An empty text counts as one line, and a trailing line break opens another.
int CountLines(const std::wstring& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), L'\n')) + 1;
}

std::wstring TrimTrailingSpace(std::wstring text) {
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  return text;
}

// Quarter turns add up: a page rotation of 1 and a mark rotation of 3 cancel out, and the text is
// upright.
bool IsTextTurned(int pageRotation, int markRotation) { return ((pageRotation + markRotation) & 3) != 0; }

// The press is at the left edge, halfway down the box. With f 20 and a placeholder 40 wide, the
// box is 52 by 29 and starts 14.5 above y.
D2D1_RECT_F NewTextBoxOnScreen(float x, float y, float f, float placeholderWidth) {
  return D2D1::RectF(x, y - 0.725f * f, x + placeholderWidth + 0.6f * f, y + 0.725f * f);
}

FittedTextBox FitTextBoxToText(const PageScreenFrame& frame, const FloatRect& box, float textSize, float minTextSize,
                               const std::wstring& text, const CharWidthEm& width) {
  const D2D1_RECT_F shown = PageRectToScreen(FrameRect(frame), frame.rotation, box);
  const float own = frame.ownHeight;
  // The top-left corner as shown is handed on as the wanted place. The minimum is capped at the
  // current size, so text already below it is not enlarged.
  const TextBoxPlacement placed = PlaceTextBox(FrameRect(frame), shown.left, shown.top, own * textSize,
                                               own * std::min(minTextSize, textSize), text, width);
  FittedTextBox fitted;
  fitted.rect = ScreenRectToPage(frame, placed.box);
  // Text sizes are fractions of the page's own height. Without shrinking the given value is
  // returned untouched, so repeated fitting does not let it drift.
  fitted.textSize = placed.shrunk && own > 0 ? placed.pixels / own : textSize;
  fitted.shrunk = placed.shrunk;
  return fitted;
}

// Lays the text out as if it ran horizontally, on a page whose sides are swapped for odd
// rotations, then swaps the result back. A page without size returns the box unchanged.
FittedTextBox FitTextBoxWidth(const PageScreenFrame& frame, const FloatRect& box, int markRotation, float textSize,
                              float minTextSize, const std::wstring& text, const CharWidthEm& width) {
  FittedTextBox fitted{box, textSize, false};
  const float ownW = frame.ownWidth, ownH = frame.ownHeight;
  if (ownW <= 0 || ownH <= 0) return fitted;
  // The page in pixels as the text runs: along its lines (a) and across them (b).
  const bool odd = (markRotation & 1) != 0;
  // For a page of 600 by 800 and an odd rotation the lines have 800 pixels to run along and 600 to
  // stack in.
  const float pageA = odd ? ownH : ownW, pageB = odd ? ownW : ownH;
  const float f = ownH * textSize;
  const float natural = TextWidthEm(text.empty() ? std::wstring(L"文本") : text, width);
  const float w = std::max(natural + kTextBoxRoomEm, 2.0f) * f;
  const float h = static_cast<float>(CountLines(text)) * kTextBoxLineEm * f;
  const float cx = (box.x0 + box.x1) / 2 * ownW, cy = (box.y0 + box.y1) / 2 * ownH;
  const float ca = odd ? cy : cx, cb = odd ? cx : cy;
  // The wanted corner is half a size away from the old centre, which keeps the centre unless
  // PlaceTextBox has to move the box.
  const TextBoxPlacement placed = PlaceTextBox(D2D1::RectF(0, 0, pageA, pageB), ca - w / 2, cb - h / 2, f,
                                               ownH * std::min(minTextSize, textSize), text, width);
  const D2D1_RECT_F& p = placed.box;
  fitted.rect = odd ? FloatRect{p.top / ownW, p.left / ownH, p.bottom / ownW, p.right / ownH}
                    : FloatRect{p.left / ownW, p.top / ownH, p.right / ownW, p.bottom / ownH};
  fitted.textSize = placed.shrunk ? placed.pixels / ownH : textSize;
  fitted.shrunk = placed.shrunk;
  return fitted;
}

FloatRect NoteBox(float fx, float fy, float widthPt, float heightPt) {
  // Divided by each side separately, so the note is square on any page: 22 by 22 units, or 0.02 to
  // each side on a page 550 wide.
  const float hw = 11 / std::max(widthPt, 1.0f), hh = 11 / std::max(heightPt, 1.0f);
  return FloatRect{fx - hw, fy - hh, fx + hw, fy + hh};
}

// A page of 1000 by 1400 and an image of 400 by 200 give a box of 300 by 150, centred at 500,
// 1008.
D2D1_RECT_F ImageStampBox(const D2D1_RECT_F& pageRect, float imageWidth, float imageHeight) {
  const float w = 0.3f * (pageRect.right - pageRect.left);
  const float h = w * imageHeight / std::max(imageWidth, 1.0f);
  const float cx = (pageRect.left + pageRect.right) / 2;
  const float cy = pageRect.top + 0.72f * (pageRect.bottom - pageRect.top);
  return D2D1::RectF(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
}

// Takes the usual place on the page and shifts it only as far as needed to be in view; the size
// stays. If the page is out of view, the usual place is kept.
D2D1_RECT_F ImageStampBox(const D2D1_RECT_F& pageRect, const D2D1_RECT_F& view, float imageWidth,
                          float imageHeight) {
  const D2D1_RECT_F box = ImageStampBox(pageRect, imageWidth, imageHeight);
  const float left = std::max(pageRect.left, view.left), right = std::min(pageRect.right, view.right);
  const float top = std::max(pageRect.top, view.top), bottom = std::min(pageRect.bottom, view.bottom);
  if (left >= right || top >= bottom) return box;  // nothing of the page shows
  // One axis: the centre moved into the shown span as far as the box needs, or the span's centre.
  auto onShown = [](float centre, float half, float from, float to) {
    // This case must come first, as std::clamp requires its lower bound not to exceed the upper.
    // Otherwise a centre of 1008 with half 75 and a shown span of 0 to 600 moves to 525.
    if (to - from <= 2 * half) return (from + to) / 2;
    return std::clamp(centre, from + half, to - half);
  };
  const float w = box.right - box.left, h = box.bottom - box.top;
  const float cx = onShown((box.left + box.right) / 2, w / 2, left, right);
  const float cy = onShown((box.top + box.bottom) / 2, h / 2, top, bottom);
  return D2D1::RectF(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
}

// Rounded to half pixels, so slightly different page sizes share a font size: a shorter side of
// 610 gives 33.55 and then 33.5. Never below 4.
float WatermarkFontSize(float w, float h) {
  return std::round(2 * std::max(0.055f * std::min(w, h), 4.0f)) / 2;
}

WatermarkTiling WatermarkTilingFor(float w, float h, float tw, float n) {
  // Since w + h is at least the diagonal, 0.6 of it reaches past the corners from the page's
  // centre, whichever way the tiles are turned.
  return WatermarkTiling{tw + 3 * n, 4.2f * n, 0.6f * (w + h)};
}

std::vector<D2D1_POINT_2F> WatermarkTiles(float w, float h, float cx, float cy, float tw, float n) {
  std::vector<D2D1_POINT_2F> tiles;
  const WatermarkTiling t = WatermarkTilingFor(w, h, tw, n);
  // A step of zero or less would keep the loops below from ending.
  if (t.columnStep <= 0 || t.rowStep <= 0) return tiles;
  int row = 0;
  for (float y = cy - t.half; y < cy + t.half; y += t.rowStep, ++row) {
    // Odd rows start half a column further right, so the texts are staggered like bricks.
    for (float x = cx - t.half + ((row & 1) ? t.columnStep / 2 : 0); x < cx + t.half; x += t.columnStep)
      tiles.push_back(D2D1::Point2F(x, y));
  }
  return tiles;
}

// A size of 10 in page units at the page's shown scale: 842 units shown 1684 pixels high give 20
// pixels.
float PageNumberTextSize(float shownHeight, float shownHeightPt) {
  return 10 * shownHeight / std::max(shownHeightPt, 1.0f);
}

// Counts line segments, not points, rounding up: kInkPartSegments + 1 points fill one part, and
// one more point opens a second. Even an empty stroke has one part.
size_t InkPartCount(size_t points) {
  if (points < 2) return 1;
  return (points - 1 + kInkPartSegments - 1) / kInkPartSegments;
}

// Both ends are included, and a part begins at the point where the previous one ended; otherwise a
// gap would show between them. With fewer than two points first and last are both 0.
void InkPartRange(size_t points, size_t part, size_t& first, size_t& last) {
  first = std::min(part * kInkPartSegments, points > 0 ? points - 1 : 0);
  last = points < 2 ? first : std::min(first + kInkPartSegments, points - 1);
}

// Heights between two powers of two share a band and a tolerance, so small zoom steps give the
// same result. A height of 1000 is in band 10 and divides by 1024, which keeps the error on screen
// below tolerancePx.
InkPathScale InkPathScaleFor(float frameHeight, float tolerancePx) {
  InkPathScale scale;
  int band = 0;
  std::frexp(std::max(frameHeight, 1.0f), &band);  // 2^(band - 1) <= height < 2^band
  scale.band = band;
  scale.tolerance = tolerancePx / std::ldexp(1.0f, band);
  return scale;
}

// Drops points closer than the tolerance to the last kept one. The first and last points stay, so
// the stroke keeps its ends; the tolerance must be in the units of the points.
std::vector<D2D1_POINT_2F> SimplifyStroke(const std::vector<D2D1_POINT_2F>& points, float tolerance) {
  std::vector<D2D1_POINT_2F> kept;
  if (points.empty()) return kept;
  kept.reserve(points.size());
  kept.push_back(points.front());
  const float t2 = tolerance * tolerance;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const float dx = points[i].x - kept.back().x, dy = points[i].y - kept.back().y;
    if (dx * dx + dy * dy >= t2) kept.push_back(points[i]);
  }
  if (points.size() > 1) kept.push_back(points.back());
  return kept;
}

// Gives lines of at least two points each, with no straight reversal inside one. The points 0, 1,
// 2, 1 along a line become two figures, 0 to 2 and 2 to 1.
std::vector<std::vector<D2D1_POINT_2F>> InkPathFigures(const std::vector<D2D1_POINT_2F>& points, float tolerance) {
  std::vector<std::vector<D2D1_POINT_2F>> figures;
  std::vector<D2D1_POINT_2F> kept;
  for (const D2D1_POINT_2F& p : SimplifyStroke(points, tolerance)) {
    // Coordinates that are not finite would spoil the directions below, and equal neighbours would
    // have no direction at all.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (kept.empty() || p.x != kept.back().x || p.y != kept.back().y) kept.push_back(p);
  }
  if (kept.empty()) return figures;
  if (kept.size() == 1) {
    // A dot becomes a very short line. The step grows with x, as a fixed tiny one would vanish in
    // float rounding and leave both ends equal.
    const float step = std::max(tolerance * 1e-4f, std::abs(kept[0].x) * 1e-6f + 1e-12f);
    figures.push_back({kept[0], D2D1::Point2F(kept[0].x + step, kept[0].y)});
    return figures;
  }
  std::vector<D2D1_POINT_2F> figure = {kept[0]};
  for (size_t i = 1; i < kept.size(); ++i) {
    const D2D1_POINT_2F& p = kept[i];
    if (i + 1 < kept.size()) {
      // Which way the stroke goes on at p: straight on, straight back, or turning.
      const D2D1_POINT_2F& a = figure.back();
      const D2D1_POINT_2F& b = kept[i + 1];
      const double ux = static_cast<double>(p.x) - a.x, uy = static_cast<double>(p.y) - a.y;
      const double vx = static_cast<double>(b.x) - p.x, vy = static_cast<double>(b.y) - p.y;
      const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
      const double lengths = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
      // Compares the sine of the turn with 1e-4, so the test does not depend on how long the two
      // segments are.
      if (std::abs(cross) <= 1e-4 * lengths) {
        if (dot > 0) continue;  // straight on: p adds nothing to the line
        figure.push_back(p);    // straight back: the stroke starts again from p
        figures.push_back(std::move(figure));
        figure = {p};
        continue;
      }
    }
    figure.push_back(p);
  }
  if (figure.size() > 1) figures.push_back(std::move(figure));
  return figures;
}
