/*
 * Draws the window's content off screen and turns it into pixels or a PNG file. The bitmap drawn
 * into cannot be read by the CPU, so CaptureFramePixels copies it to a second one that can be
 * mapped, and SaveClientShot passes the rows on to be written. The drawing borrows the frame's own
 * context, so it must not run while a frame is being drawn.
 */
#include "shell/ScriptShot.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>
#include <vector>

#include "engine/ImageExtraction.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"

namespace {

using Microsoft::WRL::ComPtr;

// Draws a frame into a new bitmap of w x h; no animation advances and nothing is presented.
bool DrawOffScreen(UINT w, UINT h, ID2D1Bitmap1** out) {
  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96,
      96);
  ComPtr<ID2D1Bitmap1> bitmap;
  if (FAILED(gD2DContext->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, props, &bitmap)) || !bitmap.Get()) return false;
  ComPtr<ID2D1Image> previous;
  gD2DContext->GetTarget(&previous);
  gD2DContext->SetTarget(bitmap.Get());
  gD2DContext->BeginDraw();
  gD2DContext->Clear(D2D1::ColorF(0.118f, 0.118f, 0.125f, 1.0f));
  bool ignored = false;
  DrawFrameContent(w, h, 16, &ignored);
  HRESULT hr = gD2DContext->EndDraw();
  // Put back before the result is checked; otherwise a failed shot would leave later frames
  // drawing into its bitmap.
  gD2DContext->SetTarget(previous.Get());
  if (FAILED(hr)) return false;
  *out = bitmap.Detach();
  return true;
}

}  // namespace

bool CaptureFramePixels(UINT w, UINT h, std::vector<uint8_t>& bgra) {
  if (!gD2DContext || w == 0 || h == 0) return false;
  ComPtr<ID2D1Bitmap1> drawn;
  if (!DrawOffScreen(w, h, &drawn)) return false;
  D2D1_BITMAP_PROPERTIES1 readProps = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_CANNOT_DRAW | D2D1_BITMAP_OPTIONS_CPU_READ,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
  ComPtr<ID2D1Bitmap1> readable;
  if (FAILED(gD2DContext->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, readProps, &readable)) || !readable.Get())
    return false;
  if (FAILED(readable->CopyFromBitmap(nullptr, drawn.Get(), nullptr))) return false;
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return false;
  // The frame is opaque, so its premultiplied pixels are the straight ones.
  bgra.resize(static_cast<size_t>(w) * h * 4);
  // Copied row by row because the mapped pitch may exceed the w * 4 bytes of a row, while the
  // output has no padding.
  for (UINT y = 0; y < h; ++y)
    memcpy(bgra.data() + static_cast<size_t>(y) * w * 4, mapped.bits + static_cast<size_t>(y) * mapped.pitch, w * 4);
  readable->Unmap();
  return true;
}

bool SaveClientShot(const std::wstring& path) {
  if (!gD2DContext || !gWicFactory || !gMainWnd) return false;
  RECT rc{};
  GetClientRect(gMainWnd, &rc);
  // An empty client area gives a zero size, which CaptureFramePixels refuses, so no file is
  // written.
  UINT w = static_cast<UINT>(rc.right - rc.left), h = static_cast<UINT>(rc.bottom - rc.top);
  std::vector<uint8_t> pixels;
  return CaptureFramePixels(w, h, pixels) && WritePngFile(gWicFactory, pixels.data(), w, h, path);
}
