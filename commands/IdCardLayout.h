// The ID card copy's geometry as plain functions: the crop frame over each photo (always of the
// card's proportions, 85.6 x 54 mm), the dialog's rectangles and hit test, the crop in photo
// pixels, and the A4 page that receives both sides at actual size (300 pixels per inch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/UiRect.h"

constexpr float kIdCardRatio = 1.5851852f;  // width / height of the card
constexpr int kIdCanvasWidth = 2480;        // A4 at 300 pixels per inch
constexpr int kIdCanvasHeight = 3508;
constexpr int kIdCardWidth = 1011;          // 85.6 mm at 300 pixels per inch
constexpr int kIdCardHeight = 638;          // 54 mm
constexpr int kIdCardColumn = 734;          // the card centred across the page
constexpr int kIdFrontRow = 947;            // trunc(0.27 x 3508)
constexpr int kIdBackRow = 2034;            // trunc(0.58 x 3508)
constexpr float kIdMinFrame = 0.08f;        // the smallest frame, as a fraction of the photo's width

// A photo as the dialog shows it and the crop frame over it.
struct IdCardFrame {
  int rotation = 0;       // quarter turns clockwise added by the user (low two bits used)
  uint32_t width = 0;     // the photo as decoded, before the user's rotation
  uint32_t height = 0;
  float cx = 0.5f;        // frame centre in fractions of the displayed (turned) photo
  float cy = 0.5f;
  float size = 0.8f;      // frame width as a fraction of the displayed photo's width
};

// The photo's width and height as displayed (swapped for an odd rotation).
void IdCardDisplayedSize(const IdCardFrame& f, float& w, float& h);
// The frame's height as a fraction of the displayed height, for a frame width `size`.
float IdCardFrameHeight(const IdCardFrame& f, float size);
// Keeps the frame inside the photo and between kIdMinFrame and the largest that fits.
void ClampIdCardFrame(IdCardFrame& f);
// A drag of the resize handle by (dx, dy) fractions of the photo from the frame `start`: the size
// follows the larger of the horizontal drag and the vertical drag's card-width equivalent, the
// top-left corner stays, then the frame is clamped.
void ResizeIdCardFrame(IdCardFrame& f, const IdCardFrame& start, float dx, float dy);
// A move by (dx, dy) fractions of the photo from the frame `start`, then clamped.
void MoveIdCardFrame(IdCardFrame& f, const IdCardFrame& start, float dx, float dy);

// The dialog's parts in client pixels.
enum IdCardPart { kIdFrontBox = 0, kIdBackBox = 1, kIdFrontTurn = 2, kIdBackTurn = 3, kIdCancel = 4, kIdCreate = 5 };
struct IdCardRects {
  UiRect dialog;
  UiRect parts[6];
};
// createText and cancelText: the widths of the two button labels (text format 10).
IdCardRects LayoutIdCardRects(float clientWidth, float clientHeight, float scale, float createText, float cancelText);
// The photo inside its box, as large as fits with 6 px (scaled) to spare on each side.
UiRect IdCardPhotoRectIn(const UiRect& box, const IdCardFrame& f, float scale);
// The frame on screen over the photo rectangle.
UiRect IdCardFrameRectIn(const UiRect& photo, const IdCardFrame& f);
// The part under the point (turn buttons only over a side with a photo), or -1.
int IdCardHitTestIn(const IdCardRects& rects, bool frontHasPhoto, bool backHasPhoto, float x, float y);

// The side a dropped file goes to. The first file of a drop goes to the box under the point (the
// back's box tested first); otherwise, and for every further file, to the back once the front has
// a photo, else to the front. A side so chosen that has a photo gives way to an empty other side,
// unless the point lies in the chosen side's own box.
int ChooseIdCardDropSide(const IdCardRects& rects, bool frontHasPhoto, bool backHasPhoto, float x, float y,
                         bool first);

// The frame as a crop of the turned full-size photo (w x h pixels).
struct IdCardCrop {
  uint32_t left = 0, top = 0, width = 1, height = 1;
};
IdCardCrop IdCardCropRect(const IdCardFrame& f, uint32_t w, uint32_t h);

// The white page, 24-bit BGR, kIdCanvasWidth x kIdCanvasHeight. False when the memory cannot be
// had (the caller says so).
bool MakeIdCardCanvas(std::vector<uint8_t>& canvas);
// Copies a card picture (kIdCardWidth x kIdCardHeight, BGR, rows of kIdCardWidth x 3 bytes) onto
// the canvas at the place of side 0 (front) or 1 (back).
void PlaceIdCardSide(std::vector<uint8_t>& canvas, int side, const uint8_t* card);
