// Cached pictures of pages' marks. A page with many marks costs one bitmap copy per frame instead
// of a draw per mark; its picture is drawn again only when the marks' fingerprint, the page's
// size or turn on screen, or its place within a pixel changes. While the page moves (a scroll),
// the picture is copied to the new place as it is and drawn again once the page rests. When the
// same marks are to be drawn at a new size (a zoom) or place, the picture is drawn a few steps per
// frame, the old picture scaled to the page standing in until it is done; marks that changed are
// drawn at once. A few layers are kept, the least recently used given up first. UI thread only,
// inside a drawing pass.
#pragma once

#include <d2d1.h>

#include <cstdint>
#include <functional>
#include <vector>

// Draws the marks of page `pageId` over `frame` (the page's unturned rectangle under the current
// transform, which must turn by quarter turns only) at that opacity from its layer. The marks are
// drawn in steps (a mark, or a part of a long stroke) of the costs `stepCosts` (MarkLayerRules.h);
// when the layer must be drawn,
// `drawStep(i, transform)` is called for steps in order, with gD2DContext pointing at the layer:
// it draws step i into `frame` under the transform it is given. False when no layer can be had
// (a transform that is not a quarter turn, too large, no device, the drawing failed): the caller
// then draws the marks itself.
bool DrawMarkLayer(int32_t pageId, uint64_t fingerprint, const D2D1_RECT_F& frame, float opacity,
                   const std::vector<size_t>& stepCosts,
                   const std::function<void(size_t step, const D2D1_MATRIX_3X2_F& transform)>& drawStep);

// True once after a frame that copied a layer as it was while its page moved (one more frame then
// draws it sharp where the page rests), or that drew a part of a layer (the next frame draws
// more). Called once at the end of every frame: the next frame has its own steps to draw.
bool MarkLayersWantAnotherFrame();

// True while a layer is drawn over frames (an older picture stands in for it meanwhile).
bool MarkLayersDrawing();

// Drops every layer (device loss, a new document).
void ReleaseMarkLayers();
