/*
 * Turns one mark into the content text and resources of its annotation's appearance.
 * BuildMarkAppearance chooses the route by kind: highlights, notes and strokes become path
 * operators with coordinates mapped through the page frame, free text is first drawn into a
 * raster, and an image stamp places its picture as an image object. The results land in the
 * caller's AppearanceParts, where each resource name used in the content must match the key
 * registered beside it. Stamps share image objects through the caller's OverlayCache, so one cache
 * belongs to one output PDF.
 */
#include "output/MarkupAppearances.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "engine/FileHelpers.h"
#include "output/OutputFiles.h"
#include "output/TextBoxLayout.h"

using Microsoft::WRL::ComPtr;

namespace {

// Pads the list with zeros and passes all 14 values on; snprintf ignores those the format has no
// conversion for. A format asking for more values than the list holds would print the padding
// zeros as coordinates.
std::string Format(const char* format, std::initializer_list<double> values) {
  double v[14] = {};  // the most any content line takes
  size_t n = 0;
  for (double d : values)
    if (n < 14) v[n++] = d;
  char text[512];
  snprintf(text, sizeof text, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
           v[13]);
  return text;
}

struct Box {
  double minX, minY, maxX, maxY;
};

// Maps two opposite corners and sorts them again, because the mapping can swap which corner has
// the smaller x or y. The callers rely on widths and heights that are not negative.
Box MappedBox(const PageFrame& frame, const FloatRect& r) {
  double ax = 0, ay = 0, bx = 0, by = 0;
  MapPagePoint(frame, r.x0, r.y0, ax, ay);
  MapPagePoint(frame, r.x1, r.y1, bx, by);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// Stays empty when the app data folder is unknown, which ResolveStampImagePathIn takes as having
// no "removed" folder to search.
std::wstring SignaturesFolder() {
  std::wstring folder = GetAppDataFolder();
  return folder.empty() ? folder : folder + L"\\signatures";
}

bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Draws the text unrotated; the mark's rotation is applied when BuildMarkAppearance places the
// raster.
bool DrawFreeText(Raster& raster, const PageFrame& frame, const MarkupObject& mark, RasterImage& image) {
  double w = 0, h = 0;
  RectSizePt(frame, mark.rects.front(), mark.rotation, w, h);
  // Four pixels per point, so a box 100 pt wide gets 400 pixels; the upper limit of 6000 is
  // reached at 1500 pt and bounds the memory of the raster.
  auto pixels = [](double points) { return static_cast<uint32_t>(std::clamp(points * 4.0, 1.0, 6000.0)); };
  const uint32_t width = pixels(w), height = pixels(h);
  // A size below one pixel cannot make a text format; such a text would not show anyway.
  const float fontSize = std::max(1.0f, static_cast<float>(mark.textSize * frame.height * 4.0));
  // The callback returns nothing, so its early exits are told apart from a finished drawing by
  // this flag, which is set on its last line.
  bool drawn = false;
  bool ok = DrawRaster(raster, width, height, [&](ID2D1RenderTarget* target, IDWriteFactory* dwrite) {
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(dwrite->CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                        DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, fontSize, L"zh-cn",
                                        &format)))
      return;
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    // The lines as the screen shows them: a box narrower than a line breaks it at the same places.
    ComPtr<IDWriteTextFormat> measuring;
    if (FAILED(dwrite->CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                        DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, kTextBoxMeasurePixels,
                                        L"zh-cn", &measuring)))
      return;
    measuring->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    // Each distinct character string is measured once per text box; repeats take their width from
    // here.
    std::unordered_map<std::wstring, float> known;
    // Gives a width in ems, independent of the final font size: the width measured at
    // kTextBoxMeasurePixels divided by that size. If measuring fails, the character counts as one
    // em wide.
    auto charEm = [&](const std::wstring& c) {
      auto found = known.find(c);
      if (found != known.end()) return found->second;
      float em = 1;
      ComPtr<IDWriteTextLayout> layout;
      DWRITE_TEXT_METRICS metrics{};
      if (SUCCEEDED(dwrite->CreateTextLayout(c.c_str(), static_cast<UINT32>(c.size()), measuring.Get(), 100000,
                                             2 * kTextBoxMeasurePixels, &layout)) &&
          SUCCEEDED(layout->GetMetrics(&metrics)))
        em = metrics.widthIncludingTrailingWhitespace / kTextBoxMeasurePixels;
      known.emplace(c, em);
      return em;
    };
    // The lower limit keeps the division below from dividing by zero. The box width goes over in
    // ems: 200 pt at a text size of 16 pt is 12.5 em.
    const double sizePt = std::max(static_cast<double>(mark.textSize) * frame.height, 1e-6);
    const std::wstring shown = TextBoxShownText(mark.text, static_cast<float>(w / sizePt), charEm);
    if (mark.filled) target->Clear(D2D1::ColorF(1, 1, 1, 1));
    ComPtr<ID2D1SolidColorBrush> brush;
    if (FAILED(target->CreateSolidColorBrush(
            D2D1::ColorF(mark.color[0], mark.color[1], mark.color[2], mark.color[3]), &brush)))
      return;
    target->DrawText(shown.c_str(), static_cast<UINT32>(shown.size()), format.Get(),
                     D2D1::RectF(0, 0, static_cast<float>(width), static_cast<float>(height)), brush.Get());
    drawn = true;
  }, image);
  return ok && drawn;
}

}  // namespace

