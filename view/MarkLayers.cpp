#include "view/MarkLayers.h"

#include <d2d1_1.h>
#include <d2d1_1helper.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "shell/AppState.h"
#include "shell/Fingerprint.h"
#include "shell/Graphics.h"
#include "shell/PictureCache.h"
#include "view/MarkLayerRules.h"

namespace {

PictureCache gMarkLayerCache{kMaxMarkLayers, kMarkLayerPixelBudget};

// Where within a pixel each layer was drawn, and where its page was asked for last.
std::map<uint64_t, MarkLayerPlace> gPlaces;
bool gAnotherFrame = false;

// The transform with its turn snapped to exact quarter turns; false for any other transform.
bool QuarterTurn(D2D1_MATRIX_3X2_F& m) {
  auto snap = [](float& v) {
    if (std::fabs(v) < 1e-4f) v = 0;
    else if (std::fabs(v - 1) < 1e-4f) v = 1;
    else if (std::fabs(v + 1) < 1e-4f) v = -1;
    else return false;
    return true;
  };
  if (!snap(m._11) || !snap(m._12) || !snap(m._21) || !snap(m._22)) return false;
  return (m._11 != 0 && m._22 != 0 && m._12 == 0 && m._21 == 0) ||
         (m._12 != 0 && m._21 != 0 && m._11 == 0 && m._22 == 0);
}

D2D1_POINT_2F Apply(const D2D1_MATRIX_3X2_F& m, float x, float y) {
  return D2D1::Point2F(x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32);
}

}  // namespace

bool DrawMarkLayer(int32_t pageId, uint64_t fingerprint, const D2D1_RECT_F& frame, float opacity,
                   const std::function<void(const D2D1_MATRIX_3X2_F& transform)>& draw) {
  if (!gD2DContext) return false;
  D2D1_MATRIX_3X2_F turn;
  gD2DContext->GetTransform(&turn);
  const D2D1_MATRIX_3X2_F given = turn;
  if (!QuarterTurn(turn)) return false;
  // The page's rectangle on the device.
  const D2D1_POINT_2F a = Apply(turn, frame.left, frame.top), b = Apply(turn, frame.right, frame.bottom);
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
  // A margin for what stands out of the page: arrow heads and strokes along its edges.
  const float pad = std::ceil(24 * gScale);
  const int pw = static_cast<int>(std::ceil(w + 1 + 2 * pad)), ph = static_cast<int>(std::ceil(h + 1 + 2 * pad));
  if (!(w > 0) || !(h > 0) || !MarkLayerSizeAllowed(pw, ph)) return false;

  Fingerprint key;  // one layer per page, size and turn (the page in the view and its thumbnail)
  key.Value(pageId);
  key.Value(w);
  key.Value(h);
  key.Value(turn._11);
  key.Value(turn._12);
  key.Value(turn._21);
  key.Value(turn._22);
  if (gPlaces.size() > 4 * kMaxMarkLayers) gPlaces.clear();
  MarkLayerPlace& place = gPlaces[key.h];
  const MarkLayerOffset now{x0 - std::floor(x0), y0 - std::floor(y0)};
  const MarkLayerOffset used = ChooseMarkLayerOffset(place, fingerprint, now);
  if (!(used == now)) gAnotherFrame = true;  // copied as it was while moving; drawn sharp once at rest

  // The layer's top-left pixel on the device; the page lies `pad` plus the offset into it.
  const float left = x0 - used.x - pad, top = y0 - used.y - pad;
  Fingerprint layerFingerprint;
  layerFingerprint.Value(fingerprint);
  layerFingerprint.Value(used.x);
  layerFingerprint.Value(used.y);
  const D2D1_MATRIX_3X2_F into = turn * D2D1::Matrix3x2F::Translation(-left, -top);
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
  const bool ok = DrawCachedPicture(
      gMarkLayerCache, key.h, layerFingerprint.h, pw, ph,
      D2D1::RectF(left, top, left + static_cast<float>(pw), top + static_cast<float>(ph)), opacity,
      [&] { draw(into); });
  gD2DContext->SetTransform(given);
  if (ok) NoteMarkLayerDrawn(place, fingerprint, used, now);
  return ok;
}

bool MarkLayersWantAnotherFrame() {
  const bool want = gAnotherFrame;
  gAnotherFrame = false;
  return want;
}

void ReleaseMarkLayers() {
  ReleasePictureCache(gMarkLayerCache);
  gPlaces.clear();
}
