/*
 * Loads pdfium.dll, fills the global table gPdf and brings the library up and down. Loading works
 * on a local table that is copied into gPdf once every name has resolved, and gPdf.module then
 * tells the other functions whether a DLL is present. The order is load, initialise, use, destroy,
 * free.
 */
#include "engine/PdfiumApi.h"

PdfiumApi gPdf;

std::wstring GetProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A full buffer means the path was cut off, so n equal to the size leads to another try with
    // double the room: 260 characters, then 520.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

namespace {

bool ResolveAll(PdfiumApi& api, std::wstring& error) {
#define TESSARO_PDFIUM_RESOLVE(ret, name, params)                                         \
  api.name = reinterpret_cast<decltype(api.name)>(                                        \
      reinterpret_cast<void*>(GetProcAddress(api.module, #name)));                        \
  if (!api.name) {                                                                        \
    error = L"pdfium.dll lacks the function " L## #name L"; the file may be too old.";    \
    return false;                                                                         \
  }
  TESSARO_PDFIUM_FUNCTIONS(TESSARO_PDFIUM_RESOLVE)
#undef TESSARO_PDFIUM_RESOLVE
  return true;
}

}  // namespace

bool LoadPdfiumModule(std::wstring& error, const std::wstring& dllPath) {
  if (gPdf.module) return true;
  std::wstring path = dllPath.empty() ? GetProgramFolder() + L"pdfium.dll" : dllPath;
  // Search only the given path so a stray pdfium.dll elsewhere on PATH is never picked up.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    error = L"Cannot load " + path + L" (error " + std::to_wstring(GetLastError()) + L").";
    return false;
  }
  // Names are resolved into a local table, so a failure leaves gPdf empty and a later call can try
  // again.
  PdfiumApi api;
  api.module = module;
  if (!ResolveAll(api, error)) {
    FreeLibrary(module);
    return false;
  }
  gPdf = api;
  return true;
}

void InitPdfiumLibrary() {
  if (!gPdf.module) return;
  FPDF_LIBRARY_CONFIG config{};
  config.version = 2;
  gPdf.FPDF_InitLibraryWithConfig(&config);
}

bool LoadPdfium(std::wstring& error, const std::wstring& dllPath) {
  if (!LoadPdfiumModule(error, dllPath)) return false;
  InitPdfiumLibrary();
  return true;
}

void UnloadPdfium() {
  if (!gPdf.module) return;
  // The shutdown code lives in the DLL, so it has to run before the module is freed; the table is
  // cleared last.
  gPdf.FPDF_DestroyLibrary();
  FreeLibrary(gPdf.module);
  gPdf = PdfiumApi();
}
