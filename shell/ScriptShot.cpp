#include "shell/ScriptShot.h"

#include <windows.h>
#include <wincodec.h>

#include "shell/AppState.h"
#include "shell/Graphics.h"

namespace {

template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  operator T*() const { return p; }
};

// Draws a frame into a new bitmap of w x h; no animation advances and nothing is presented.
bool DrawOffScreen(UINT w, UINT h, ID2D1Bitmap1** out) {
  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96,
      96);
  Com<ID2D1Bitmap1> bitmap;
  if (FAILED(gD2DContext->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, props, &bitmap)) || !bitmap) return false;
  Com<ID2D1Image> previous;
  gD2DContext->GetTarget(&previous);
  gD2DContext->SetTarget(bitmap);
  gD2DContext->BeginDraw();
  gD2DContext->Clear(D2D1::ColorF(0.118f, 0.118f, 0.125f, 1.0f));
  bool ignored = false;
  DrawFrameContent(w, h, 16, &ignored);
  HRESULT hr = gD2DContext->EndDraw();
  gD2DContext->SetTarget(previous);
  if (FAILED(hr)) return false;
  *out = bitmap.p;
  bitmap.p = nullptr;
  return true;
}

}  // namespace

bool SaveClientShot(const std::wstring& path) {
  if (!gD2DContext || !gWicFactory || !gMainWnd) return false;
  RECT rc{};
  GetClientRect(gMainWnd, &rc);
  UINT w = static_cast<UINT>(rc.right - rc.left), h = static_cast<UINT>(rc.bottom - rc.top);
  if (w == 0 || h == 0) return false;

  Com<ID2D1Bitmap1> drawn;
  if (!DrawOffScreen(w, h, &drawn)) return false;
  D2D1_BITMAP_PROPERTIES1 readProps = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_CANNOT_DRAW | D2D1_BITMAP_OPTIONS_CPU_READ,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
  Com<ID2D1Bitmap1> readable;
  if (FAILED(gD2DContext->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, readProps, &readable)) || !readable)
    return false;
  if (FAILED(readable->CopyFromBitmap(nullptr, drawn, nullptr))) return false;
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return false;
  Com<IWICBitmap> pixels;
  HRESULT hr = gWicFactory->CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppPBGRA, mapped.pitch,
                                                   mapped.pitch * h, mapped.bits, &pixels);
  readable->Unmap();
  if (FAILED(hr) || !pixels) return false;

  Com<IWICStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  if (FAILED(gWicFactory->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
    return false;
  if (FAILED(gWicFactory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
      FAILED(encoder->Initialize(stream, WICBitmapEncoderNoCache)))
    return false;
  if (FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(w, h)))
    return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(frame->SetPixelFormat(&format)) || FAILED(frame->WriteSource(pixels, nullptr))) return false;
  if (FAILED(frame->Commit())) return false;
  return SUCCEEDED(encoder->Commit());
}
