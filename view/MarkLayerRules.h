// The rules of the cached picture ("layer") of a page's marks, kept free of any window so that
// they test on their own: which marks the layer holds, the fingerprint that tells when it must be
// drawn again, and which layer sizes are worth keeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/MarkupObject.h"

// What besides the marks themselves changes how a page's marks look.
struct MarkLayerInputs {
  int32_t pageId = 0;
  int32_t editingMark = -1;        // a free text being edited in place is shown by its editor
  int32_t activeMark = -1;         // moved, resized or drawn by the mouse: drawn over the layer
  bool highlightsInLayer = false;  // false: highlights blend with the page and are drawn over it
  bool night = false;
  float scale = 1;  // window DPI / 96
};

// The indexes of the marks the page's layer draws, in drawing order: every mark of the page but
// highlights drawn over the page, the text being edited and the mark under the mouse's gesture
// (so that a drag does not draw the layer again for every move).
std::vector<size_t> MarksForLayer(const std::vector<MarkupObject>& marks, const MarkLayerInputs& in);

// Changes whenever anything a drawn mark shows changes: its kind, place, points, colour, widths,
// turns, text, picture, background, its order, or one of the inputs.
uint64_t MarkLayerFingerprint(const std::vector<MarkupObject>& marks, const std::vector<size_t>& chosen,
                              const MarkLayerInputs& in);

// Where within a pixel a page's top-left corner lies on the device (0 <= x, y < 1).
struct MarkLayerOffset {
  float x = 0, y = 0;
  bool operator==(const MarkLayerOffset&) const = default;
};

// What a page's layer shows and where its page lay.
struct MarkLayerPlace {
  bool drawn = false;
  uint64_t fingerprint = 0;  // of the marks the layer shows
  MarkLayerOffset drawnAt;   // where the page lay within a pixel when the layer was drawn
  bool asked = false;
  MarkLayerOffset askedAt;   // where it lay the last time the layer was asked for
};

// Where within a pixel to put the page in its layer. While the page moves (it lies elsewhere than
// the last time) and the layer shows the same marks, where the layer was drawn: a scroll copies
// the layer, a little blurred, instead of drawing it again for every frame. Otherwise where the
// page lies now, which draws the layer again, sharp, when that differs.
MarkLayerOffset ChooseMarkLayerOffset(const MarkLayerPlace& place, uint64_t fingerprint, MarkLayerOffset now);
// Records the layer shown for a frame: drawn for `fingerprint` at `used`, the page lying at `now`.
void NoteMarkLayerDrawn(MarkLayerPlace& place, uint64_t fingerprint, MarkLayerOffset used, MarkLayerOffset now);

// A page draws its marks through a layer once it has this many, or once the marks hold this many
// characters of text, points and rectangles in all (each costs a drawing step on every frame
// drawn directly); fewer and lighter marks are drawn directly.
constexpr size_t kMarkLayerMinMarks = 8;
constexpr size_t kMarkLayerMinWeight = 1000;
bool MarkLayerWanted(const std::vector<MarkupObject>& marks, const std::vector<size_t>& chosen);
// Whether a layer of this many pixels (the page's frame with its margin) may be made: very large
// pages at high zoom draw their marks directly rather than hold a picture of the whole page.
bool MarkLayerSizeAllowed(int widthPx, int heightPx);
// A layer is drawn in steps (a mark, or a part of a long stroke). With no older picture of the
// same marks to stand in for it, the layer is drawn whole at once, in the frame. While one stands
// in, the layer is drawn between frames, in shares of steps costing at most this much in all (at
// least one step), each finished by the device before the window looks at its messages again.
// Only when frames follow each other without the window ever being idle in between (an
// animation that goes on and on) do frames draw shares themselves, once kMarkLayerFramesWithoutIdle
// of them have been drawn so: a share in each frame drawn anyway (none is asked for), and only
// while the frame has spent less than kMarkLayerMsPerFrame on it. A busy machine, where results
// arriving one after another keep a few slow frames coming, stays well below that count. The time
// is only a guard: the device draws what the steps ask for after their calls have returned, so
// what a step costs is weighed beforehand (MarkStepCost).
constexpr size_t kMarkLayerCostPerFrame = 64;
constexpr double kMarkLayerMsPerFrame = 12;
constexpr int kMarkLayerFramesWithoutIdle = 30;
// A plain shape (a box's outline, a filled rectangle, a short line) costs 1; a text box's text 3;
// a note's rounded card and lines 4; a part of a stroke 1 for every kStrokePixelsPerCost pixels its
// segments cover (their length times the stroke's width, and a round end at every point), at
// least 1: a part of a handwritten stroke is cheap, a part of long strokes across the page is not.
// The weights follow what 200 marks of one kind, drawn straight into a frame, added to it under
// Wine's software device: about 0.1-0.5 ms a plain shape, 1 ms a text box, 2 ms a note; a
// stroke of 4,990 segments across the page (about 7 million pixels) 200-350 ms.
constexpr double kStrokePixelsPerCost = 12000;
// The cost of drawing `m`, or of its points first..last when it is a stroke, on a page frameHeight
// pixels high (frameWidth wide).
size_t MarkStepCost(const MarkupObject& m, size_t first, size_t last, float frameWidth, float frameHeight);
// How many steps to draw now, the first `done` of the steps costing `costs` being drawn and the
// frame having spent `frameCost` already: all that are left without a stand-in; else as many as
// fit in what is left of the frame's cost, and at least one when the frame has spent nothing yet.
size_t MarkLayerStepsNow(const std::vector<size_t>& costs, size_t done, size_t frameCost, bool standIn);

// A part of a layer in its pixels: columns left..right - 1, rows top..bottom - 1.
struct MarkLayerArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const MarkLayerArea&) const = default;
};
// The parts a layer of w x h pixels is drawn in, one after the other (every step in each, clipped
// to it): the part shown on screen (`shown`, in the layer's pixels, widened to whole pixels and
// kept within the layer) first, so that the screen has its final picture once that part is drawn;
// then what lies above, below, left and right of it. One part, the whole layer, when it is all
// shown or none of it is. The parts cover every pixel once, so the layer ends up as drawn whole.
std::vector<MarkLayerArea> MarkLayerParts(int w, int h, float shownLeft, float shownTop, float shownRight,
                                          float shownBottom);
// Whether `inner` lies within `outer` (an empty inner lies anywhere).
bool MarkLayerAreaWithin(const MarkLayerArea& inner, const MarkLayerArea& outer);

// At most this many layers, and this many pixels in all, are kept.
constexpr size_t kMaxMarkLayers = 8;
constexpr int64_t kMarkLayerPixelBudget = 12LL * 1024 * 1024;
