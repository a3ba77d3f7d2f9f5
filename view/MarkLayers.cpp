#include "view/MarkLayers.h"

#include <d2d1_1.h>
#include <d2d1_1helper.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "shell/AppState.h"
#include "shell/Fingerprint.h"
#include "shell/Graphics.h"
#include "shell/PictureCache.h"
#include "shell/UiClock.h"
#include "view/MarkLayerRules.h"

namespace {

// One page's picture of its marks at one size and turn on screen, finished or being drawn.
struct Layer {
  uint64_t key = 0;  // page, size and turn
  int32_t pageId = 0;
  D2D1_MATRIX_3X2_F turn{};  // snapped to quarter turns
  float w = 0, h = 0;        // the page's size on the device
  float pad = 0;             // the margin around the page in the picture
  uint64_t fingerprint = 0;  // of the marks it shows
  MarkLayerOffset at;        // where within a pixel the page lies in it
  int pw = 0, ph = 0;        // the picture's size; it is the bitmap's top-left part
  ID2D1Bitmap1* bitmap = nullptr;  // owned
  int capacityX = 0, capacityY = 0;
  bool finished = false;
  // The parts it is drawn in, one after the other (the first is what the screen showed when it was
  // begun), how many are done, and the steps done of the next one.
  std::vector<MarkLayerArea> parts;
  size_t partsDone = 0;
  size_t stepsDone = 0;
  bool shownUnfinished = false;  // a frame showed its first part before the rest was drawn
  uint64_t lastUse = 0;
  // While being drawn: what it shows and how, and the transform from the page's frame into it.
  std::function<MarkLayerPlan()> plan;
  D2D1_MATRIX_3X2_F into{};
};

std::vector<Layer> gLayers;
// Draws into the layers, beside the frame's own context, which is in the middle of its frame.
ID2D1DeviceContext* gLayerContext = nullptr;
uint64_t gTick = 0;
// This frame's steps of layers drawn while a stand-in shows: their cost, and since when (-1 none
// yet).
size_t gCostThisFrame = 0;
double gFirstStepMs = -1;

// Where within a pixel each page's layer was drawn, and where its page was asked for last.
std::map<uint64_t, MarkLayerPlace> gPlaces;
bool gAnotherFrame = false;
// Whether this frame, and the frame drawn last, showed an older picture of a page's marks.
bool gStandInThisFrame = false, gStandInLastFrame = false;
// Frames drawn since the window was last idle (DrawMarkLayersBetweenFrames was called).
int gFramesWithoutIdle = 0;
// Tells when the device has drawn what it was asked for.
ID3D11Query* gDeviceDone = nullptr;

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

bool SameTurn(const D2D1_MATRIX_3X2_F& a, const D2D1_MATRIX_3X2_F& b) {
  return a._11 == b._11 && a._12 == b._12 && a._21 == b._21 && a._22 == b._22;
}

D2D1_POINT_2F Apply(const D2D1_MATRIX_3X2_F& m, float x, float y) {
  return D2D1::Point2F(x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32);
}

int64_t PixelsHeld() {
  int64_t n = 0;
  for (const Layer& l : gLayers) n += static_cast<int64_t>(l.capacityX) * l.capacityY;
  return n;
}

void Drop(size_t i) {
  if (gLayers[i].bitmap) gLayers[i].bitmap->Release();
  gLayers.erase(gLayers.begin() + static_cast<std::ptrdiff_t>(i));
}

// The least recently used layer other than `keep` (a key whose layers stay), or -1.
int LeastRecent(uint64_t keep) {
  int found = -1;
  for (size_t i = 0; i < gLayers.size(); ++i)
    if (gLayers[i].key != keep && (found < 0 || gLayers[i].lastUse < gLayers[static_cast<size_t>(found)].lastUse))
      found = static_cast<int>(i);
  return found;
}

// A layer being drawn for the key with an empty bitmap of at least pw x ph pixels, made room for
// within the count and pixel limits. Null when no bitmap can be had.
Layer* StartLayer(uint64_t key, int pw, int ph) {
  ID2D1Bitmap1* reuse = nullptr;
  int cx = 0, cy = 0;
  // The layer this key was being drawn into gives its bitmap when it is large enough.
  for (size_t i = 0; i < gLayers.size(); ++i) {
    if (gLayers[i].key == key && !gLayers[i].finished) {
      if (gLayers[i].capacityX >= pw && gLayers[i].capacityY >= ph) {
        std::swap(reuse, gLayers[i].bitmap);
        cx = gLayers[i].capacityX;
        cy = gLayers[i].capacityY;
      }
      Drop(i);
      break;
    }
  }
  if (!reuse) {
    cx = (pw + 63) / 64 * 64;
    cy = (ph + 63) / 64 * 64;
  }
  const int64_t need = static_cast<int64_t>(cx) * cy;
  if (need > kMarkLayerPixelBudget) {
    if (reuse) reuse->Release();
    return nullptr;
  }
  // Up to one finished layer for the key stays beside the new one (it stands in while the new one
  // is drawn), so the key's layers are spared only while there is room.
  while (!gLayers.empty() && (gLayers.size() + 1 > kMaxMarkLayers || PixelsHeld() + need > kMarkLayerPixelBudget)) {
    int victim = LeastRecent(key);
    if (victim < 0) victim = 0;
    Drop(static_cast<size_t>(victim));
  }
  if (!reuse) {
    reuse = MakeTargetBitmapOn(gLayerContext, cx, cy);
    if (!reuse) return nullptr;
  }
  Layer l;
  l.key = key;
  l.bitmap = reuse;
  l.capacityX = cx;
  l.capacityY = cy;
  gLayers.push_back(l);
  return &gLayers.back();
}

// Whether this frame may still draw steps of layers while stand-ins show.
bool FrameStepTimeLeft() { return gFirstStepMs < 0 || GetNowMs() - gFirstStepMs < kMarkLayerMsPerFrame; }

// Draws steps of a layer being drawn, within its next part: at most its next `count` steps, and
// with `timed` only while this frame's time for them lasts (the first step of a frame is always
// drawn). False when the drawing failed.
bool DrawSteps(Layer& l, const std::vector<size_t>& costs, size_t count, bool timed, const D2D1_MATRIX_3X2_F& into,
               const std::function<void(size_t, const D2D1_MATRIX_3X2_F&)>& drawStep) {
  ID2D1DeviceContext* dc = gLayerContext;
  dc->SetTarget(l.bitmap);
  dc->SetTransform(D2D1::Matrix3x2F::Identity());
  dc->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);  // the bitmap is transparent
  dc->BeginDraw();
  if (l.partsDone == 0 && l.stepsDone == 0) dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  // Whole pixels, aliased: each pixel is drawn in one part only, with every step in order.
  const bool clip = l.parts.size() > 1 && l.partsDone < l.parts.size();
  if (clip) {
    const MarkLayerArea& a = l.parts[l.partsDone];
    dc->PushAxisAlignedClip(D2D1::RectF(static_cast<float>(a.left), static_cast<float>(a.top),
                                        static_cast<float>(a.right), static_cast<float>(a.bottom)),
                            D2D1_ANTIALIAS_MODE_ALIASED);
  }
  ID2D1DeviceContext* frameContext = gD2DContext;
  gD2DContext = dc;  // drawing code uses the shared brush and caches, made on the same device
  const size_t steps = costs.size();
  const size_t end = std::min(steps, l.stepsDone + count);
  size_t i = l.stepsDone;
  for (; i < end; ++i) {
    if (timed) {
      if (!FrameStepTimeLeft()) break;
      if (gFirstStepMs < 0) gFirstStepMs = GetNowMs();
      gCostThisFrame += costs[i];
    }
    drawStep(i, into);
  }
  gD2DContext = frameContext;
  if (clip) dc->PopAxisAlignedClip();
  const bool ok = SUCCEEDED(dc->EndDraw());
  dc->SetTarget(nullptr);
  l.stepsDone = i;
  if (ok && i == steps) {
    ++l.partsDone;
    l.stepsDone = 0;
  }
  l.finished = ok && l.partsDone >= l.parts.size();
  return ok;
}

