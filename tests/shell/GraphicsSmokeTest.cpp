// The drawing stack the window uses, as Wine provides it: a Direct3D 11 device with BGRA
// support, a Direct2D 1.1 device context and a DirectWrite format in "Microsoft YaHei UI",
// drawing Chinese text that ends up in a WIC bitmap.
#include <gtest/gtest.h>

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <dxgi.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// Each step asserts success because the next one uses the object it made, so the first failed
// assertion names the broken layer. The pixel count at the end catches a stack whose calls all
// succeed but leave the bitmap blank.
TEST(Graphics, ChineseTextDrawsIntoWicBitmap) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    // The inner block makes every ComPtr release its object before CoUninitialize runs; COM
    // objects must not outlive the apartment.
    ComPtr<ID3D11Device> d3d;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                   D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                   &d3d, nullptr, nullptr);
    // Without a usable hardware driver the test goes on with WARP, the software rasteriser. Both
    // attempts ask for BGRA support, which Direct2D needs to share the device.
    if (FAILED(hr)) {
      hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                             nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
    }
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    // Direct2D is built on the same Direct3D device, reached through its DXGI interface.
    ComPtr<IDXGIDevice> dxgi;
    ASSERT_TRUE(SUCCEEDED(d3d->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(dxgi.GetAddressOf()))));

    ComPtr<ID2D1Factory1> factory;
    D2D1_FACTORY_OPTIONS options{};
    ASSERT_TRUE(SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1),
                                            &options, reinterpret_cast<void**>(factory.GetAddressOf()))));
    ComPtr<ID2D1Device> device;
    ASSERT_TRUE(SUCCEEDED(factory->CreateDevice(dxgi.Get(), &device)));
    ComPtr<ID2D1DeviceContext> dc;
    ASSERT_TRUE(SUCCEEDED(device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dc)));

    ComPtr<IDWriteFactory> dwrite;
    ASSERT_TRUE(SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                              reinterpret_cast<IUnknown**>(dwrite.GetAddressOf()))));
    ComPtr<IDWriteTextFormat> format;
    ASSERT_TRUE(SUCCEEDED(dwrite->CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                                   DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                   28.0f, L"zh-CN", &format)));

    const UINT w = 256, h = 64;
    D2D1_BITMAP_PROPERTIES1 targetProps = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> target;
    ASSERT_TRUE(SUCCEEDED(dc->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, targetProps, &target)));
    // The context has nowhere to draw until a target is set, so this comes before BeginDraw.
    dc->SetTarget(target.Get());
    dc->BeginDraw();
    dc->Clear(D2D1::ColorF(D2D1::ColorF::White));
    ComPtr<ID2D1SolidColorBrush> brush;
    ASSERT_TRUE(SUCCEEDED(dc->CreateSolidColorBrush(D2D1::ColorF(D2D1::ColorF::Black), &brush)));
    const wchar_t text[] = L"看 PDF，合并";
    dc->DrawText(text, static_cast<UINT32>(wcslen(text)), format.Get(), D2D1::RectF(4, 4, w - 4, h - 4), brush.Get());
    // DrawText returns nothing; a drawing error since BeginDraw shows up only in this result.
    ASSERT_TRUE(SUCCEEDED(dc->EndDraw()));

    // A target bitmap cannot be mapped by the CPU, so the pixels go through a second one of equal
    // size and format. CPU_READ is valid only together with CANNOT_DRAW.
    D2D1_BITMAP_PROPERTIES1 readProps = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> readable;
    ASSERT_TRUE(SUCCEEDED(dc->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, readProps, &readable)));
    ASSERT_TRUE(SUCCEEDED(readable->CopyFromBitmap(nullptr, target.Get(), nullptr)));
    D2D1_MAPPED_RECT mapped{};
    ASSERT_TRUE(SUCCEEDED(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped)));

    ComPtr<IWICImagingFactory> wic;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_PPV_ARGS(&wic))));
    ComPtr<IWICBitmap> bitmap;
    // The row stride is the mapped pitch, which may be larger than the 256 * 4 = 1024 bytes of
    // pixels in a row. WIC copies the memory, so the mapping can end right after.
    ASSERT_TRUE(SUCCEEDED(wic->CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppPBGRA, mapped.pitch,
                                                      mapped.pitch * h, mapped.bits, &bitmap)));
    readable->Unmap();

    // Rows are packed here without padding: 1024 * 64 = 65536 bytes.
    std::vector<BYTE> pixels(w * h * 4);
    WICRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
    ASSERT_TRUE(SUCCEEDED(bitmap->CopyPixels(&all, w * 4, static_cast<UINT>(pixels.size()), pixels.data())));
    int inked = 0;
    // Byte 1 of each BGRA pixel is green: 255 on the white ground, 0 in solid black, so below 128
    // means mostly covered by a glyph.
    for (size_t i = 0; i < pixels.size(); i += 4)
      if (pixels[i + 1] < 128) ++inked;
    EXPECT_GT(inked, 100) << "no glyphs were drawn";
  }
  CoUninitialize();
}

}  // namespace
