#include "engine/PageBitmapPool.h"

#include <mutex>
#include <vector>

namespace {

// At most this many bitmaps and this many bytes wait in the pool.
constexpr size_t kPoolBitmaps = 4;
constexpr unsigned long long kPoolBytes = 48ull << 20;

struct Pooled {
  IWICBitmap* bitmap = nullptr;
  UINT width = 0, height = 0;
};

std::mutex gPoolMutex;
std::vector<Pooled> gPool;  // oldest first
// The resolution WIC gives a new bitmap; a bitmap taken from the pool gets it back, so that no
// caller can tell a reused bitmap from a new one but by its stale pixels.
double gFreshDpiX = 96, gFreshDpiY = 96;
bool gFreshDpiKnown = false;

unsigned long long BytesOf(UINT width, UINT height) { return 4ull * width * height; }

}  // namespace

IWICBitmap* NewPageBitmap(IWICImagingFactory* factory, UINT width, UINT height) {
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    for (auto it = gPool.end(); it != gPool.begin();) {
      --it;
      if (it->width != width || it->height != height) continue;
      IWICBitmap* bitmap = it->bitmap;
      gPool.erase(it);
      bitmap->SetResolution(gFreshDpiX, gFreshDpiY);
      return bitmap;
    }
  }
  IWICBitmap* bitmap = nullptr;
  if (!factory ||
      FAILED(factory->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)))
    return nullptr;
  double x = 0, y = 0;
  if (SUCCEEDED(bitmap->GetResolution(&x, &y))) {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    gFreshDpiX = x;
    gFreshDpiY = y;
    gFreshDpiKnown = true;
  }
  return bitmap;
}

void RecyclePageBitmap(IWICBitmap* bitmap) {
  if (!bitmap) return;
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  bool fits = gFreshDpiKnown && SUCCEEDED(bitmap->GetSize(&width, &height)) && SUCCEEDED(bitmap->GetPixelFormat(&format)) &&
              format == GUID_WICPixelFormat32bppPBGRA && BytesOf(width, height) <= kPoolBytes;
  IWICBitmap* dropped = nullptr;
  if (fits) {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    unsigned long long bytes = BytesOf(width, height);
    for (const Pooled& p : gPool) bytes += BytesOf(p.width, p.height);
    // Room is made by dropping the oldest bitmap; the newest size is the likeliest next one.
    if (gPool.size() >= kPoolBitmaps || bytes > kPoolBytes) {
      if (!gPool.empty()) {
        dropped = gPool.front().bitmap;
        gPool.erase(gPool.begin());
      }
    }
    bytes = BytesOf(width, height);
    for (const Pooled& p : gPool) bytes += BytesOf(p.width, p.height);
    if (gPool.size() < kPoolBitmaps && bytes <= kPoolBytes) {
      gPool.push_back(Pooled{bitmap, width, height});
      bitmap = nullptr;
    }
  }
  if (dropped) dropped->Release();
  if (bitmap) bitmap->Release();
}

void ClearPageBitmapPool() {
  std::vector<Pooled> pool;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    pool.swap(gPool);
  }
  for (const Pooled& p : pool) p.bitmap->Release();
}