// The finished layer replaces the one it was drawn for, and any other of its key; answers its
// new place.
Layer& Complete(Layer* building) {
  Layer done = *building;
  building->bitmap = nullptr;
  done.plan = nullptr;
  for (size_t i = gLayers.size(); i-- > 0;)
    if (gLayers[i].key == done.key) Drop(i);
  gLayers.push_back(done);
  return gLayers.back();
}

void DropLayer(const Layer* layer) {
  for (size_t i = 0; i < gLayers.size(); ++i)
    if (&gLayers[i] == layer) {
      Drop(i);
      return;
    }
}

// Waits until the device has drawn everything asked of it so far, so that the next frame does
// not find it still busy; input arriving meanwhile ends the wait (the device goes on drawing).
void WaitForDevice() {
  if (!gD3DDevice) return;
  ID3D11DeviceContext* immediate = nullptr;
  gD3DDevice->GetImmediateContext(&immediate);
  if (!immediate) return;
  if (!gDeviceDone) {
    const D3D11_QUERY_DESC event{D3D11_QUERY_EVENT, 0};
    if (FAILED(gD3DDevice->CreateQuery(&event, &gDeviceDone))) gDeviceDone = nullptr;
  }
  if (gDeviceDone) {
    immediate->End(gDeviceDone);
    BOOL done = FALSE;
    while (immediate->GetData(gDeviceDone, &done, sizeof done, 0) == S_FALSE) {
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_INPUT) == WAIT_OBJECT_0) break;
    }
  }
  immediate->Release();
}

