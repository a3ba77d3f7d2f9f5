// Page bitmaps: PDF pages rendered by PDFium with annotations and form fields, image pages
// decoded and scaled down, and the night colour transform.
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/guards/Bounds.h"
#include "engine/guards/FormSize.h"
#include "engine/ImageDecode.h"
#include "engine/PageBitmapPool.h"
#include "engine/PageServices.h"
#include "engine/WorkerStop.h"

using Microsoft::WRL::ComPtr;

IWICImagingFactory* gWorkerWic = nullptr;

namespace {

constexpr int kFormFieldsAll = 0;
constexpr unsigned long kFieldHighlightColor = 0xFFE8DC;
constexpr unsigned char kFieldHighlightAlpha = 110;
constexpr int kFormTypeAcroForm = 1;
constexpr int kFormTypeXfaForeground = 3;
// Bytes of pixels copied from a decoder at a time.
constexpr UINT kPixelBandBytes = 8u * 1024 * 1024;

int32_t RoundedPixels(double value) {
  double rounded = std::round(value);  // halves away from zero
  return rounded < 1.0 ? 1 : static_cast<int32_t>(rounded);
}

// PDFium asks between the page's objects whether to pause: once the worker is told to stop.
FPDF_BOOL PauseWhenStopping(IFSDK_PAUSE*) { return WorkerStopping() ? 1 : 0; }

}  // namespace

bool RenderUnlessStopped(FPDF_BITMAP bitmap, FPDF_PAGE page, int width, int height, int flags) {
  IFSDK_PAUSE pause{1, PauseWhenStopping, nullptr};
  int status = gPdf.FPDF_RenderPageBitmap_Start(bitmap, page, 0, 0, width, height, 0, flags, &pause);
  // Unless stopping, nothing pauses; a render told to continue after a pause only pauses again.
  while (status == kPdfRenderToBeContinued && !WorkerStopping()) status = gPdf.FPDF_RenderPage_Continue(page, &pause);
  gPdf.FPDF_RenderPage_Close(page);
  return status == kPdfRenderDone;
}

FPDF_FORMHANDLE EnsureFormHandle(WorkerDoc& doc) {
  if (doc.form) return doc.form;
  if (!doc.document) return nullptr;
  int type = gPdf.FPDF_GetFormType(doc.document);
  if (type != kFormTypeAcroForm && type != kFormTypeXfaForeground) return nullptr;
  // A form too large to fill is drawn only when PDFium reads it without its list of fields.
  if (FormTooLarge(doc) && !doc.formShownOnly) return nullptr;
  auto info = std::make_unique<FPDF_FORMFILLINFO>();
  std::memset(info.get(), 0, sizeof(FPDF_FORMFILLINFO));
  info->version = 1;
  FPDF_FORMHANDLE form = gPdf.FPDFDOC_InitFormFillEnvironment(doc.document, info.get());
  doc.formInfo = std::move(info);
  if (form && !doc.formShownOnly) {  // a form shown only has nothing to fill in to point out
    gPdf.FPDF_SetFormFieldHighlightColor(form, kFormFieldsAll, kFieldHighlightColor);
    gPdf.FPDF_SetFormFieldHighlightAlpha(form, kFieldHighlightAlpha);
  }
  doc.form = form;
  return form;
}

bool PageHasTooManyAnnots(FPDF_PAGE page) { return gPdf.FPDFPage_GetAnnotCount(page) > kMaxPageAnnots; }

bool PageHasWidgets(FPDF_PAGE page) {
  const int count = gPdf.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    const bool widget = gPdf.FPDFAnnot_GetSubtype(annot) == kAnnotWidget;
    gPdf.FPDFPage_CloseAnnot(annot);
    if (widget) return true;
  }
  return false;
}

bool DrawsPageAnnots(WorkerDoc* doc, int32_t pageIndex, int count) {
  if (count > kMaxDrawnPageAnnots) return false;
  if (!doc || count <= 0) return true;
  auto judged = doc->annotPages.find(pageIndex);
  if (judged != doc->annotPages.end()) return judged->second;
  const bool drawn = doc->annotsDrawn + static_cast<uint64_t>(count) <= kMaxDrawnDocAnnots;
  if (drawn) doc->annotsDrawn += static_cast<uint64_t>(count);
  doc->annotPages[pageIndex] = drawn;
  return drawn;
}

