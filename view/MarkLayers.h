// Cached pictures of pages' marks. A page with many marks costs one bitmap copy per frame instead
// of a draw per mark; its picture is drawn again only when the marks' fingerprint, the page's
// size or turn on screen, or its place within a pixel changes. While the page moves (a scroll),
// the picture is copied to the new place as it is and drawn again once the page rests. When the
// same marks are to be drawn at a new size (a zoom) or place, the old picture scaled to the page
// stands in while the new one is drawn between frames, a bounded share at a time, while the
// window has nothing else to do (DrawMarkLayersBetweenFrames); marks that changed are drawn at
// once. A layer is drawn first where the screen shows its page, then around it: once the part on
// screen is drawn the screen shows the new picture, and the rest follows between frames. A few
// layers are kept, the least recently used given up first. UI thread only.
#pragma once

#include <d2d1.h>

#include <cstdint>
#include <functional>
#include <vector>

// What a page's layer is drawn from: the fingerprint of the marks it shows, the cost of each of
// its steps (a mark, or a part of a long stroke; MarkLayerRules.h) and `drawStep(i, transform)`,
// which draws step i under the transform it is given, with gD2DContext pointing at the layer.
struct MarkLayerPlan {
  uint64_t fingerprint = 0;
  std::vector<size_t> costs;
  std::function<void(size_t step, const D2D1_MATRIX_3X2_F& transform)> drawStep;
};

// Draws the marks of page `pageId` over `frame` (the page's unturned rectangle under the current
// transform, which must turn by quarter turns only) at that opacity from its layer, inside a
// frame. `plan` tells what the layer shows now; it is kept with a layer that is drawn between
// frames and asked again before each share, so it must hold nothing that the frame ends (a
// changed fingerprint then gives the layer up). False when no layer can be had (a transform
// that is not a quarter turn, too large, no device, the drawing failed): the caller then draws
// the marks itself. `shown`, when given, is the part of the device the page is shown in (the
// frame's clip, on the device): a layer is drawn there first.
bool DrawMarkLayer(int32_t pageId, const D2D1_RECT_F& frame, float opacity,
                   const std::function<MarkLayerPlan()>& plan, const D2D1_RECT_F* shown = nullptr);

// Draws a share of a layer that waits to be drawn (an older picture standing in for it), outside
// any frame, and waits until the device has drawn it, so that the next frame does not pay for it.
// The message loop calls it whenever it has no message and no frame to draw; true when it drew
// something (the loop then looks for messages and calls it again rather than sleeping). A layer
// finished here asks for the frame that shows it.
bool DrawMarkLayersBetweenFrames();

// True once after a frame that copied a layer as it was while its page moved (one more frame then
// draws it sharp where the page rests). Called once at the end of every frame: the next frame has
// its own share to draw.
bool MarkLayersWantAnotherFrame();

// True while a layer waits to be drawn, also where the screen does not show it.
bool MarkLayersDrawing();
// True when the frame drawn last showed an older picture of a page's marks in place of one still
// being drawn (false once every picture on screen is final, even while the parts of a layer off
// screen are still being drawn).
bool MarkLayersStandingIn();

// Drops every layer (device loss, a new document).
void ReleaseMarkLayers();
