/*
 * Computes where things lie, on screen and in pixels, from its arguments alone and keeps no state.
 * A frame is stored in fractions of the turned photo, so the same values serve the small preview
 * and the full-size crop. On screen the path runs from LayoutIdCardRects to the photo's rectangle
 * in its box and then to the frame over it; for the output, IdCardCropRect turns the frame into
 * pixels and PlaceIdCardSide copies the scaled card onto the canvas. Moving and resizing both end
 * in ClampIdCardFrame, which keeps the frame within the photo.
 */
#include "commands/IdCardLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

void IdCardDisplayedSize(const IdCardFrame& f, float& w, float& h) {
  bool odd = (f.rotation & 1) != 0;
  w = static_cast<float>(odd ? f.height : f.width);
  h = static_cast<float>(odd ? f.width : f.height);
}

// Goes through pixels, as the two fractions have different bases. For 4000 x 3000 and size 0.8 the
// frame is 3200 pixels wide and 3200 / 1.585 = 2019 high, which is 0.673 of the height.
float IdCardFrameHeight(const IdCardFrame& f, float size) {
  float w = 0, h = 0;
  IdCardDisplayedSize(f, w, h);
  return size * w / std::max(h, 1.0f) / kIdCardRatio;
}

void ClampIdCardFrame(IdCardFrame& f) {
  float w = 0, h = 0;
  IdCardDisplayedSize(f, w, h);
  // The width at which the frame's height reaches the whole photo: 3000 x 1000 allows 1000 x 1.585
  // / 3000 = 0.528.
  float maxSize = std::min(1.0f, h * kIdCardRatio / std::max(w, 1.0f));
  if (f.size > maxSize)
    f.size = maxSize;
  else if (f.size < kIdMinFrame)
    f.size = kIdMinFrame;  // so a maximum below the minimum wins
  // Matters for very flat photos: 8000 x 200 allows only 0.0396, so a size just raised to 0.08
  // comes down again.
  f.size = std::min(f.size, maxSize);
  float hf = IdCardFrameHeight(f, f.size);
  // std::clamp needs its lower bound not to exceed the upper one. The inner maximum ensures that
  // when the frame fills the photo and rounding could put the two in the wrong order.
  f.cx = std::clamp(f.cx, f.size / 2, std::max(f.size / 2, 1 - f.size / 2));
  f.cy = std::clamp(f.cy, hf / 2, std::max(hf / 2, 1 - hf / 2));
}

void ResizeIdCardFrame(IdCardFrame& f, const IdCardFrame& start, float dx, float dy) {
  float w = 0, h = 0;
  IdCardDisplayedSize(start, w, h);
  // The vertical drag is converted to a width: 0.1 of 3000 pixels is 300, times 1.585 is 476, and
  // over 4000 that makes 0.119. The larger of this and dx is added to the starting size.
  float newSize = std::max(std::max(dy * kIdCardRatio * h / std::max(w, 1.0f), dx) + start.size, kIdMinFrame);
  f.size = newSize;
  // Left edge plus half the new size, so the left edge stays put; the next line does the same for
  // the top. The clamp can still shift the frame if it would pass the photo's edge.
  f.cx = start.cx - start.size / 2 + newSize / 2;
  f.cy = start.cy - IdCardFrameHeight(start, start.size) / 2 + IdCardFrameHeight(start, newSize) / 2;
  ClampIdCardFrame(f);
}

void MoveIdCardFrame(IdCardFrame& f, const IdCardFrame& start, float dx, float dy) {
  f.cx = start.cx + dx;
  f.cy = start.cy + dy;
  ClampIdCardFrame(f);
}

IdCardRects LayoutIdCardRects(float clientWidth, float clientHeight, float s, float createText, float cancelText) {
  IdCardRects r;
  // Rounded to whole pixels so the dialog's corner does not fall between two.
  float left = std::round((clientWidth - 660 * s) / 2);
  float top = std::round((clientHeight - 424 * s) / 2);
  r.dialog = UiRect{left, top, left + 660 * s, top + 424 * s};
  const float boxTop = top + 118 * s, boxW = 296 * s, boxH = 230 * s;
  // The widths add up to the dialog's 660: 24 + 296 + 20 + 296 + 24.
  const float frontLeft = left + 24 * s, backLeft = frontLeft + boxW + 20 * s;
  r.parts[kIdFrontBox] = UiRect{frontLeft, boxTop, frontLeft + boxW, boxTop + boxH};
  r.parts[kIdBackBox] = UiRect{backLeft, boxTop, backLeft + boxW, boxTop + boxH};
  for (int side = 0; side < 2; ++side) {
    const UiRect& box = r.parts[side];
    r.parts[kIdFrontTurn + side] = UiRect{box.right - 34 * s, box.top - 28 * s, box.right, box.top - 4 * s};
  }
  const float buttonTop = r.dialog.bottom - 56 * s, buttonBottom = r.dialog.bottom - 24 * s;
  // Grows with a longer label but never falls below 96 scaled pixels. The cancel button is placed
  // from this button's left edge, so this one has to be laid out first.
  float createW = std::max(createText + 32 * s, 96 * s);
  float createRight = r.dialog.right - 24 * s;
  r.parts[kIdCreate] = UiRect{createRight - createW, buttonTop, createRight, buttonBottom};
  float cancelW = std::max(cancelText + 32 * s, 84 * s);
  float cancelRight = r.parts[kIdCreate].left - 10 * s;
  r.parts[kIdCancel] = UiRect{cancelRight - cancelW, buttonTop, cancelRight, buttonBottom};
  return r;
}

