/*
 * Adds a job's marks, watermark and page number to one output page. ApplyOverlays takes the page's
 * frame, turns marks into annotations, and gathers the watermark and page number as images in a
 * PageOverlay, whose content is appended to the page at the end. Text is drawn upright into
 * rasters sized for the page as finally displayed, then placed with the opposite of the user's
 * turns, so it reads upright once those turns are applied. The cache carries watermark images from
 * page to page.
 */
#include "output/Overlays.h"

#include <algorithm>
#include <string>

#include "output/MarkupAnnotations.h"
#include "output/MarkupAppearances.h"

using Microsoft::WRL::ComPtr;

namespace {

// The page's size as finally displayed, after the user's turns.
void DisplayedSize(const PageFrame& frame, int32_t userTurns, double& gw, double& gh) {
  gw = frame.width;
  gh = frame.height;
  if (userTurns & 1) std::swap(gw, gh);
}

ComPtr<IDWriteTextFormat> MakeFormat(IDWriteFactory* dwrite, DWRITE_FONT_WEIGHT weight, float size) {
  ComPtr<IDWriteTextFormat> format;
  if (FAILED(dwrite->CreateTextFormat(L"Microsoft YaHei UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                      DWRITE_FONT_STRETCH_NORMAL, size, L"zh-cn", &format)))
    return nullptr;
  return format;
}

// Tiles the text over the whole raster in slanted rows. The text size is 5.5 % of the shorter
// side, at least 8 pixels: 918 x 1188 gives about 50.
bool DrawWatermark(Raster& raster, const std::wstring& text, uint32_t width, uint32_t height, RasterImage& image) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float s = std::max(8.0f, 0.055f * std::min(w, h));
  // The drawing callback returns nothing, so this flag reports its early exits; it is set only
  // after the last drawing call.
  bool drawn = false;
  bool ok = DrawRaster(raster, width, height, [&](ID2D1RenderTarget* target, IDWriteFactory* dwrite) {
    ComPtr<IDWriteTextFormat> format = MakeFormat(dwrite, DWRITE_FONT_WEIGHT_SEMI_BOLD, s);
    if (!format) return;
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    ComPtr<IDWriteTextLayout> layout;
    // The very wide box and the no-wrap setting keep the text on one line, so the measured width
    // can serve as the column step.
    if (FAILED(dwrite->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format.Get(), 10000.0f,
                                        2.0f * s, &layout)))
      return;
    DWRITE_TEXT_METRICS metrics{};
    if (FAILED(layout->GetMetrics(&metrics))) return;
    ComPtr<ID2D1SolidColorBrush> brush;
    if (FAILED(target->CreateSolidColorBrush(D2D1::ColorF(0.45f, 0.45f, 0.45f, 0.28f), &brush))) return;
    D2D1_MATRIX_3X2_F previous;
    target->GetTransform(&previous);
    // The tilt about the centre is applied first and the target's own transform after it, so
    // whatever mapping was already set stays in force.
    target->SetTransform(D2D1::Matrix3x2F::Rotation(-30.0f, D2D1::Point2F(w / 2, h / 2)) *
                         D2D1::Matrix3x2F(previous._11, previous._12, previous._21, previous._22, previous._31,
                                          previous._32));
    // Half the side of the tiled square, 0.6 of w + h. The distance from centre to corner is at
    // most half of w + h, so the tilted square still reaches past the corners.
    const float ext = (w + h) * 1.2f * 0.5f;
    const float rowStep = 4.2f * s, columnStep = metrics.width + 3.0f * s;
    int row = 0;
    for (float y = h / 2 - ext; y < h / 2 + ext; y += rowStep, ++row) {
      // Odd rows start half a column further right, which staggers the copies like bricks.
      for (float x = w / 2 - ext + ((row & 1) ? columnStep / 2 : 0.0f); x < w / 2 + ext; x += columnStep)
        target->DrawTextLayout(D2D1::Point2F(x, y), layout.Get(), brush.Get());
    }
    target->SetTransform(previous);
    drawn = true;
  }, image);
  return ok && drawn;
}

bool DrawPageNumber(Raster& raster, const std::wstring& text, RasterImage& image) {
  bool drawn = false;
  // 320 x 88 is four pixels per point of the 80 x 22 box from PageNumberBox; another ratio of
  // sides would stretch the digits.
  bool ok = DrawRaster(raster, 320, 88, [&](ID2D1RenderTarget* target, IDWriteFactory* dwrite) {
    ComPtr<IDWriteTextFormat> format = MakeFormat(dwrite, DWRITE_FONT_WEIGHT_NORMAL, 40.0f);
    if (!format) return;
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    ComPtr<ID2D1SolidColorBrush> halo, ink;
    if (FAILED(target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 0.9f), &halo)) ||
        FAILED(target->CreateSolidColorBrush(D2D1::ColorF(0.2f, 0.2f, 0.2f, 1), &ink)))
      return;
    const UINT32 length = static_cast<UINT32>(text.size());
    const float offsets[3] = {-3.6f, 0.0f, 3.6f};
    // Eight near-white copies, shifted by 3.6 pixels (0.9 points) around the centre, form an
    // outline that keeps the number readable on dark pages. They must be drawn before the ink.
    for (float dx : offsets)
      for (float dy : offsets)
        if (dx != 0 || dy != 0)
          target->DrawText(text.c_str(), length, format.Get(), D2D1::RectF(dx, dy, 320 + dx, 88 + dy), halo.Get());
    target->DrawText(text.c_str(), length, format.Get(), D2D1::RectF(0, 0, 320, 88), ink.Get());
    drawn = true;
  }, image);
  return ok && drawn;
}