std::wstring MessageAnnotsLeftOut(const std::wstring& name) {
  return L"「" + name + L"」有的页上批注太多，在这里画不出来，这些页显示时没有批注。";
}

IWICBitmap* ToPbgraBitmap(IWICBitmapSource* source) {
  if (!source || !gWorkerWic) return nullptr;
  ComPtr<IWICFormatConverter> converter;
  UINT width = 0, height = 0;
  if (FAILED(gWorkerWic->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0)
    return nullptr;
  ComPtr<IWICBitmap> bitmap;
  if (FAILED(gWorkerWic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)))
    return nullptr;
  // The pixels are pulled a band of rows at a time, so that a decode the worker is told to leave
  // ends after the band it is in.
  {
    WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    ComPtr<IWICBitmapLock> lock;
    UINT stride = 0, size = 0;
    BYTE* pixels = nullptr;
    if (FAILED(bitmap->Lock(&all, WICBitmapLockWrite, &lock)) || FAILED(lock->GetStride(&stride)) ||
        FAILED(lock->GetDataPointer(&size, &pixels)) ||
        !PixelsFitLockedBitmap(pixels, stride, size, static_cast<int32_t>(width), static_cast<int32_t>(height)))
      return nullptr;
    const UINT bandRows = std::max<UINT>(1, static_cast<UINT>(kPixelBandBytes / stride));
    for (UINT top = 0; top < height; top += bandRows) {
      if (WorkerStopping()) return nullptr;
      const UINT rows = std::min(bandRows, height - top);
      WICRect band{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
      if (FAILED(converter->CopyPixels(&band, stride, stride * rows, pixels + static_cast<size_t>(top) * stride)))
        return nullptr;
    }
  }
  return bitmap.Detach();
}

IWICBitmap* RenderDocPage(WorkerDoc& doc, int32_t pageIndex, uint32_t sizePx) {
  if (doc.isImage) {
    // Decoded straight at the size drawn: the picture is never held larger than that.
    uint32_t width = 0, height = 0;
    bool plainJpeg = false;
    IWICBitmapSource* source =
        DecodeImage(gWorkerWic, doc.path, width, height, plainJpeg, doc.bytes.get(), sizePx < 1 ? 1 : sizePx);
    if (!source) return nullptr;
    IWICBitmap* bitmap = width != 0 && height != 0 ? ToPbgraBitmap(source) : nullptr;
    source->Release();
    return bitmap;
  }
  if (!doc.document) return nullptr;
  return RenderPdfPage(doc.document, pageIndex, sizePx, 0, &doc);
}

bool PixelsFitLockedBitmap(const BYTE* data, UINT stride, UINT size, int32_t width, int32_t height) {
  if (!data || width <= 0 || height <= 0) return false;
  const uint64_t row = static_cast<uint64_t>(width) * 4;
  return stride >= row && stride <= 0x7FFFFFFFu &&
         static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) <= size;
}