// All rects share one graphics state and colour. Darken keeps the smaller value of each component,
// so where two rects overlap the colour does not get deeper. The colour's fourth component is not
// written.
std::string HighlightContent(const PageFrame& frame, const MarkupObject& mark) {
  std::string s = Format("q /TsHL gs %.3f %.3f %.3f rg\n", {mark.color[0], mark.color[1], mark.color[2]});
  for (const FloatRect& r : mark.rects) {
    Box b = MappedBox(frame, r);
    s += Format("%.3f %.3f %.3f %.3f re f\n", {b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY});
  }
  return s + "Q\n";
}

// The border is inset by 0.5 because a 1 pt line extends half its width to either side; this way
// it stays within the rect.
std::string NoteContent(const PageFrame& frame, const FloatRect& rect) {
  Box b = MappedBox(frame, rect);
  const double w = b.maxX - b.minX, h = b.maxY - b.minY;
  std::string s = Format("q 1 0.86 0.25 rg %.3f %.3f %.3f %.3f re f 0.75 0.58 0.05 RG 1 w %.3f %.3f %.3f %.3f re S\n",
                         {b.minX, b.minY, w, h, b.minX + 0.5, b.minY + 0.5, w - 1, h - 1});
  for (int i = 1; i <= 3; ++i) {
    // The three lines lie at 0.36, 0.54 and 0.72 of the height, measured down from the top edge.
    const double y = b.maxY - (0.18 * i + 0.18) * h;
    s += Format("0.45 0.33 0 RG 1.2 w %.3f %.3f m %.3f %.3f l S\n", {b.minX + 0.22 * w, y, b.maxX - 0.22 * w, y});
  }
  return s + "Q\n";
}

std::string StrokeContent(const PageFrame& frame, const MarkupObject& mark) {
  // The stroke width is a fraction of the page height: 0.002 on an 800 pt page gives 1.6 pt. The
  // minimum of 0.3 pt keeps thin strokes visible.
  const double lw = std::max(static_cast<double>(mark.strokeWidth) * frame.height, 0.3);
  std::string s = Format("q %.3f w 1 J 1 j %.3f %.3f %.3f RG\n", {lw, mark.color[0], mark.color[1], mark.color[2]});
  auto mapped = [&](size_t i, double& x, double& y) { MapPagePoint(frame, mark.points[i], x, y); };
  switch (mark.kind) {
    case MarkupKind::Ink:
      // One point makes no line, so such a mark yields just the state operators and draws nothing.
      if (mark.points.size() >= 2) {
        for (size_t i = 0; i < mark.points.size(); ++i) {
          double x = 0, y = 0;
          mapped(i, x, y);
          s += Format(i == 0 ? "%.3f %.3f m\n" : "%.3f %.3f l\n", {x, y});
        }
        s += "S\n";
      }
      break;
    case MarkupKind::Arrow:
      if (mark.points.size() >= 2) {
        double px = 0, py = 0, qx = 0, qy = 0;
        mapped(0, px, py);
        mapped(1, qx, qy);
        // Points 0 and 1 are tail and tip. The barbs leave the tip at 2.6 radians (about 149
        // degrees) to either side of the arrow's direction, so they point backwards.
        const double theta = std::atan2(qy - py, qx - px);
        // The head grows with the line: 1.6 pt gives barbs of 7.2 pt, while lines thinner than
        // about 1.33 pt keep 6 pt.
        const double length = std::max(6.0, 4.5 * lw);
        const double h1x = qx + length * std::cos(theta - 2.6), h1y = qy + length * std::sin(theta - 2.6);
        const double h2x = qx + length * std::cos(theta + 2.6), h2y = qy + length * std::sin(theta + 2.6);
        // The head is a single path from barb to tip to barb, so the round join set above applies
        // at the tip.
        s += Format("%.3f %.3f m %.3f %.3f l S %.3f %.3f m %.3f %.3f l %.3f %.3f l S\n",
                    {px, py, qx, qy, h2x, h2y, qx, qy, h1x, h1y});
      }
      break;
    case MarkupKind::Rectangle: {
      Box b = MappedBox(frame, mark.rects.front());
      // Inset by half the line width so the stroke's outer edge meets the rect: 100 pt wide with a
      // 2 pt line becomes a path 98 pt wide.
      s += Format("%.3f %.3f %.3f %.3f re S\n",
                  {b.minX + lw / 2, b.minY + lw / 2, (b.maxX - b.minX) - lw, (b.maxY - b.minY) - lw});
      break;
    }
    case MarkupKind::Ellipse: {
      Box b = MappedBox(frame, mark.rects.front());
      const double cx = (b.minX + b.maxX) / 2, cy = (b.minY + b.maxY) / 2;
      // The radii are inset for the stroke as well, and the minimum keeps a tiny ellipse from
      // collapsing or turning inside out.
      const double rx = std::max((b.maxX - b.minX - lw) / 2, 0.5), ry = std::max((b.maxY - b.minY - lw) / 2, 0.5);
      const double k = 0.5523;
      // Four Bézier curves, one per quarter, starting at the right end and running over the larger
      // y first; k places the control points. The path is split over two calls because this half
      // already takes all 14 values Format accepts.
      s += Format("%.3f %.3f m %.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f %.3f %.3f %.3f %.3f c\n",
                  {cx + rx, cy, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry, cx - k * rx, cy + ry,
                   cx - rx, cy + k * ry, cx - rx, cy});
      s += Format("%.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f %.3f %.3f %.3f %.3f c S\n",
                  {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry, cx + k * rx, cy - ry, cx + rx,
                   cy - k * ry, cx + rx, cy});
      break;
    }
    default:
      break;
  }
  return s + "Q\n";
}

