/*
 * Draws pictures into bitmaps through a second Direct2D context and copies them into the running
 * frame. Two stores share that context: caches hold a bitmap per picture and evict by last use,
 * while an atlas holds equal cells in one bitmap. DrawCachedPicture finds or makes a bitmap,
 * redraws it if stale and copies it in one call; an atlas has to be filled by FillPictureAtlas
 * before DrawAtlasPicture can find a key. Both stores are registered by address on first use so
 * that ReleaseCachedPictures can empty them, which means a registered object must still exist when
 * that runs.
 */
#include "shell/PictureCache.h"

#include <algorithm>

#include "shell/Graphics.h"

namespace {

// Every cache that has drawn, to be emptied with the device, and the context that draws the
// pictures (outside the frame's own context, which is in the middle of its frame).
std::vector<PictureCache*> gCaches;
std::vector<PictureAtlas*> gAtlases;
ID2D1DeviceContext* gPictureContext = nullptr;

constexpr int kAtlasColumns = 8;
constexpr int kAtlasGutter = 2;  // between cells, so that no picture's edge reaches the next

// Makes the shared context on first use. A failure leaves the pointer null, so the next call tries
// again.
bool HavePictureContext() {
  if (!gD2DDevice || !gD2DContext) return false;
  if (!gPictureContext && FAILED(gD2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &gPictureContext)))
    gPictureContext = nullptr;
  return gPictureContext != nullptr;
}

ID2D1Bitmap1* MakeTargetBitmap(int width, int height) { return MakeTargetBitmapOn(gPictureContext, width, height); }

// Draws into `target` with the picture context standing in for the frame's, so that drawing code
// uses the shared brush and caches, made on the same device. `clear` empties the bitmap first.
bool DrawInto(ID2D1Bitmap1* target, bool clear, const std::function<void()>& draw) {
  ID2D1DeviceContext* dc = gPictureContext;
  dc->SetTarget(target);
  dc->SetTransform(D2D1::Matrix3x2F::Identity());
  dc->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);  // the bitmap is transparent
  dc->BeginDraw();
  if (clear) dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  // From here to the restore, whatever uses gD2DContext draws into the bitmap. A draw function
  // must not start another picture, which would begin this same context a second time.
  ID2D1DeviceContext* frameContext = gD2DContext;
  gD2DContext = dc;
  draw();
  gD2DContext = frameContext;
  // Direct2D reports errors of the drawing calls here, not at the calls themselves.
  const bool drawn = SUCCEEDED(dc->EndDraw());
  // The context holds a reference to its target; letting go lets a later Release of the bitmap
  // free it.
  dc->SetTarget(nullptr);
  return drawn;
}

// Cells run left to right, then down. With a side of 24 the pitch is 26, so cell 10 is column 2 of
// row 1, at (52, 26).
D2D1_POINT_2F CellOrigin(const PictureAtlas& atlas, size_t cell) {
  const int pitch = atlas.side + kAtlasGutter;
  return D2D1::Point2F(static_cast<float>(static_cast<int>(cell) % kAtlasColumns * pitch),
                       static_cast<float>(static_cast<int>(cell) / kAtlasColumns * pitch));
}

// The keys go with the bitmap because a key's index is its cell there. The cell count stays, so
// the atlas can be filled again.
void ReleaseAtlas(PictureAtlas& atlas) {
  if (atlas.bitmap) atlas.bitmap->Release();
  atlas.bitmap = nullptr;
  atlas.keys.clear();
  atlas.side = 0;
}

// Counts whole bitmaps rather than the parts in use, since that is what takes memory. The product
// is widened to 64 bits before it is formed.
int64_t PixelsHeld(const PictureCache& cache) {
  int64_t n = 0;
  for (const CachedPicture& p : cache.pictures) n += static_cast<int64_t>(p.capacityX) * p.capacityY;
  return n;
}

// Erasing moves the later entries, so pointers and iterators from p onward are no longer valid.
void Drop(PictureCache& cache, std::vector<CachedPicture>::iterator p) {
  if (p->bitmap) p->bitmap->Release();
  cache.pictures.erase(p);
}

// The cache must not be empty: the callers dereference the result.
std::vector<CachedPicture>::iterator LeastRecent(PictureCache& cache) {
  return std::min_element(cache.pictures.begin(), cache.pictures.end(),
                          [](const CachedPicture& a, const CachedPicture& b) { return a.lastUse < b.lastUse; });
}

