// Entry point of Tessaro.exe. For now it opens the main window and draws it with Direct2D; the
// start-up sequence proper grows here.
#include <windows.h>
#include <d2d1.h>

#include "engine/PdfiumApi.h"

namespace {

ID2D1Factory* gFactory = nullptr;
ID2D1HwndRenderTarget* gTarget = nullptr;

void Paint(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (!gTarget) {
    D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties();
    if (FAILED(gFactory->CreateHwndRenderTarget(
            props, D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(rc.right, rc.bottom)), &gTarget)))
      return;
  }
  gTarget->BeginDraw();
  gTarget->Clear(D2D1::ColorF(0x202124));
  ID2D1SolidColorBrush* brush = nullptr;
  if (SUCCEEDED(gTarget->CreateSolidColorBrush(D2D1::ColorF(0x3A7BD5), &brush))) {
    gTarget->FillRoundedRectangle(
        D2D1::RoundedRect(D2D1::RectF(rc.right / 2.0f - 60, rc.bottom / 2.0f - 80, rc.right / 2.0f + 60,
                                      rc.bottom / 2.0f + 80),
                          8, 8),
        brush);
    brush->Release();
  }
  if (gTarget->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
    gTarget->Release();
    gTarget = nullptr;
  }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      Paint(hwnd);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      if (gTarget) gTarget->Resize(D2D1::SizeU(LOWORD(lp), HIWORD(lp)));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::wstring error;
  if (!LoadPdfium(error)) {
    MessageBoxW(nullptr, error.c_str(), L"Tessaro", MB_ICONERROR);
    return 1;
  }
  if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &gFactory))) return 1;
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = L"NimbrelTessaro";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Tessaro", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 1120, 760, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (gTarget) gTarget->Release();
  gFactory->Release();
  UnloadPdfium();
  return 0;
}
