// Cached pictures of pages' marks. A page with many marks costs one bitmap copy per frame instead
// of a draw per mark; its picture is drawn again only when the marks' fingerprint, the page's
// size or turn on screen, or its place within a pixel changes. While the page moves (a scroll),
// the picture is copied to the new place as it is and drawn again once the page rests. A few
// layers are kept, the least recently used given up first. UI thread only, inside a drawing pass.
#pragma once

#include <d2d1.h>

#include <cstdint>
#include <functional>

// Draws the marks of page `pageId` over `frame` (the page's unturned rectangle under the current
// transform, which must turn by quarter turns only) at that opacity from its layer. When the
// layer must be drawn, `draw` is called first with gD2DContext pointing at the layer: it draws the
// marks into `frame` under the transform it is given. False when no layer can be had (a
// transform that is not a quarter turn, too large, no device, the drawing failed): the caller
// then draws the marks itself.
bool DrawMarkLayer(int32_t pageId, uint64_t fingerprint, const D2D1_RECT_F& frame, float opacity,
                   const std::function<void(const D2D1_MATRIX_3X2_F& transform)>& draw);

// True once after a frame that copied a layer as it was while its page moved: one more frame then
// draws it sharp where the page rests.
bool MarkLayersWantAnotherFrame();

// Drops every layer (device loss, a new document).
void ReleaseMarkLayers();