// The picture for the key, or a new one. When all places are taken, the least recently used
// picture gives way; its bitmap is kept when it is large enough. Null when no bitmap can be made.
CachedPicture* FindOrMake(PictureCache& cache, uint64_t key, int width, int height) {
  // An entry of this key that is too small is passed over and stays until evicted, so a key can
  // have two entries for a while.
  for (CachedPicture& p : cache.pictures)
    if (p.key == key && p.capacityX >= width && p.capacityY >= height) return &p;
  if (!cache.pictures.empty() && cache.pictures.size() >= cache.maxPictures) {
    auto p = LeastRecent(cache);
    if (p->capacityX >= width && p->capacityY >= height) {
      p->key = key;
      // Forces a redraw even if the new fingerprint happens to equal the one left by the previous
      // key.
      p->drawn = false;
      return &*p;
    }
    Drop(cache, p);
  }
  // A roundTo below 1 counts as 1. With 64, a width of 130 becomes 192.
  const int step = std::max(cache.roundTo, 1);
  const int cw = (width + step - 1) / step * step, ch = (height + step - 1) / step * step;
  const int64_t need = static_cast<int64_t>(cw) * ch;
  // Evicting cannot make room for a picture that exceeds the whole budget; without this test the
  // loop below would empty the cache for nothing.
  if (need > cache.maxPixels) return nullptr;
  while (!cache.pictures.empty() && PixelsHeld(cache) + need > cache.maxPixels) Drop(cache, LeastRecent(cache));
  ID2D1Bitmap1* bitmap = MakeTargetBitmap(cw, ch);
  if (!bitmap) return nullptr;
  CachedPicture p;
  p.key = key;
  p.bitmap = bitmap;
  p.capacityX = cw;
  p.capacityY = ch;
  cache.pictures.push_back(p);
  // Valid until the vector next changes.
  return &cache.pictures.back();
}

}  // namespace

ID2D1Bitmap1* MakeTargetBitmapOn(ID2D1DeviceContext* context, int width, int height) {
  ID2D1Bitmap1* bitmap = nullptr;
  if (!context) return nullptr;
  // At 96 DPI one drawing unit is one pixel, so callers can draw in pixel coordinates.
  context->CreateBitmap(
      D2D1::SizeU(static_cast<UINT32>(width), static_cast<UINT32>(height)), nullptr, 0,
      D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET,
                              D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96),
      &bitmap);
  return bitmap;
}

// The draw function must not use the same cache, because `picture` points into its vector while it
// runs.
bool DrawCachedPicture(PictureCache& cache, uint64_t key, uint64_t fingerprint, int width, int height,
                       const D2D1_RECT_F& dest, float opacity, const std::function<void()>& draw) {
  if (width <= 0 || height <= 0 || !HavePictureContext()) return false;
  if (std::find(gCaches.begin(), gCaches.end(), &cache) == gCaches.end()) gCaches.push_back(&cache);
  CachedPicture* picture = FindOrMake(cache, key, width, height);
  if (!picture) return false;
  // The tick only grows, so the smallest lastUse marks the picture unused for longest.
  picture->lastUse = ++cache.tick;
  if (!picture->drawn || picture->fingerprint != fingerprint) {
    // After a failed drawing `drawn` is false, so the next call draws again although the
    // fingerprint matches.
    picture->drawn = DrawInto(picture->bitmap, true, draw);
    picture->fingerprint = fingerprint;
    if (!picture->drawn) return false;
  }
  // The bitmap may be larger than the picture through rounding or reuse; only the part asked for
  // is copied.
  const D2D1_RECT_F source = D2D1::RectF(0, 0, static_cast<float>(width), static_cast<float>(height));
  gD2DContext->DrawBitmap(picture->bitmap, dest, opacity, D2D1_INTERPOLATION_MODE_LINEAR, &source, nullptr);
  return true;
}

