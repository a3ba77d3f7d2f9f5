/*
 * Opens a window on the program's own drawing globals, captures its frames as pixels and PNG
 * files, and tears everything down again. OpenShotWindow returns false at the first failing step
 * without undoing the earlier ones; CloseShotWindow releases them. ShootShotWindow works between
 * the two, and PixelOf reads the pixels it returns.
 */
#include "support/ShotWindow.h"

#include <objbase.h>

#include "engine/ImageExtraction.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/ScriptShot.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/UiFactories.h"

namespace {

bool gComStarted = false;

LRESULT CALLBACK DefaultShotProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool OpenShotWindow(const ShotWindowSpec& spec) {
  // S_FALSE, for COM already started on this thread, counts as success and also needs its
  // CoUninitialize.
  gComStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (!gComStarted) return false;
  CreateUiFactories();
  if (!gD2DFactory || !gDWriteFactory || !gWicFactory) return false;
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = spec.proc ? spec.proc : DefaultShotProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = spec.className;
  RegisterClassExW(&wc);
  const DWORD style = spec.framed ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  RECT r{0, 0, spec.width, spec.height};
  // Grows the rectangle around the wanted client area. Its left and top can turn negative, so the
  // window size is taken from differences.
  if (spec.framed) AdjustWindowRect(&r, style, FALSE);
  gMainWnd = CreateWindowExW(0, spec.className, L"Tessaro", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                             nullptr, wc.hInstance, nullptr);
  if (!gMainWnd) return false;
  if (spec.show) {
    ShowWindow(gMainWnd, SW_SHOW);
    SetForegroundWindow(gMainWnd);
  }
  if (!CreateDeviceResources()) return false;
  CreateTargetBitmap();
  return true;
}

void CloseShotWindow() {
  ReleaseTextFormats();
  ReleaseDeviceResources();
  if (gMainWnd) DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
  // The factories are COM objects, so they go before CoUninitialize.
  ReleaseUiFactories();
  if (gComStarted) CoUninitialize();
  gComStarted = false;
}

bool ShootShotWindow(const std::wstring& path, std::vector<uint8_t>* pixels, UINT* width) {
  RECT rc{};
  GetClientRect(gMainWnd, &rc);
  const UINT w = static_cast<UINT>(rc.right), h = static_cast<UINT>(rc.bottom);
  pixels->clear();
  if (!CaptureFramePixels(w, h, *pixels)) return false;
  *width = w;
  return WritePngFile(gWicFactory, pixels->data(), w, h, path);
}

unsigned PixelOf(const std::vector<uint8_t>& bgra, UINT width, float x, float y) {
  // Fractions are cut off, so x = 2.9 reads column 2. Coordinates must not be negative, and x must
  // stay below `width`.
  const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
  if (i + 2 >= bgra.size()) return 0;
  return (bgra[i + 2] << 16) | (bgra[i + 1] << 8) | bgra[i];
}

// Probes the translation in force with one known word instead of reading a setting.
std::wstring UiLanguageTag() { return Translate(L"好") == L"OK" ? L"en" : L"zh"; }
