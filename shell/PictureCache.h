// Pictures drawn once into bitmaps and from then on drawn from them: the layer of a page with many
// marks, the toolbar's icons. A cache keeps at most a number of pictures and of pixels, the least
// recently used given up first. UI thread only, inside a drawing pass; every cache is emptied
// with the device.
#pragma once

#include <d2d1_1.h>

#include <cstdint>
#include <functional>
#include <vector>

struct CachedPicture {
  uint64_t key = 0;
  uint64_t fingerprint = 0;  // what the picture shows; another value draws it again
  bool drawn = false;
  ID2D1Bitmap1* bitmap = nullptr;    // owned
  int capacityX = 0, capacityY = 0;  // the bitmap's size; the picture uses its top-left part
  uint64_t lastUse = 0;
};

struct PictureCache {
  size_t maxPictures = 8;
  int64_t maxPixels = 16LL * 1024 * 1024;
  int roundTo = 64;  // bitmap sizes are rounded up to this, so that a slightly larger picture fits
  std::vector<CachedPicture> pictures;
  uint64_t tick = 0;
};

// A premultiplied BGRA bitmap of that size that `context` can draw into; null when it cannot be
// made. The caller owns the one reference.
ID2D1Bitmap1* MakeTargetBitmapOn(ID2D1DeviceContext* context, int width, int height);

// Draws picture `key`, `width` x `height` pixels, into `dest` at that opacity. When the picture is
// missing or was drawn for another fingerprint, `draw` is called first with gD2DContext pointing
// at a cleared transparent bitmap (identity transform, grayscale text) whose top-left part is the
// picture. False when no bitmap can be had or the drawing failed: the caller draws directly.
bool DrawCachedPicture(PictureCache& cache, uint64_t key, uint64_t fingerprint, int width, int height,
                       const D2D1_RECT_F& dest, float opacity, const std::function<void()>& draw);

// Small pictures of one size side by side in one bitmap: the toolbar's icons. Those missing are
// drawn together in one pass, and each is copied from its cell. When the cells run out it starts
// over with the pictures wished for then.
struct PictureAtlas {
  int cells = 64;
  int side = 0;  // the cells' size in pixels
  ID2D1Bitmap1* bitmap = nullptr;  // owned
  std::vector<uint64_t> keys;      // the picture of each cell in use, in cell order
};

struct AtlasWish {
  uint64_t key = 0;
  std::function<void(D2D1_POINT_2F cellOrigin)> draw;  // draws the picture with its top-left there
};

// Gives every wished picture of `side` x `side` pixels its cell, drawing the missing ones in one
// drawing pass (gD2DContext pointing at the atlas, identity transform, grayscale text). False when
// no bitmap can be had or the drawing failed.
bool FillPictureAtlas(PictureAtlas& atlas, int side, const std::vector<AtlasWish>& wishes);
// Draws picture `key` from its cell into dest (side x side pixels) at that opacity; false when the
// atlas does not hold it.
bool DrawAtlasPicture(const PictureAtlas& atlas, uint64_t key, const D2D1_RECT_F& dest, float opacity);

// Empties one cache.
void ReleasePictureCache(PictureCache& cache);
// Empties every cache that has drawn, and the context they draw with (device loss, exit).
void ReleaseCachedPictures();