UiRect IdCardPhotoRectIn(const UiRect& box, const IdCardFrame& f, float s) {
  float w = 0, h = 0;
  IdCardDisplayedSize(f, w, h);
  float boxW = box.right - box.left, boxH = box.bottom - box.top;
  // The tighter direction decides. At scale 1 the box of 296 x 230 leaves 284 x 218, and a 4000 x
  // 3000 photo gets 0.071, so it shows as 284 x 213.
  float k = std::min((boxH - 12 * s) / std::max(h, 1.0f), (boxW - 12 * s) / std::max(w, 1.0f));
  float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  return UiRect{cx - w * k / 2, cy - h * k / 2, cx + w * k / 2, cy + h * k / 2};
}

UiRect IdCardFrameRectIn(const UiRect& p, const IdCardFrame& f) {
  float pw = p.right - p.left, ph = p.bottom - p.top;
  float hf = IdCardFrameHeight(f, f.size);
  return UiRect{p.left + (f.cx - f.size / 2) * pw, p.top + (f.cy - hf / 2) * ph, p.left + (f.cx + f.size / 2) * pw,
                p.top + (f.cy + hf / 2) * ph};
}

int IdCardHitTestIn(const IdCardRects& r, bool frontHasPhoto, bool backHasPhoto, float x, float y) {
  if (frontHasPhoto && RectContains(r.parts[kIdFrontTurn], x, y)) return kIdFrontTurn;
  if (backHasPhoto && RectContains(r.parts[kIdBackTurn], x, y)) return kIdBackTurn;
  for (int part : {kIdFrontBox, kIdBackBox, kIdCancel, kIdCreate})
    if (RectContains(r.parts[part], x, y)) return part;
  return -1;
}

int ChooseIdCardDropSide(const IdCardRects& r, bool frontHasPhoto, bool backHasPhoto, float x, float y,
                         bool first) {
  const bool inFront = first && RectContains(r.parts[kIdFrontBox], x, y);
  const bool inBack = first && RectContains(r.parts[kIdBackBox], x, y);
  // For a drop outside both boxes the front is filled first, then the back; with both taken, the
  // back's photo is the one replaced.
  int side = inBack ? 1 : (inFront ? 0 : (frontHasPhoto ? 1 : 0));
  const bool has[2] = {frontHasPhoto, backHasPhoto};
  const bool inChosen = side == 0 ? inFront : inBack;
  if (has[side] && !has[1 - side] && !inChosen) side = 1 - side;
  return side;
}

// w and h must be the size after the turn. With cx 0.5, size 0.75 and 4000 x 3000 the crop starts
// at 500, 553 and measures 3000 x 1892. An empty photo gives the default 1 x 1 crop.
IdCardCrop IdCardCropRect(const IdCardFrame& f, uint32_t w, uint32_t h) {
  IdCardCrop crop;
  if (w == 0 || h == 0) return crop;
  const double hf = IdCardFrameHeight(f, f.size);
  double left = std::trunc((f.cx - f.size / 2.0) * w), top = std::trunc((f.cy - hf / 2.0) * h);
  // The corner stops at the last pixel, so at least one column and one row remain for the crop.
  left = std::clamp(left, 0.0, static_cast<double>(w - 1));
  top = std::clamp(top, 0.0, static_cast<double>(h - 1));
  crop.left = static_cast<uint32_t>(left);
  crop.top = static_cast<uint32_t>(top);
  // Cut at the photo's edge, since a clip rectangle reaching beyond its source is refused by WIC.
  double width = std::min(std::trunc(static_cast<double>(f.size) * w), static_cast<double>(w - crop.left));
  double height = std::min(std::trunc(hf * h), static_cast<double>(h - crop.top));
  crop.width = static_cast<uint32_t>(std::max(1.0, width));
  crop.height = static_cast<uint32_t>(std::max(1.0, height));
  return crop;
}

bool MakeIdCardCanvas(std::vector<uint8_t>& canvas) {
  try {
    canvas.assign(static_cast<size_t>(kIdCanvasWidth) * 3 * kIdCanvasHeight, 0xFF);
    return true;
  } catch (const std::bad_alloc&) {
    canvas.clear();
    canvas.shrink_to_fit();
    return false;
  }
}

void PlaceIdCardSide(std::vector<uint8_t>& canvas, int side, const uint8_t* card) {
  const size_t stride = static_cast<size_t>(kIdCanvasWidth) * 3, cardStride = static_cast<size_t>(kIdCardWidth) * 3;
  // Does nothing without a card or with a canvas that is too small, as the copies below do not
  // check their bounds.
  if (!card || canvas.size() < stride * kIdCanvasHeight) return;
  const int firstRow = side == 0 ? kIdFrontRow : kIdBackRow;
  // Only the card's own bytes in each row are replaced, from byte 734 x 3 = 2202 on. The front
  // fills rows 947 to 1584 and the back 2034 to 2671, so the two never overlap and both end before
  // row 3508.
  for (int y = 0; y < kIdCardHeight; ++y)
    std::memcpy(&canvas[(firstRow + y) * stride + kIdCardColumn * 3], card + y * cardStride, cardStride);
}