bool FillPictureAtlas(PictureAtlas& atlas, int side, const std::vector<AtlasWish>& wishes) {
  if (side <= 0 || atlas.cells <= 0 || !HavePictureContext()) return false;
  if (std::find(gAtlases.begin(), gAtlases.end(), &atlas) == gAtlases.end()) gAtlases.push_back(&atlas);
  auto held = [&](uint64_t key) { return std::find(atlas.keys.begin(), atlas.keys.end(), key) != atlas.keys.end(); };
  // The wishes not in the atlas, each key once.
  auto missingOnes = [&] {
    std::vector<const AtlasWish*> out;
    for (const AtlasWish& w : wishes) {
      if (held(w.key) || std::any_of(out.begin(), out.end(), [&](const AtlasWish* m) { return m->key == w.key; }))
        continue;
      out.push_back(&w);
    }
    return out;
  };
  // Cell positions depend on the side, so another size makes the old cells useless.
  if (atlas.side != side) ReleaseAtlas(atlas);
  std::vector<const AtlasWish*> missing = missingOnes();
  if (missing.empty() && atlas.bitmap) return true;
  if (atlas.keys.size() + missing.size() > static_cast<size_t>(atlas.cells)) {
    atlas.keys.clear();  // full: start over with what is wished for now
    // Asked again because wishes that were held a moment ago have lost their cells too. With 64
    // cells, 60 held and 6 missing, all the current wishes are drawn anew.
    missing = missingOnes();
    // Wishes beyond the last cell are left out though the call still returns true;
    // DrawAtlasPicture returns false for them.
    if (missing.size() > static_cast<size_t>(atlas.cells)) missing.resize(static_cast<size_t>(atlas.cells));
  }
  if (!atlas.bitmap) {
    const int pitch = side + kAtlasGutter;
    const int rows = (atlas.cells + kAtlasColumns - 1) / kAtlasColumns;
    atlas.bitmap = MakeTargetBitmap(kAtlasColumns * pitch, rows * pitch);
    if (!atlas.bitmap) return false;
    atlas.side = side;
    atlas.keys.clear();
  }
  // New pictures take the cells after those in use. Their keys are appended below in the same
  // order, which keeps index and cell equal.
  const size_t first = atlas.keys.size();
  // Cells are drawn once until the atlas starts over, so only a new start needs clearing.
  bool drawn = DrawInto(atlas.bitmap, first == 0, [&] {
    for (size_t i = 0; i < missing.size(); ++i) {
      const D2D1_POINT_2F origin = CellOrigin(atlas, first + i);
      // Keeps a picture that draws past its edge out of the neighbouring cells, which are not
      // redrawn.
      gD2DContext->PushAxisAlignedClip(
          D2D1::RectF(origin.x, origin.y, origin.x + static_cast<float>(side), origin.y + static_cast<float>(side)),
          D2D1_ANTIALIAS_MODE_ALIASED);
      missing[i]->draw(origin);
      gD2DContext->PopAxisAlignedClip();
    }
  });
  if (!drawn) {
    // The failed pass may have spoiled cells that were already good, so the whole atlas goes.
    ReleaseAtlas(atlas);
    return false;
  }
  for (const AtlasWish* w : missing) atlas.keys.push_back(w->key);
  return true;
}

bool DrawAtlasPicture(const PictureAtlas& atlas, uint64_t key, const D2D1_RECT_F& dest, float opacity) {
  if (!atlas.bitmap || !gD2DContext) return false;
  auto found = std::find(atlas.keys.begin(), atlas.keys.end(), key);
  if (found == atlas.keys.end()) return false;
  const D2D1_POINT_2F origin = CellOrigin(atlas, static_cast<size_t>(found - atlas.keys.begin()));
  const float side = static_cast<float>(atlas.side);
  const D2D1_RECT_F source = D2D1::RectF(origin.x, origin.y, origin.x + side, origin.y + side);
  gD2DContext->DrawBitmap(atlas.bitmap, dest, opacity, D2D1_INTERPOLATION_MODE_LINEAR, &source, nullptr);
  return true;
}

// The cache stays registered and usable; its next drawing makes new bitmaps.
void ReleasePictureCache(PictureCache& cache) {
  for (CachedPicture& p : cache.pictures)
    if (p.bitmap) p.bitmap->Release();
  cache.pictures.clear();
}

// With the lists empty and the context gone, the next drawing registers its store again and makes
// a context on the device current then.
void ReleaseCachedPictures() {
  for (PictureCache* cache : gCaches) ReleasePictureCache(*cache);
  gCaches.clear();
  for (PictureAtlas* atlas : gAtlases) ReleaseAtlas(*atlas);
  gAtlases.clear();
  if (gPictureContext) gPictureContext->Release();
  gPictureContext = nullptr;
}