std::wstring PageMessage(int32_t number, const wchar_t* rest) { return L"第 " + std::to_wstring(number) + rest; }

}  // namespace

// Undoes clockwise quarter turns. With one turn the displayed top-left (0, 0) comes from (0, 1),
// the bottom-left of the page before the turn. The mask also brings negative turns into 0..3.
void TurnBackPoint(int32_t userTurns, double u, double v, double& x, double& y) {
  switch (userTurns & 3) {
    case 0: x = u; y = v; break;
    case 1: x = v; y = 1 - u; break;
    case 2: x = 1 - u; y = 1 - v; break;
    default: x = 1 - v; y = u; break;
  }
}

FloatRect PageNumberBox(const PageFrame& frame, int32_t userTurns) {
  double gw = 0, gh = 0;
  DisplayedSize(frame, userTurns, gw, gh);
  // The box is laid out on the displayed page and then turned back. For a displayed size of 600 x
  // 800, u runs from 0.433 to 0.567 and v from 0.955 to 0.9825; one user turn makes v the x range.
  const double u0 = 0.5 - 40 / gw, u1 = 0.5 + 40 / gw, v0 = 1 - 36 / gh, v1 = 1 - 14 / gh;
  const double corners[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
  // Turning can swap which corner is the smallest, so the box is rebuilt from the extremes of all
  // four.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const auto& c : corners) {
    double x = 0, y = 0;
    TurnBackPoint(userTurns, c[0], c[1], x, y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  return FloatRect{static_cast<float>(minX), static_cast<float>(minY), static_cast<float>(maxX),
                   static_cast<float>(maxY)};
}

void WatermarkRasterSize(const PageFrame& frame, int32_t userTurns, uint32_t& width, uint32_t& height) {
  double gw = 0, gh = 0;
  DisplayedSize(frame, userTurns, gw, gh);
  // Each side is limited on its own, which bounds the memory for huge pages: 612 x 792 points give
  // 918 x 1188 pixels, while a side above 2667 points stays at 4000.
  width = static_cast<uint32_t>(std::clamp(gw * 1.5, 1.0, 4000.0));
  height = static_cast<uint32_t>(std::clamp(gh * 1.5, 1.0, 4000.0));
}

bool ApplyOverlays(QPDF& pdf, QPDFPageObjectHelper page, const Job& job, const PageItem& item, int32_t number,
                   Raster& raster, OverlayCache& cache, std::wstring& error) {
  PageOverlay overlay;
  overlay.frame = GetPageFrame(page);
  const PageFrame& frame = overlay.frame;
  const int32_t turns = item.rotation & 3;
  // Reads the resources without copying them, inherited ones included, so the names already in use
  // are recorded before an overlay image gets its name.
  QPDFObjectHandle inherited = page.getAttribute("/Resources", false);
  if (inherited.isDictionary()) {
    QPDFObjectHandle xobjects = inherited.getKey("/XObject");
    if (xobjects.isDictionary())
      for (const std::string& name : xobjects.getKeys()) overlay.existingNames.insert(name);
  }

  for (const MarkupObject& mark : job.marks) {
    // Redaction marks get no annotation here, and a mark without rectangles has no place on the
    // page.
    if (mark.pageId != item.id || mark.rects.empty() || mark.kind == MarkupKind::Redaction) continue;
    AppearanceParts parts;
    std::string imageBytes;
    switch (BuildMarkAppearance(pdf, frame, mark, raster, cache, parts, imageBytes)) {
      case AppearanceOutcome::ImageUnreadable:
        error = PageMessage(number, L" 页上签名或图片的文件读不出来，没有存储。");
        return false;
      case AppearanceOutcome::DrawFailed:
        error = PageMessage(number, L" 页上的标注、水印或页码画不出来，没有存储。");
        return false;
      case AppearanceOutcome::Drawn:
        break;
    }
    if (!parts.content.empty()) AddMarkupAnnotation(pdf, page, frame, mark, turns, parts, imageBytes);
  }

  if (!job.settings.watermarkText.empty()) {
    uint32_t width = 0, height = 0;
    WatermarkRasterSize(frame, turns, width, height);
    // The key holds only the size, so one cache may serve only one watermark text and one output
    // document. The prefix sets these entries apart from others in the shared cache.
    const std::wstring key = L"\x01wm:" + std::to_wstring(width) + L"x" + std::to_wstring(height);
    auto cached = cache.find(key);
    if (cached == cache.end()) {
      RasterImage image;
      if (!DrawWatermark(raster, job.settings.watermarkText, width, height, image)) {
        error = PageMessage(number, L" 页上的标注、水印或页码画不出来，没有存储。");
        return false;
      }
      cached = cache.emplace(key, MakeImageXObject(pdf, image)).first;
    }
    std::string name = NextImageName(overlay);
    overlay.images[name] = cached->second;
    // The counter-turn is the complement to four: one user turn gives 3, none gives 0. The raster
    // has the displayed proportions, so it fills the whole page undistorted.
    overlay.content += PlaceImageOp(frame, FloatRect{0, 0, 1, 1}, (4 - turns) & 3, name);
  }

  if (job.settings.pageNumbers) {
    RasterImage image;
    if (!DrawPageNumber(raster, std::to_wstring(number), image)) {
      error = PageMessage(number, L" 页上的标注、水印或页码画不出来，没有存储。");
      return false;
    }
    PlaceRasterOnPage(pdf, overlay, image, PageNumberBox(frame, turns), (4 - turns) & 3);
  }

  // The page's content is changed only after the steps that can return false; annotations of
  // earlier marks may already be attached by then.
  if (!overlay.content.empty()) {
    // Passing true gives the page its own copy of shared or inherited resources, so the new image
    // names do not show up on other pages.
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
      resources = QPDFObjectHandle::newDictionary();
      page.getObjectHandle().replaceKey("/Resources", resources);
    }
    MergeResources(resources, "/XObject", overlay.images);
    // The page's own content runs inside q ... Q, so the state it leaves cannot touch the overlays.
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "Q\n" + overlay.content), false);
  }
  return true;
}