// Draws a finished layer so that its page covers the page at (x0, y0), w x h on the device.
void DrawLayerOver(const Layer& l, float x0, float y0, float w, float h, float opacity) {
  const float sx = w / l.w, sy = h / l.h;
  const float left = x0 - (l.pad + l.at.x) * sx, top = y0 - (l.pad + l.at.y) * sy;
  const D2D1_RECT_F dest =
      D2D1::RectF(left, top, left + static_cast<float>(l.pw) * sx, top + static_cast<float>(l.ph) * sy);
  const D2D1_RECT_F source = D2D1::RectF(0, 0, static_cast<float>(l.pw), static_cast<float>(l.ph));
  // A picture copied pixel for pixel (the page at rest, at the layer's size) needs no filtering,
  // which a software device pays for at every pixel; a scaled or shifted one does.
  const bool exact = sx == 1 && sy == 1 && left == std::floor(left) && top == std::floor(top);
  gD2DContext->DrawBitmap(l.bitmap, dest, opacity,
                          exact ? D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR : D2D1_INTERPOLATION_MODE_LINEAR, &source,
                          nullptr);
}

}  // namespace

bool DrawMarkLayer(int32_t pageId, const D2D1_RECT_F& frame, float opacity,
                   const std::function<MarkLayerPlan()>& plan, const D2D1_RECT_F* shown) {
  if (!gD2DContext || !gD2DDevice) return false;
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
  if (!gLayerContext && FAILED(gD2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &gLayerContext)))
    gLayerContext = nullptr;
  if (!gLayerContext) return false;
  const MarkLayerPlan shows = plan();
  const uint64_t fingerprint = shows.fingerprint;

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
  place.asked = true;
  place.askedAt = now;

  // The layer's top-left pixel on the device; the page lies `pad` plus the offset into it.
  const float left = x0 - used.x - pad, top = y0 - used.y - pad;
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
  auto finish = [&](Layer& l) {
    l.lastUse = ++gTick;
    DrawLayerOver(l, x0, y0, w, h, opacity);
    gD2DContext->SetTransform(given);
    NoteMarkLayerDrawn(place, fingerprint, used, now);
    return true;
  };
  auto fits = [&](const Layer& l) {
    return l.key == key.h && l.fingerprint == fingerprint && l.at == used && l.pw == pw && l.ph == ph;
  };
  for (Layer& l : gLayers)
    if (l.finished && fits(l)) return finish(l);

  // The picture must be drawn (again). Another finished picture of the same marks on this page,
  // at another size or place within a pixel, stands in for it, scaled to the page, while it is
  // drawn between frames; with none, it is drawn whole in this frame.
  const Layer* standIn = nullptr;
  for (const Layer& l : gLayers)
    if (l.finished && l.pageId == pageId && l.fingerprint == fingerprint && SameTurn(l.turn, turn) &&
        (!standIn || l.lastUse > standIn->lastUse))
      standIn = &l;
  const uint64_t standInKey = standIn ? standIn->key : 0;
  const uint64_t standInUse = standIn ? standIn->lastUse : 0;

  Layer* building = nullptr;
  for (Layer& l : gLayers)
    if (!l.finished && fits(l)) building = &l;
  if (!building) {
    building = StartLayer(key.h, pw, ph);
    if (!building) {
      gD2DContext->SetTransform(given);
      return false;
    }
    building->pageId = pageId;
    building->turn = turn;
    building->w = w;
    building->h = h;
    building->pad = pad;
    building->fingerprint = fingerprint;
    building->at = used;
    building->pw = pw;
    building->ph = ph;
  }
  // StartLayer may have moved the layers: the stand-in is found again by its key and last use.
  standIn = nullptr;
  if (standInUse > 0)
    for (const Layer& l : gLayers)
      if (l.finished && l.key == standInKey && l.lastUse == standInUse) standIn = &l;

  // What of the layer the screen shows now, in its pixels.
  const std::vector<MarkLayerArea> partsNow =
      shown ? MarkLayerParts(pw, ph, shown->left - left, shown->top - top, shown->right - left, shown->bottom - top)
            : std::vector<MarkLayerArea>{MarkLayerArea{0, 0, pw, ph}};
  if (building->parts.empty()) building->parts = partsNow;
  const MarkLayerArea shownNow = partsNow.front();
  auto shownDone = [&](const Layer& l) {
    return l.partsDone >= 1 && !l.parts.empty() && MarkLayerAreaWithin(shownNow, l.parts.front());
  };

  const D2D1_MATRIX_3X2_F into = turn * D2D1::Matrix3x2F::Translation(-left, -top);
  building->plan = plan;
  building->into = into;
  building->lastUse = ++gTick;  // the layer asked for last is drawn first between frames
  bool ok = true;
  if (!standIn) {
    // Nothing else to show: drawn in this frame until what the screen shows is final (the part
    // shown first, the rest between frames; all of it when the page has moved since).
    while (ok && !building->finished && !shownDone(*building))
      ok = DrawSteps(*building, shows.costs, shows.costs.size() - building->stepsDone, false, into, shows.drawStep);
  } else if (gFramesWithoutIdle >= kMarkLayerFramesWithoutIdle) {
    // The window has not been idle for many frames: this frame draws a share itself, unless the
    // frame's share is spent (the layer's context is then not even set up). It asks for no
    // frame: the frames that keep coming draw the rest, or the window once it is idle.
    const size_t count = MarkLayerStepsNow(shows.costs, building->stepsDone, gCostThisFrame, true);
    if (count > 0 && FrameStepTimeLeft())
      ok = DrawSteps(*building, shows.costs, count, true, into, shows.drawStep);
  }
  if (!ok) {
    DropLayer(building);
    gD2DContext->SetTransform(given);
    return false;
  }
  if (building->finished) return finish(Complete(building));
  if (shownDone(*building)) {  // what shows is final; the rest is drawn between frames
    building->shownUnfinished = true;
    return finish(*building);
  }
  gStandInThisFrame = true;
  if (standIn) {
    for (Layer& l : gLayers)
      if (&l == standIn) l.lastUse = ++gTick;
    DrawLayerOver(*standIn, x0, y0, w, h, opacity);
  }
  gD2DContext->SetTransform(given);
  return true;
}