// For a missing file directly in the signatures folder, "signatures\a.png" becomes
// "signatures\removed\a.png". If that is missing too, the original path comes back and reading it
// fails in the caller.
std::wstring ResolveStampImagePathIn(const std::wstring& path, const std::wstring& signaturesFolder) {
  if (signaturesFolder.empty() || FileExists(path)) return path;
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || !SamePathIgnoringCase(path.substr(0, slash), signaturesFolder)) return path;
  std::wstring removed = signaturesFolder + L"\\removed" + path.substr(slash);
  return FileExists(removed) ? removed : path;
}

std::wstring ResolveStampImagePath(const std::wstring& path) {
  return ResolveStampImagePathIn(path, SignaturesFolder());
}

AppearanceOutcome BuildMarkAppearance(QPDF& pdf, const PageFrame& frame, const MarkupObject& mark, Raster& raster,
                                      OverlayCache& cache, AppearanceParts& parts, std::string& imageBytes) {
  switch (mark.kind) {
    case MarkupKind::Highlight: {
      QPDFObjectHandle state = QPDFObjectHandle::newDictionary();
      state.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
      state.replaceKey("/BM", QPDFObjectHandle::newName("/Darken"));
      // HighlightContent refers to the state by this name; without the entry its gs operator would
      // find nothing.
      parts.states["/TsHL"] = pdf.makeIndirectObject(state);
      parts.content = HighlightContent(frame, mark);
      return AppearanceOutcome::Drawn;
    }
    case MarkupKind::FreeText: {
      if (mark.text.empty()) return AppearanceOutcome::Drawn;  // nothing to show, no annotation
      RasterImage image;
      if (!DrawFreeText(raster, frame, mark, image)) return AppearanceOutcome::DrawFailed;
      PlaceRasterInAnnotation(pdf, frame, parts, image, mark.rects.front(), mark.rotation);
      return AppearanceOutcome::Drawn;
    }
    case MarkupKind::ImageStamp: {
      std::wstring file = ResolveStampImagePath(mark.imagePath);
      // The cache is keyed by the mark's own path, not the resolved one, so the picture is decoded
      // once for all stamps naming the same path.
      auto cached = cache.find(mark.imagePath);
      if (cached == cache.end()) {
        RasterImage image;
        if (!LoadRasterImage(raster, file, image)) return AppearanceOutcome::ImageUnreadable;
        cached = cache.emplace(mark.imagePath, MakeImageXObject(pdf, image)).first;
      }
      // Read even on a cache hit, since every stamp's record needs the file's bytes and the cache
      // holds just the image object.
      if (!ReadWholeFile(file, imageBytes) || imageBytes.empty()) return AppearanceOutcome::ImageUnreadable;
      parts.images["/TsA"] = cached->second;
      parts.content = PlaceImageOp(frame, mark.rects.front(), mark.rotation, "/TsA");
      return AppearanceOutcome::Drawn;
    }
    case MarkupKind::Note:
      parts.content = NoteContent(frame, mark.rects.front());
      return AppearanceOutcome::Drawn;
    case MarkupKind::Ink:
    case MarkupKind::Arrow:
    case MarkupKind::Rectangle:
    case MarkupKind::Ellipse:
      parts.content = StrokeContent(frame, mark);
      return AppearanceOutcome::Drawn;
    default:
      return AppearanceOutcome::Drawn;  // redaction boxes are not drawn here
  }
}
