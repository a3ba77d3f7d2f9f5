// The plain geometry of markup on screen: which mark a point hits, how a dragged mark moves and
// resizes, how strokes and shapes span their box, which characters a highlight covers, where text
// boxes, notes and image stamps go and how a text box fits its text, and how the watermark tiles
// a page. Pure functions over plain records; the view applies them to its state.
#pragma once

#include <d2d1.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineRecords.h"
#include "output/TextBoxLayout.h"
#include "view/DocumentRecords.h"
#include "view/PageScreenFrame.h"

using MarkPoint = std::pair<float, float>;

// --- Hit testing ---

// How far outside its rectangles (in page fractions) a mark still takes a press: none for a
// highlight, 0.004 for every other kind.
float MarkHitTolerance(MarkupKind kind);
// Whether one of the mark's rectangles, widened by its tolerance, holds the page point.
bool MarkHoldsPoint(const MarkupObject& mark, float fx, float fy);
// The page's rectangle on screen for the frame.
D2D1_RECT_F FrameRect(const PageScreenFrame& frame);
// A mark's first rectangle on screen.
D2D1_RECT_F MarkBoxOnScreen(const PageScreenFrame& frame, const MarkupObject& mark);
// The mark under a screen point of the page with id pageId (shown in `frame`), or -1. The selected
// mark (not a highlight) answers first when the point lies within 10 px (scaled) of its box's
// right-bottom corner, with onHandle set; otherwise the marks are tried from the last to the
// first, so that the one drawn on top wins.
int32_t MarkAtScreenPoint(const std::vector<MarkupObject>& marks, int32_t pageId, const PageScreenFrame& frame,
                          float x, float y, int32_t selectedId, float scale, bool& onHandle);

// --- Moving and resizing a selected mark ---

// The box dragged by (dx, dy).
D2D1_RECT_F MovedBox(const D2D1_RECT_F& start, float dx, float dy);
// The box resized by its right-bottom handle dragged by (dx, dy): the top-left corner stays, the
// aspect ratio is kept and the width never falls below 16 px (scaled). It grows no further than
// the page's right and bottom edges (`page`, on screen); a box already past them only shrinks.
D2D1_RECT_F ResizedBox(const D2D1_RECT_F& start, float dx, float dy, float scale, const D2D1_RECT_F& page);
// A text box's text size after its height went from startHeight to newHeight.
float ResizedTextSize(float startTextSize, float startHeight, float newHeight);
// The points as they were at the press, carried linearly from the old box to the new one.
std::vector<MarkPoint> MapPointsBetween(const std::vector<MarkPoint>& startPoints, const FloatRect& from,
                                        const FloatRect& to);

// --- Strokes and shapes ---

// The mark a drawing tool makes: Pen ink, Arrow arrow, Box rectangle, Redact redaction, any other
// an ellipse.
MarkupKind KindForTool(ToolKind tool);
// The bounding box of the points widened by 2 x strokeWidth on every side; an empty rectangle
// without points.
FloatRect PointsBox(const std::vector<MarkPoint>& points, float strokeWidth);
// A stroke that leaves no mark: ink of fewer than 2 points; any other shape whose box is narrower
// and lower than 0.006 of the page.
bool IsStrokeTooSmall(const MarkupObject& mark);
// Whether an ink point lies far enough from the last one (more than 1.2 thousandths of the page)
// to be added.
bool InkPointFarEnough(const MarkPoint& last, const MarkPoint& next);
// The rectangle two points span.
FloatRect SpanRect(const MarkPoint& a, const MarkPoint& b);
// Each coordinate clamped to 0..1.
FloatRect ClampToPage(const FloatRect& r);
// Whether a box dragged from a to b is wider and taller than minSide (strictly).
bool BoxBigEnough(POINT a, POINT b, float minSide);
// The screen rectangle the two corners span.
D2D1_RECT_F BoxBetween(POINT a, POINT b);

