#include "shell/PictureCache.h"

#include <algorithm>

#include "shell/Graphics.h"

namespace {

// Every cache that has drawn, to be emptied with the device, and the context that draws the
// pictures (outside the frame's own context, which is in the middle of its frame).
std::vector<PictureCache*> gCaches;
ID2D1DeviceContext* gPictureContext = nullptr;

int64_t PixelsHeld(const PictureCache& cache) {
  int64_t n = 0;
  for (const CachedPicture& p : cache.pictures) n += static_cast<int64_t>(p.capacityX) * p.capacityY;
  return n;
}

void Drop(PictureCache& cache, std::vector<CachedPicture>::iterator p) {
  if (p->bitmap) p->bitmap->Release();
  cache.pictures.erase(p);
}

std::vector<CachedPicture>::iterator LeastRecent(PictureCache& cache) {
  return std::min_element(cache.pictures.begin(), cache.pictures.end(),
                          [](const CachedPicture& a, const CachedPicture& b) { return a.lastUse < b.lastUse; });
}

// The picture for the key, or a new one. When all places are taken, the least recently used
// picture gives way; its bitmap is kept when it is large enough. Null when no bitmap can be made.
CachedPicture* FindOrMake(PictureCache& cache, uint64_t key, int width, int height) {
  for (CachedPicture& p : cache.pictures)
    if (p.key == key && p.capacityX >= width && p.capacityY >= height) return &p;
  if (!cache.pictures.empty() && cache.pictures.size() >= cache.maxPictures) {
    auto p = LeastRecent(cache);
    if (p->capacityX >= width && p->capacityY >= height) {
      p->key = key;
      p->drawn = false;
      return &*p;
    }
    Drop(cache, p);
  }
  const int step = std::max(cache.roundTo, 1);
  const int cw = (width + step - 1) / step * step, ch = (height + step - 1) / step * step;
  const int64_t need = static_cast<int64_t>(cw) * ch;
  if (need > cache.maxPixels) return nullptr;
  while (!cache.pictures.empty() && PixelsHeld(cache) + need > cache.maxPixels) Drop(cache, LeastRecent(cache));
  ID2D1Bitmap1* bitmap = nullptr;
  gPictureContext->CreateBitmap(
      D2D1::SizeU(static_cast<UINT32>(cw), static_cast<UINT32>(ch)), nullptr, 0,
      D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET,
                              D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96),
      &bitmap);
  if (!bitmap) return nullptr;
  CachedPicture p;
  p.key = key;
  p.bitmap = bitmap;
  p.capacityX = cw;
  p.capacityY = ch;
  cache.pictures.push_back(p);
  return &cache.pictures.back();
}

}  // namespace

bool DrawCachedPicture(PictureCache& cache, uint64_t key, uint64_t fingerprint, int width, int height,
                       const D2D1_RECT_F& dest, float opacity, const std::function<void()>& draw) {
  if (!gD2DDevice || !gD2DContext || width <= 0 || height <= 0) return false;
  if (!gPictureContext &&
      FAILED(gD2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &gPictureContext)))
    gPictureContext = nullptr;
  if (!gPictureContext) return false;
  if (std::find(gCaches.begin(), gCaches.end(), &cache) == gCaches.end()) gCaches.push_back(&cache);
  CachedPicture* picture = FindOrMake(cache, key, width, height);
  if (!picture) return false;
  picture->lastUse = ++cache.tick;
  if (!picture->drawn || picture->fingerprint != fingerprint) {
    ID2D1DeviceContext* dc = gPictureContext;
    dc->SetTarget(picture->bitmap);
    dc->SetTransform(D2D1::Matrix3x2F::Identity());
    dc->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);  // the bitmap is transparent
    dc->BeginDraw();
    dc->Clear(D2D1::ColorF(0, 0, 0, 0));
    ID2D1DeviceContext* frameContext = gD2DContext;
    gD2DContext = dc;  // drawing code uses the shared brush and caches, made on the same device
    draw();
    gD2DContext = frameContext;
    picture->drawn = SUCCEEDED(dc->EndDraw());
    dc->SetTarget(nullptr);
    picture->fingerprint = fingerprint;
    if (!picture->drawn) return false;
  }
  const D2D1_RECT_F source = D2D1::RectF(0, 0, static_cast<float>(width), static_cast<float>(height));
  gD2DContext->DrawBitmap(picture->bitmap, dest, opacity, D2D1_INTERPOLATION_MODE_LINEAR, &source, nullptr);
  return true;
}

void ReleasePictureCache(PictureCache& cache) {
  for (CachedPicture& p : cache.pictures)
    if (p.bitmap) p.bitmap->Release();
  cache.pictures.clear();
}

void ReleaseCachedPictures() {
  for (PictureCache* cache : gCaches) ReleasePictureCache(*cache);
  gCaches.clear();
  if (gPictureContext) gPictureContext->Release();
  gPictureContext = nullptr;
}