IWICBitmap* RenderPdfPage(FPDF_DOCUMENT document, int32_t pageIndex, uint32_t maxSide, uint32_t width,
                          WorkerDoc* doc, FPDF_PAGE loaded) {
  if (!document || !gWorkerWic) {
    if (loaded) gPdf.FPDF_ClosePage(loaded);
    return nullptr;
  }
  FPDF_PAGE page = loaded ? loaded : gPdf.FPDF_LoadPage(document, pageIndex);
  if (!page) return nullptr;
  // The annotation layer within its budget; the form layer only on a page whose widgets are read.
  const int count = gPdf.FPDFPage_GetAnnotCount(page);
  const bool annots = DrawsPageAnnots(doc, pageIndex, count);
  // A form that is no mere AcroForm may draw on any page; an AcroForm draws only in widgets.
  FPDF_FORMHANDLE form = nullptr;
  if (doc && annots && count <= kMaxPageAnnots &&
      (gPdf.FPDF_GetFormType(document) != kFormTypeAcroForm || PageHasWidgets(page)))
    form = EnsureFormHandle(*doc);
  if (form) gPdf.FORM_OnAfterLoadPage(page, form);
  double w = gPdf.FPDF_GetPageWidthF(page);
  double h = gPdf.FPDF_GetPageHeightF(page);
  double scale = width != 0 ? width / std::max(w, 1.0) : maxSide / std::max(std::max(w, h), 1.0);
  int32_t bw = RoundedPixels(w * scale);
  int32_t bh = RoundedPixels(h * scale);
  // PDFium draws straight into the WIC bitmap's memory (a handed-back bitmap of this size when the
  // pool has one), as a BGRx bitmap filled with opaque white: drawing the page and its form layer
  // leaves the fourth byte of every pixel at 255, so the pixels need no copy and no alpha pass
  // afterwards. (As BGRA, PDFium would blend a few edge pixels of text and widgets differently.)
  IWICBitmap* result = nullptr;
  if (IWICBitmap* bitmap = NewPageBitmap(gWorkerWic, static_cast<UINT>(bw), static_cast<UINT>(bh))) {
    WICRect all{0, 0, bw, bh};
    IWICBitmapLock* lock = nullptr;
    UINT stride = 0, size = 0;
    BYTE* target = nullptr;
    FPDF_BITMAP pdfBitmap = nullptr;
    bool drawn = false;
    if (SUCCEEDED(bitmap->Lock(&all, WICBitmapLockWrite, &lock)) && SUCCEEDED(lock->GetStride(&stride)) &&
        SUCCEEDED(lock->GetDataPointer(&size, &target)) && PixelsFitLockedBitmap(target, stride, size, bw, bh))
      pdfBitmap = gPdf.FPDFBitmap_CreateEx(bw, bh, kPdfBitmapBGRx, target, static_cast<int>(stride));
    if (pdfBitmap) {
      gPdf.FPDFBitmap_FillRect(pdfBitmap, 0, 0, bw, bh, 0xFFFFFFFF);
      drawn = RenderUnlessStopped(pdfBitmap, page, bw, bh, annots ? kPdfRenderAnnot : 0);
      if (drawn && form) gPdf.FPDF_FFLDraw(form, pdfBitmap, page, 0, 0, bw, bh, 0, kPdfRenderAnnot);
      gPdf.FPDFBitmap_Destroy(pdfBitmap);  // the memory stays the WIC bitmap's
    }
    if (lock) lock->Release();
    if (drawn) result = bitmap;
    else bitmap->Release();
  }
  if (form) gPdf.FORM_OnBeforeClosePage(page, form);
  gPdf.FPDF_ClosePage(page);
  return result;
}

void NightColor(unsigned char& R, unsigned char& G, unsigned char& B) {
  float r = R / 255.0f, g = G / 255.0f, b = B / 255.0f;
  // Hue turned by 180 degrees, then inverted into 0.12 .. 0.94.
  float r1 = -0.574f * r + 1.43f * g + 0.144f * b;
  float g1 = 0.426f * r + 0.43f * g + 0.144f * b;
  float b1 = 0.426f * r + 1.43f * g - 0.856f * b;
  auto finish = [](float x1) {
    float x2 = 0.94f - 0.82f * x1;
    if (x2 < 0.0f) x2 = 0.0f;
    if (x2 > 1.0f) x2 = 1.0f;
    return static_cast<unsigned char>(static_cast<int>(x2 * 255.0f + 0.5f));
  };
  R = finish(r1);
  G = finish(g1);
  B = finish(b1);
}

void ApplyNightColors(IWICBitmap* bitmap) {
  if (!bitmap) return;
  UINT w = 0, h = 0;
  if (FAILED(bitmap->GetSize(&w, &h))) return;
  WICRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
  IWICBitmapLock* lock = nullptr;
  if (FAILED(bitmap->Lock(&all, WICBitmapLockWrite | WICBitmapLockRead, &lock))) return;
  UINT stride = 0, size = 0;
  BYTE* data = nullptr;
  if (SUCCEEDED(lock->GetStride(&stride)) && SUCCEEDED(lock->GetDataPointer(&size, &data)) && data) {
    for (UINT y = 0; y < h; ++y) {
      BYTE* row = data + static_cast<size_t>(y) * stride;
      for (UINT x = 0; x < w; ++x) NightColor(row[x * 4 + 2], row[x * 4 + 1], row[x * 4 + 0]);
    }
  }
  lock->Release();
}

void TagBitmapColorMode(IWICBitmap* bitmap, bool night) {
  if (bitmap) bitmap->SetResolution(night ? 97.0 : 96.0, 96.0);
}