// A long ink stroke is drawn in parts of at most this many segments, each part its own path that
// shares its end points with its neighbours (round caps and joins meet there as one stroke), so
// that no single drawing step grows with the stroke.
constexpr size_t kInkPartSegments = 128;
// How many parts a stroke of that many points is drawn in (1 below two points).
size_t InkPartCount(size_t points);
// The points of part k: first .. last, both included.
void InkPartRange(size_t points, size_t part, size_t& first, size_t& last);
// A stroke's points (on screen) simplified to the screen's resolution: a point nearer than
// `tolerance` pixels to the last point kept is left out; the first and last points always stay.
std::vector<D2D1_POINT_2F> SimplifyStroke(const std::vector<D2D1_POINT_2F>& points, float tolerance);
// A stroke's points (on screen, simplified as SimplifyStroke does) as the figures of its path:
// runs of straight segments in which no point repeats the one before it, no point lies on the
// straight line between its neighbours (it is left out where the stroke runs straight on through
// it) and no segment turns straight back (a new figure starts at that point). Drawn with round
// caps and joins they show the same stroke; a device may take a join between segments on one line
// for no turn at all and draw it as a line running off the stroke. A stroke whose points all lie
// on one spot is one figure of a segment shorter than a thousandth of `tolerance`.
std::vector<std::vector<D2D1_POINT_2F>> InkPathFigures(const std::vector<D2D1_POINT_2F>& points, float tolerance);
// A stroke's path is made in units of the page's height and kept across zoom steps: one path
// serves a band of page heights (from a power of two up to twice it), simplified for the largest
// of them, so that at any height it serves a point it leaves out lies within `tolerancePx` pixels
// of a kept one.
struct InkPathScale {
  int band = 0;         // the heights served: from 2^(band - 1) up to (not including) 2^band pixels
  float tolerance = 0;  // in page heights
};
InkPathScale InkPathScaleFor(float frameHeight, float tolerancePx);

// --- Highlights over text ---

// The line rectangles covering characters first..last: a character joins the rectangle before it
// when both overlap vertically by more than half the smaller height, the gap to it is below 1.5
// heights and it does not start far to the left; characters without a box are skipped.
std::vector<FloatRect> HighlightLines(const std::vector<TextChar>& chars, int first, int last);

// --- Text boxes, notes and image stamps ---

// The number of line feeds plus 1.
int CountLines(const std::wstring& text);
// The text without trailing white space.
std::wstring TrimTrailingSpace(std::wstring text);
// Whether a text mark shows turned on screen (page rotation plus its own not a multiple of 4).
bool IsTextTurned(int pageRotation, int markRotation);
// A new text box on screen for a click at (x, y): it starts at the click, is as wide as the
// placeholder word plus 0.6 f and 1.45 f high, centred on the click's height.
D2D1_RECT_F NewTextBoxOnScreen(float x, float y, float f, float placeholderWidth);
// A text box (upright text) refitted to its text on its page from its shown top-left corner, as
// PlaceTextBox places it: its box in page fractions and the text size it takes (a fraction of the
// page's height as `textSize`, never below `minTextSize`), which is below `textSize` only when
// the whole text did not fit on the page at that size.
struct FittedTextBox {
  FloatRect rect;
  float textSize = 0;
  bool shrunk = false;
};
FittedTextBox FitTextBoxToText(const PageScreenFrame& frame, const FloatRect& box, float textSize, float minTextSize,
                               const std::wstring& text, const CharWidthEm& width);
// A text box (turned text) refitted to its text keeping its centre in page fractions as far as
// the page allows; its width and height are exchanged for a mark turned by an odd number of
// quarter turns. It is placed on its page as PlaceTextBox places a box, in the direction its text
// runs (lines broken at the page's edge, moved rather than run off, a smaller size only when the
// whole text does not fit otherwise). The box as it was when the frame has no size.
FittedTextBox FitTextBoxWidth(const PageScreenFrame& frame, const FloatRect& box, int markRotation, float textSize,
                              float minTextSize, const std::wstring& text, const CharWidthEm& width);
// A note: a square of 22 points centred on the page point (not clamped).
FloatRect NoteBox(float fx, float fy, float widthPt, float heightPt);
// An image stamp on a page shown in pageRect: 30 % of its width, the picture's aspect ratio kept,
// centred across and at 72 % of the height down.
D2D1_RECT_F ImageStampBox(const D2D1_RECT_F& pageRect, float imageWidth, float imageHeight);
// The same stamp for a page of which only the part inside `view` (the page view) shows: moved as
// little as it takes to lie on that part, so that a new stamp is placed where the user sees it;
// centred on that part when it is smaller than the stamp.
D2D1_RECT_F ImageStampBox(const D2D1_RECT_F& pageRect, const D2D1_RECT_F& view, float imageWidth, float imageHeight);

// --- Watermark and page numbers ---

// The watermark's font size for a page shown W x H: 5.5 % of the smaller side, at least 4, in
// steps of half a pixel.
float WatermarkFontSize(float w, float h);
// The watermark's tiling for a text tw wide at size n on a page of centre (cx, cy): the column
// step, the row step and the half side of the tiled square; rows start at cy - d, odd rows are
// shifted right by half a column.
struct WatermarkTiling {
  float columnStep = 0;
  float rowStep = 0;
  float half = 0;
};
WatermarkTiling WatermarkTilingFor(float w, float h, float tw, float n);
// The top-left corners of every copy of the text, in the page's turned coordinates.
std::vector<D2D1_POINT_2F> WatermarkTiles(float w, float h, float cx, float cy, float tw, float n);
// The page number's text size in pixels: 10 points at the shown height's scale; below 3 none is
// drawn.
float PageNumberTextSize(float shownHeight, float shownHeightPt);
