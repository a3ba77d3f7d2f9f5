#include "support/ProgramRun.h"

#include <wincodec.h>

namespace {

struct FoundWindow {
  DWORD pid;
  HWND window;
};

BOOL CALLBACK MatchMainWindow(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FoundWindow*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (owner == f->pid && wcscmp(cls, L"NimbrelTessaro") == 0 && IsWindowVisible(w)) {
    f->window = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\'));
}

HWND FindMainWindow(DWORD pid, DWORD waitMs) {
  FoundWindow found{pid, nullptr};
  for (DWORD waited = 0; waited < waitMs && !found.window; waited += 50) {
    Sleep(50);
    EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&found));
  }
  return found.window;
}

bool ReadPng(const std::wstring& path, Png* out) {
  IWICImagingFactory* wic = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))))
    return false;
  bool ok = false;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  if (SUCCEEDED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                               &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&out->width, &out->height)) &&
      SUCCEEDED(wic->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom))) {
    out->bgra.resize(static_cast<size_t>(out->width) * out->height * 4);
    ok = SUCCEEDED(converter->CopyPixels(nullptr, out->width * 4, static_cast<UINT>(out->bgra.size()),
                                         out->bgra.data()));
  }
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  wic->Release();
  return ok;
}