bool DrawMarkLayersBetweenFrames() {
  gFramesWithoutIdle = 0;
  if (!gLayerContext || !gD2DContext) return false;
  Layer* next = nullptr;
  for (Layer& l : gLayers)
    if (!l.finished && l.plan && (!next || l.lastUse > next->lastUse)) next = &l;
  if (!next) return false;
  const MarkLayerPlan shows = next->plan();
  // Marks that changed since the layer was begun give it up; the next frame that shows the page
  // begins it again.
  bool ok = shows.fingerprint == next->fingerprint && shows.drawStep && next->stepsDone <= shows.costs.size();
  const size_t partsBefore = next->partsDone;
  if (ok) {
    const size_t count = MarkLayerStepsNow(shows.costs, next->stepsDone, 0, true);
    ok = DrawSteps(*next, shows.costs, count, false, next->into, shows.drawStep);
  }
  if (!ok) {
    DropLayer(next);
    gNeedsRepaint = true;
    return true;
  }
  WaitForDevice();
  // A frame shows the layer once what the screen showed of it is drawn, unless one already does.
  if (!next->shownUnfinished && (next->finished || (partsBefore == 0 && next->partsDone > 0)))
    gNeedsRepaint = true;
  if (next->finished) Complete(next);
  return true;
}

bool MarkLayersWantAnotherFrame() {
  const bool want = gAnotherFrame;
  gAnotherFrame = false;
  if (gFramesWithoutIdle < kMarkLayerFramesWithoutIdle) ++gFramesWithoutIdle;
  gStandInLastFrame = gStandInThisFrame;
  gStandInThisFrame = false;
  gCostThisFrame = 0;  // a new frame begins
  gFirstStepMs = -1;
  return want;
}

bool MarkLayersStandingIn() { return gStandInLastFrame; }

bool MarkLayersDrawing() {
  for (const Layer& l : gLayers)
    if (!l.finished) return true;
  return false;
}

void ReleaseMarkLayers() {
  for (Layer& l : gLayers)
    if (l.bitmap) l.bitmap->Release();
  gLayers.clear();
  if (gLayerContext) gLayerContext->Release();
  gLayerContext = nullptr;
  if (gDeviceDone) gDeviceDone->Release();
  gDeviceDone = nullptr;
  gPlaces.clear();
  gCostThisFrame = 0;
  gFirstStepMs = -1;
  gStandInThisFrame = gStandInLastFrame = false;
}
