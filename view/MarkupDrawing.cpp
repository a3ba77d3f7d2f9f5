// The marks of a page, the watermark and the page number, drawn with the window's device context
// and shared brush; and the caches they draw from.
#include "view/MarkupDrawing.h"

#include "engine/guards/Bounds.h"

#include <d2d1_1.h>
#include <d2d1_1helper.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>

#include "engine/ImageDecode.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Fingerprint.h"
#include "shell/Graphics.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkLayerRules.h"
#include "view/MarkupEditing.h"
#include "view/MarkLayers.h"
#include "view/MarkDrawCache.h"
#include "view/MarkupGeometry.h"

namespace {

template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The repeating cell of a watermark's tiles: two copies of the text (the second half a column to
// the right and a row down) on a transparent bitmap that a wrapping brush spreads over the page,
// so that a page costs one fill however many copies cover it.
struct TiledCell {
  ID2D1BitmapBrush* brush = nullptr;
  float periodX = 0, periodY = 0;  // column step and two row steps, in pixels
  float pixelsX = 0, pixelsY = 0;  // the bitmap's size
};

struct WatermarkCache {
  std::wstring text;
  std::map<int, IDWriteTextLayout*> layouts;  // by twice the font size
  std::map<int, TiledCell> cells;             // the same key
  void ReleaseCells() {
    for (auto& c : cells) Release(c.second.brush);
    cells.clear();
  }
  void Clear() {
    for (auto& l : layouts) Release(l.second);
    layouts.clear();
    ReleaseCells();
  }
};

// A stamp's picture as the screen draws it, with its size and when it was last asked for.
struct StampBitmap {
  ID2D1Bitmap* bitmap = nullptr;
  uint64_t pixels = 0;
  uint64_t lastUse = 0;
};

struct Caches {
  std::map<std::wstring, StampBitmap> bitmaps;
  uint64_t bitmapTick = 0;
  std::map<int, IDWriteTextFormat*> formats;
  ID2D1StrokeStyle* rounded = nullptr;
  WatermarkCache watermark;
  void ReleaseBitmaps() {
    for (auto& b : bitmaps) Release(b.second.bitmap);
    bitmaps.clear();
  }
  void ClearFormats() {
    for (auto& f : formats) Release(f.second);
    formats.clear();
  }
  ~Caches() {
    ReleaseBitmaps();
    ClearFormats();
    watermark.Clear();
    Release(rounded);
  }
};
Caches gCaches;

// A cell is kept only while its bitmap stays small; beyond that the copies are few and large and
// are drawn one by one.
constexpr float kMaxCellPixels = 2048;

ID2D1StrokeStyle* RoundedStroke() {
  if (!gCaches.rounded && gD2DFactory) {
    D2D1_STROKE_STYLE_PROPERTIES props =
        D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                    D2D1_LINE_JOIN_ROUND, 10.0f, D2D1_DASH_STYLE_SOLID, 0.0f);
    gD2DFactory->CreateStrokeStyle(props, nullptr, 0, &gCaches.rounded);
  }
  return gCaches.rounded;
}

D2D1_POINT_2F OnFrame(const D2D1_RECT_F& frame, float fx, float fy) {
  return D2D1::Point2F(frame.left + (frame.right - frame.left) * fx, frame.top + (frame.bottom - frame.top) * fy);
}

D2D1_RECT_F RectOnFrame(const D2D1_RECT_F& frame, const FloatRect& r) {
  D2D1_POINT_2F a = OnFrame(frame, r.x0, r.y0), b = OnFrame(frame, r.x1, r.y1);
  return D2D1::RectF(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

void SetColor(float r, float g, float b, float a) { gBrush->SetColor(D2D1::ColorF(r, g, b, a)); }

// Whether the device draws with the minimum blend (some drivers and Wine ignore it and would
// cover the text with an opaque fill): one pixel of dark grey under yellow, read back. Asked once
// per device.
bool ProbeMinimumBlend() {
  if (!gD2DDevice) return false;
  ID2D1DeviceContext* dc = nullptr;
  ID2D1Bitmap1* target = nullptr;
  ID2D1Bitmap1* readable = nullptr;
  ID2D1SolidColorBrush* yellow = nullptr;
  bool works = false;
  const D2D1_PIXEL_FORMAT format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  if (SUCCEEDED(gD2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dc)) && dc &&
      SUCCEEDED(dc->CreateBitmap(D2D1::SizeU(1, 1), nullptr, 0,
                                 D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format), &target)) &&
      SUCCEEDED(dc->CreateBitmap(
          D2D1::SizeU(1, 1), nullptr, 0,
          D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format),
          &readable)) &&
      SUCCEEDED(dc->CreateSolidColorBrush(D2D1::ColorF(1, 1, 0, 1), &yellow))) {
    dc->SetTarget(target);
    dc->BeginDraw();
    dc->Clear(D2D1::ColorF(0.2f, 0.2f, 0.2f, 1));
    dc->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_MIN);
    dc->FillRectangle(D2D1::RectF(0, 0, 1, 1), yellow);
    dc->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_SOURCE_OVER);
    D2D1_MAPPED_RECT mapped{};
    if (SUCCEEDED(dc->EndDraw()) && SUCCEEDED(readable->CopyFromBitmap(nullptr, target, nullptr)) &&
        SUCCEEDED(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped))) {
      works = mapped.bits && mapped.bits[2] < 128;  // red stayed dark
      readable->Unmap();
    }
    dc->SetTarget(nullptr);
  }
  Release(yellow);
  Release(readable);
  Release(target);
  Release(dc);
  return works;
}

int gMinimumBlend = -1;  // -1 not asked yet on this device, 0 ignored, 1 honoured
bool gMarkLayers = true;  // pages with many marks draw them from a cached layer

bool MinimumBlendWorks() {
  if (gMinimumBlend < 0) gMinimumBlend = ProbeMinimumBlend() ? 1 : 0;
  return gMinimumBlend == 1;
}

// What a kept piece of a mark is.
enum class PieceRole { TextBox = 1, NoteBubble, InkPath, HighlightShape, NoteCard, NoteLines };

// The key of a mark's piece drawn at a size: the page and its thumbnail keep one each.
uint64_t PieceKey(PieceRole role, const MarkupObject& m, float width, float height, float extra = 0) {
  Fingerprint key;
  key.Value(role);
  key.Value(m.id);
  key.Value(width);
  key.Value(height);
  key.Value(extra);
  return key.h;
}

// A path geometry of the figures `figures` adds to its sink; null when it cannot be made.
ID2D1PathGeometry* MakePath(const std::function<void(ID2D1GeometrySink*)>& figures) {
  ID2D1PathGeometry* path = nullptr;
  if (!gD2DFactory || FAILED(gD2DFactory->CreatePathGeometry(&path)) || !path) return nullptr;
  ID2D1GeometrySink* sink = nullptr;
  bool closed = false;
  if (SUCCEEDED(path->Open(&sink)) && sink) {
    figures(sink);
    closed = SUCCEEDED(sink->Close());
    sink->Release();
  }
  if (!closed) Release(path);
  return path;
}

// Draws a shape made for a frame at the origin onto the frame.
void DrawAtFrame(const D2D1_RECT_F& frame, const std::function<void()>& draw) {
  D2D1_MATRIX_3X2_F before;
  gD2DContext->GetTransform(&before);
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Translation(frame.left, frame.top) *
                            *D2D1::Matrix3x2F::ReinterpretBaseType(&before));
  draw();
  gD2DContext->SetTransform(before);
}

// A highlight over this many lines or more is filled as one shape, kept between frames.
constexpr size_t kHighlightShapeRects = 16;

void FillHighlightRects(const MarkupObject& m, const D2D1_RECT_F& frame) {
  if (m.rects.size() < kHighlightShapeRects) {
    for (const FloatRect& r : m.rects) gD2DContext->FillRectangle(RectOnFrame(frame, r), gBrush);
    return;
  }
  const float w = frame.right - frame.left, h = frame.bottom - frame.top;
  Fingerprint shows;
  shows.Value(m.rects.size());
  shows.Bytes(m.rects.data(), m.rects.size() * sizeof(FloatRect));
  ID2D1PathGeometry* shape = GetMarkPieceAs<ID2D1PathGeometry>(
      PieceKey(PieceRole::HighlightShape, m, w, h), shows.h, [&]() {
        const D2D1_RECT_F local = D2D1::RectF(0, 0, w, h);
        return MakePath([&](ID2D1GeometrySink* sink) {
          // Overlapping lines are filled once, as the union of the rectangles.
          sink->SetFillMode(D2D1_FILL_MODE_WINDING);
          for (const FloatRect& fr : m.rects) {
            const D2D1_RECT_F r = RectOnFrame(local, fr);
            sink->BeginFigure(D2D1::Point2F(r.left, r.top), D2D1_FIGURE_BEGIN_FILLED);
            sink->AddLine(D2D1::Point2F(r.right, r.top));
            sink->AddLine(D2D1::Point2F(r.right, r.bottom));
            sink->AddLine(D2D1::Point2F(r.left, r.bottom));
            sink->EndFigure(D2D1_FIGURE_END_CLOSED);
          }
        });
      });
  if (shape) DrawAtFrame(frame, [&] { gD2DContext->FillGeometry(shape, gBrush); });
}

void DrawHighlight(const MarkupObject& m, const D2D1_RECT_F& frame, float opacity) {
  if (gNightMode.load() || !MinimumBlendWorks()) {
    // A see-through fill: on the dark paper of night mode, and where the minimum is not drawn.
    SetColor(m.color[0], m.color[1], m.color[2], 0.4f * opacity);
    FillHighlightRects(m, frame);
    return;
  }
  // The minimum of paper and colour tints the white paper and leaves dark print dark.
  const float k = std::clamp(opacity, 0.0f, 1.0f);
  SetColor(1 - (1 - m.color[0]) * k, 1 - (1 - m.color[1]) * k, 1 - (1 - m.color[2]) * k, 1);
  gD2DContext->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_MIN);
  FillHighlightRects(m, frame);
  gD2DContext->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_SOURCE_OVER);
}

// The text of a text box laid out in its box (leading, vertically centred, not wrapped), as drawing
// the text with the size's format would; null when it cannot be made.
IDWriteTextLayout* TextBoxLayoutFor(const MarkupObject& m, float pixels, float width, float height) {
  const float sizeKey = static_cast<float>(std::lround(pixels * 4));
  Fingerprint shows;
  shows.Text(m.text);
  return GetMarkPieceAs<IDWriteTextLayout>(PieceKey(PieceRole::TextBox, m, width, height, sizeKey), shows.h, [&] {
    IDWriteTextFormat* format = GetSizedTextFormat(pixels);
    IDWriteTextLayout* layout = nullptr;
    // A box narrower than a line of its text shows that line broken at its width.
    const std::wstring shown = TextBoxShownText(m.text, width / std::max(pixels, 1e-6f), TextBoxCharEm);
    if (format && gDWriteFactory &&
        FAILED(gDWriteFactory->CreateTextLayout(shown.c_str(), static_cast<UINT32>(shown.size()), format,
                                                std::max(width, 0.0f), std::max(height, 0.0f), &layout)))
      layout = nullptr;
    return layout;
  });
}

// Free text and image stamps stand in their box turned by their own rotation about its centre.
void DrawTurnedContent(const MarkupObject& m, const D2D1_RECT_F& box, float frameHeight, float opacity,
                       const D2D1_MATRIX_3X2_F& saved) {
  const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  float w = box.right - box.left, h = box.bottom - box.top;
  if (m.rotation & 1) std::swap(w, h);
  const D2D1_RECT_F r = D2D1::RectF(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Rotation(90.0f * static_cast<float>(m.rotation & 3),
                                                       D2D1::Point2F(cx, cy)) *
                            *D2D1::Matrix3x2F::ReinterpretBaseType(&saved));
  if (m.kind == MarkupKind::FreeText) {
    if (m.filled) {
      SetColor(1, 1, 1, opacity);
      gD2DContext->FillRectangle(r, gBrush);
    }
    if (IDWriteTextLayout* layout = TextBoxLayoutFor(m, frameHeight * m.textSize, r.right - r.left, r.bottom - r.top)) {
      SetColor(m.color[0], m.color[1], m.color[2], opacity);
      gD2DContext->DrawTextLayout(D2D1::Point2F(r.left, r.top), layout, gBrush);
    }
  } else if (ID2D1Bitmap* bitmap = LoadCachedBitmap(m.imagePath)) {
    gD2DContext->DrawBitmap(bitmap, r, opacity, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr, nullptr);
  }
  gD2DContext->SetTransform(saved);
}

// A stroke's points nearer than this many pixels to the last one kept are left out of its path.
constexpr float kStrokeTolerancePx = 0.5f;
// Draws every part of a mark (rather than one).
constexpr size_t kAllParts = static_cast<size_t>(-1);

// The stroke's path is made in units of the page's height (x scaled by the page's shape) and
// drawn scaled to the frame, so that one path serves the zoom steps of a band of page heights
// (InkPathScaleFor) and a zoom step draws the stroke at once, without making its path again. It
// is kept while its points stay, simplified to the resolution of the largest height of its band;
// a long stroke is made and drawn in parts (all of them, or only `part`).
void DrawInk(const MarkupObject& m, const D2D1_RECT_F& frame, float sw, ID2D1StrokeStyle* style, size_t part) {
  if (m.points.size() < 2) return;
  const float w = frame.right - frame.left, h = frame.bottom - frame.top;
  if (!(w > 0) || !(h > 0)) return;
  const InkPathScale scale = InkPathScaleFor(h, kStrokeTolerancePx);
  // The page's shape to a millionth: a path made for it lies within a hundredth of a pixel of
  // where the points fall on any page up to 10,000 pixels.
  const long shapeKey = std::lround(static_cast<double>(w) / h * 1e6);
  const float shape = static_cast<float>(static_cast<double>(shapeKey) / 1e6);
  if (!(shape > 0)) return;
  const size_t parts = InkPartCount(m.points.size());
  for (size_t k = part == kAllParts ? 0 : part; k < parts && (part == kAllParts || k == part); ++k) {
    size_t first = 0, last = 0;
    InkPartRange(m.points.size(), k, first, last);
    Fingerprint shows;
    shows.Value(m.points.size());
    shows.Bytes(m.points.data() + first, (last - first + 1) * sizeof(m.points[0]));
    ID2D1PathGeometry* path = GetMarkPieceAs<ID2D1PathGeometry>(
        PieceKey(PieceRole::InkPath, m, static_cast<float>(scale.band), static_cast<float>(shapeKey),
                 static_cast<float>(k)),
        shows.h, [&] {
          std::vector<D2D1_POINT_2F> points;
          points.reserve(last - first + 1);
          for (size_t i = first; i <= last; ++i)
            points.push_back(D2D1::Point2F(m.points[i].first * shape, m.points[i].second));
          const std::vector<std::vector<D2D1_POINT_2F>> figures = InkPathFigures(points, scale.tolerance);
          return MakePath([&](ID2D1GeometrySink* sink) {
            for (const std::vector<D2D1_POINT_2F>& figure : figures) {
              sink->BeginFigure(figure[0], D2D1_FIGURE_BEGIN_HOLLOW);
              for (size_t i = 1; i < figure.size(); ++i) sink->AddLine(figure[i]);
              sink->EndFigure(D2D1_FIGURE_END_OPEN);
            }
          });
        });
    if (!path) continue;
    D2D1_MATRIX_3X2_F before;
    gD2DContext->GetTransform(&before);
    gD2DContext->SetTransform(D2D1::Matrix3x2F::Scale(w / shape, h) *
                              D2D1::Matrix3x2F::Translation(frame.left, frame.top) *
                              *D2D1::Matrix3x2F::ReinterpretBaseType(&before));
    gD2DContext->DrawGeometry(path, gBrush, sw / h, style);
    gD2DContext->SetTransform(before);
  }
}

void DrawArrow(const MarkupObject& m, const D2D1_RECT_F& frame, float sw, float s, ID2D1StrokeStyle* style) {
  if (m.points.size() < 2) return;
  D2D1_POINT_2F p0 = OnFrame(frame, m.points[0].first, m.points[0].second);
  D2D1_POINT_2F p1 = OnFrame(frame, m.points[1].first, m.points[1].second);
  gD2DContext->DrawLine(p0, p1, gBrush, sw, style);
  const float a = std::atan2(p1.y - p0.y, p1.x - p0.x), len = std::max(9 * s, 4.5f * sw);
  for (float turn : {2.6f, -2.6f})
    gD2DContext->DrawLine(p1, D2D1::Point2F(p1.x + len * std::cos(a + turn), p1.y + len * std::sin(a + turn)), gBrush,
                          sw, style);
}

// The note icon: its rounded card and its three lines, each shape made once for the size it is
// drawn at (relative to the page's frame) and kept while the note stays in place; making the
// rounded card's shape is most of what drawing a note costs.
void DrawNote(const MarkupObject& m, const D2D1_RECT_F& frame, const D2D1_RECT_F& box, float opacity) {
  const float w = box.right - box.left, h = box.bottom - box.top;
  const float fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  // The box relative to the frame's top-left corner, where the kept shapes are made.
  const D2D1_RECT_F local = D2D1::RectF(box.left - frame.left, box.top - frame.top, box.right - frame.left,
                                        box.bottom - frame.top);
  Fingerprint shows;
  shows.Bytes(&m.rects[0], sizeof m.rects[0]);
  ID2D1RoundedRectangleGeometry* card = GetMarkPieceAs<ID2D1RoundedRectangleGeometry>(
      PieceKey(PieceRole::NoteCard, m, fw, fh), shows.h, [&]() -> ID2D1RoundedRectangleGeometry* {
        ID2D1RoundedRectangleGeometry* made = nullptr;
        if (!gD2DFactory ||
            FAILED(gD2DFactory->CreateRoundedRectangleGeometry(D2D1::RoundedRect(local, 0.18f * w, 0.18f * w), &made)))
          return nullptr;
        return made;
      });
  ID2D1PathGeometry* lines =
      GetMarkPieceAs<ID2D1PathGeometry>(PieceKey(PieceRole::NoteLines, m, fw, fh), shows.h, [&] {
        return MakePath([&](ID2D1GeometrySink* sink) {
          for (int i = 1; i <= 3; ++i) {
            const float y = local.top + h * (0.18f * static_cast<float>(i) + 0.18f);
            sink->BeginFigure(D2D1::Point2F(local.left + 0.22f * w, y), D2D1_FIGURE_BEGIN_HOLLOW);
            sink->AddLine(D2D1::Point2F(local.right - 0.22f * w, y));
            sink->EndFigure(D2D1_FIGURE_END_OPEN);
          }
        });
      });
  DrawAtFrame(frame, [&] {
    if (card) {
      SetColor(1, 0.86f, 0.25f, opacity);
      gD2DContext->FillGeometry(card, gBrush);
      SetColor(0.75f, 0.58f, 0.05f, opacity);
      gD2DContext->DrawGeometry(card, gBrush, std::max(0.05f * w, 1.0f));
    }
    if (lines) {
      SetColor(0.45f, 0.33f, 0, 0.8f * opacity);
      gD2DContext->DrawGeometry(lines, gBrush, std::max(0.06f * w, 1.0f));
    }
  });
}

// The selected note's text in a bubble beside its icon, over every mark.
void DrawNoteBubble(const MarkupObject& m, const D2D1_RECT_F& box, float frameWidth, float frameHeight, float s) {
  const float f = std::max(0.016f * frameHeight, 12 * s);
  const float bw = std::max(std::min(0.4f * frameWidth, 320 * s), 160 * s);
  const float n = static_cast<float>(CountLines(m.text) - 1);
  const D2D1_RECT_F bubble =
      D2D1::RectF(box.right + 6 * s, box.top, box.right + 6 * s + bw, box.top + 10 * s + (n + 2) * 1.5f * f);
  D2D1_ROUNDED_RECT rr = D2D1::RoundedRect(bubble, 6 * s, 6 * s);
  SetColor(1, 0.96f, 0.72f, 0.98f);
  gD2DContext->FillRoundedRectangle(rr, gBrush);
  SetColor(0.75f, 0.58f, 0.05f, 1);
  gD2DContext->DrawRoundedRectangle(rr, gBrush, std::max(s, 1.0f));
  // The text wrapped into the bubble as DrawTextInRect lays it out, kept between frames.
  const float tw = std::max(bubble.right - bubble.left - 16 * s, 1.0f);
  const float th = std::max(bubble.bottom - bubble.top - 10 * s, 1.0f);
  Fingerprint shows;
  shows.Text(m.text);
  IDWriteTextLayout* layout =
      GetMarkPieceAs<IDWriteTextLayout>(PieceKey(PieceRole::NoteBubble, m, tw, th, f), shows.h, [&] {
        IDWriteTextFormat* format = GetSizedTextFormat(f);
        IDWriteTextLayout* made = nullptr;
        // Only the start of a long note: what the bubble's lines can hold (a quarter of an em a
        // character at the least), never the tens of thousands of characters a pasted note may
        // have, which the text engine was seen to fail on (under Wine).
        const size_t fits = static_cast<size_t>(n + 2) * static_cast<size_t>(tw / (0.25f * f) + 1);
        const std::wstring shown = m.text.substr(0, std::min<size_t>(fits, 20000));
        if (!format || !gDWriteFactory ||
            FAILED(gDWriteFactory->CreateTextLayout(shown.c_str(), static_cast<UINT32>(shown.size()), format, tw,
                                                    th, &made)) ||
            !made)
          return static_cast<IDWriteTextLayout*>(nullptr);
        made->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP);
        made->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
        return made;
      });
  if (layout) {
    gBrush->SetColor(D2D1::ColorF(0.15f, 0.12f, 0.05f, 1));
    gD2DContext->DrawTextLayout(D2D1::Point2F(bubble.left + 8 * s, bubble.top + 5 * s), layout, gBrush);
  }
}

// The steps a mark is drawn in: the parts of a long stroke, one for any other mark.
size_t MarkSteps(const MarkupObject& m) { return m.kind == MarkupKind::Ink ? InkPartCount(m.points.size()) : 1; }

// Draws the mark, or with `part` only that part of a long stroke (step `part` of MarkSteps).
void DrawMark(const MarkupObject& m, const D2D1_RECT_F& frame, float opacity, const D2D1_MATRIX_3X2_F& saved,
              size_t part = kAllParts) {
  const float s = gScale;
  const float H = frame.bottom - frame.top;
  const D2D1_RECT_F box = RectOnFrame(frame, m.rects[0]);
  switch (m.kind) {
    case MarkupKind::Highlight: DrawHighlight(m, frame, opacity); return;
    case MarkupKind::FreeText:
      if (m.id == gEditingMark) return;  // the editor shows it
      DrawTurnedContent(m, box, H, opacity, saved);
      return;
    case MarkupKind::ImageStamp: DrawTurnedContent(m, box, H, opacity, saved); return;
    case MarkupKind::Ink:
    case MarkupKind::Arrow:
    case MarkupKind::Rectangle:
    case MarkupKind::Ellipse:
    case MarkupKind::Note:
    case MarkupKind::Redaction: break;
    default: return;
  }
  const float sw = std::max(H * m.strokeWidth, 1.0f);
  ID2D1StrokeStyle* style = RoundedStroke();
  SetColor(m.color[0], m.color[1], m.color[2], opacity);
  switch (m.kind) {
    case MarkupKind::Ink: DrawInk(m, frame, sw, style, part); break;
    case MarkupKind::Arrow: DrawArrow(m, frame, sw, s, style); break;
    case MarkupKind::Rectangle:
      gD2DContext->DrawRectangle(
          D2D1::RectF(box.left + sw / 2, box.top + sw / 2, box.right - sw / 2, box.bottom - sw / 2), gBrush, sw,
          style);
      break;
    case MarkupKind::Ellipse:
      gD2DContext->DrawEllipse(
          D2D1::Ellipse(D2D1::Point2F((box.left + box.right) / 2, (box.top + box.bottom) / 2),
                        std::max((box.right - box.left - sw) / 2, 1.0f), std::max((box.bottom - box.top - sw) / 2, 1.0f)),
          gBrush, sw);
      break;
    case MarkupKind::Redaction:
      SetColor(0, 0, 0, opacity);
      gD2DContext->FillRectangle(box, gBrush);
      break;
    case MarkupKind::Note: DrawNote(m, frame, box, opacity); break;
    default: break;
  }
}

IDWriteTextFormat* MakeWatermarkFormat(float n) {
  IDWriteTextFormat* format = nullptr;
  if (!gDWriteFactory ||
      FAILED(gDWriteFactory->CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT_SEMI_BOLD,
                                              DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, n, L"zh-cn",
                                              &format))) {
    return nullptr;
  }
  format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  return format;
}

IDWriteTextLayout* WatermarkLayout(const std::wstring& text, float n) {
  WatermarkCache& cache = gCaches.watermark;
  if (cache.text != text || cache.layouts.size() > 32) {
    cache.Clear();
    cache.text = text;
  }
  const int key = static_cast<int>(2 * n);
  auto found = cache.layouts.find(key);
  if (found != cache.layouts.end()) return found->second;
  IDWriteTextLayout* layout = nullptr;
  if (IDWriteTextFormat* format = MakeWatermarkFormat(n)) {
    gDWriteFactory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format, 100000, 2 * n, &layout);
    format->Release();
  }
  if (layout) cache.layouts[key] = layout;
  return layout;
}

// The tiled cell of the watermark at size n, made on first use; null when it would be too large
// or cannot be made.
const TiledCell* WatermarkCell(IDWriteTextLayout* layout, float n, const WatermarkTiling& t) {
  WatermarkCache& cache = gCaches.watermark;
  const int key = static_cast<int>(2 * n);
  auto found = cache.cells.find(key);
  if (found != cache.cells.end()) return found->second.brush ? &found->second : nullptr;
  TiledCell& cell = cache.cells[key];  // a failure is remembered as a cell without a brush
  cell.periodX = t.columnStep;
  cell.periodY = 2 * t.rowStep;
  cell.pixelsX = std::ceil(cell.periodX);
  cell.pixelsY = std::ceil(cell.periodY);
  if (cell.pixelsX > kMaxCellPixels || cell.pixelsY > kMaxCellPixels || !gD2DContext) return nullptr;
  // Drawn by a device context of its own, outside the frame being drawn.
  ID2D1DeviceContext* dc = nullptr;
  ID2D1Bitmap1* bitmap = nullptr;
  ID2D1SolidColorBrush* ink = nullptr;
  bool drawn = false;
  if (gD2DDevice && SUCCEEDED(gD2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dc)) && dc &&
      SUCCEEDED(dc->CreateBitmap(
          D2D1::SizeU(static_cast<UINT32>(cell.pixelsX), static_cast<UINT32>(cell.pixelsY)), nullptr, 0,
          D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET,
                                  D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
          &bitmap)) &&
      SUCCEEDED(dc->CreateSolidColorBrush(D2D1::ColorF(0.45f, 0.45f, 0.45f, 1), &ink))) {
    dc->SetTarget(bitmap);
    dc->BeginDraw();
    dc->Clear(D2D1::ColorF(0, 0, 0, 0));
    dc->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // The bitmap is a whole number of pixels; the text is squeezed by the fraction left over so
    // that the pattern repeats at exactly the column and row steps.
    dc->SetTransform(D2D1::Matrix3x2F::Scale(cell.pixelsX / cell.periodX, cell.pixelsY / cell.periodY));
    dc->DrawTextLayout(D2D1::Point2F(0, 0), layout, ink);
    dc->DrawTextLayout(D2D1::Point2F(cell.periodX / 2, t.rowStep), layout, ink);
    dc->DrawTextLayout(D2D1::Point2F(cell.periodX / 2 - cell.periodX, t.rowStep), layout, ink);
    drawn = SUCCEEDED(dc->EndDraw());
    dc->SetTarget(nullptr);
  }
  Release(ink);
  Release(dc);
  if (!drawn) {
    Release(bitmap);
    return nullptr;
  }
  gD2DContext->CreateBitmapBrush(
      bitmap,
      D2D1::BitmapBrushProperties(D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR),
      D2D1::BrushProperties(), &cell.brush);
  bitmap->Release();
  return cell.brush ? &cell : nullptr;
}

void DrawWatermarkText(const std::wstring& text, const D2D1_RECT_F& rect, float opacity) {
  const float W = rect.right - rect.left, H = rect.bottom - rect.top;
  const float cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const float n = WatermarkFontSize(W, H);
  IDWriteTextLayout* layout = WatermarkLayout(text, n);
  if (!layout) return;
  DWRITE_TEXT_METRICS metrics{};
  if (FAILED(layout->GetMetrics(&metrics))) return;
  const WatermarkTiling t = WatermarkTilingFor(W, H, metrics.width, n);
  gD2DContext->PushAxisAlignedClip(rect, D2D1_ANTIALIAS_MODE_ALIASED);
  const D2D1::Matrix3x2F turn = D2D1::Matrix3x2F::Rotation(-30.0f, D2D1::Point2F(cx, cy));
  if (const TiledCell* cell = WatermarkCell(layout, n, t)) {
    // The brush's pattern starts where the first row starts and turns with the rows.
    cell->brush->SetTransform(D2D1::Matrix3x2F::Scale(cell->periodX / cell->pixelsX, cell->periodY / cell->pixelsY) *
                              D2D1::Matrix3x2F::Translation(cx - t.half, cy - t.half) * turn);
    cell->brush->SetOpacity(0.28f * opacity);
    gD2DContext->FillRectangle(rect, cell->brush);
  } else {
    D2D1_MATRIX_3X2_F saved;
    gD2DContext->GetTransform(&saved);
    gD2DContext->SetTransform(turn * *D2D1::Matrix3x2F::ReinterpretBaseType(&saved));
    SetColor(0.45f, 0.45f, 0.45f, 0.28f * opacity);
    for (const D2D1_POINT_2F& at : WatermarkTiles(W, H, cx, cy, metrics.width, n))
      gD2DContext->DrawTextLayout(at, layout, gBrush);
    gD2DContext->SetTransform(saved);
  }
  gD2DContext->PopAxisAlignedClip();
}

void DrawPageNumber(const PageItem& page, const D2D1_RECT_F& rect, int pageNumber, float opacity) {
  const float H = rect.bottom - rect.top;
  const float pt = (page.rotation & 1) ? page.widthPt : page.heightPt;
  const float k = H / std::max(pt, 1.0f);
  const float f = PageNumberTextSize(H, pt);
  if (f < 3) return;
  IDWriteTextFormat* format = GetSizedTextFormat(f);
  if (!format) return;
  const std::wstring text = std::to_wstring(pageNumber);
  const float tw = MeasureText(text, f), cx = (rect.left + rect.right) / 2;
  const float bottom = rect.bottom - 14 * k;
  const D2D1_RECT_F box = D2D1::RectF(cx - tw / 2 - 1, bottom - 22 * k, cx + tw / 2 + 1, bottom);
  const UINT32 length = static_cast<UINT32>(text.size());
  SetColor(1, 1, 1, 0.9f * opacity);
  const float o = std::max(0.9f * k, 0.5f);
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      if (i == 0 && j == 0) continue;
      const float dx = static_cast<float>(i) * o, dy = static_cast<float>(j) * o;
      gD2DContext->DrawText(text.c_str(), length, format,
                            D2D1::RectF(box.left + dx, box.top + dy, box.right + dx, box.bottom + dy), gBrush);
    }
  }
  SetColor(0.2f, 0.2f, 0.2f, opacity);
  gD2DContext->DrawText(text.c_str(), length, format, box, gBrush);
}

}  // namespace

ID2D1Bitmap* LoadCachedBitmap(const std::wstring& path) {
  auto found = gCaches.bitmaps.find(path);
  if (found != gCaches.bitmaps.end()) {
    found->second.lastUse = ++gCaches.bitmapTick;
    return found->second.bitmap;
  }
  StampBitmap entry;
  // The file's declared size is checked before it is decoded: a picture beyond what a stamp needs
  // is not loaded at all, and a large one is drawn from a smaller copy.
  if (gWicFactory && gD2DContext) {
    if (IWICBitmap* decoded = DecodeStampFile(gWicFactory, path, kMaxStampScreenPixels)) {
      gD2DContext->CreateBitmapFromWicBitmap(decoded, nullptr, &entry.bitmap);
      decoded->Release();
    }
  }
  if (entry.bitmap) {
    const D2D1_SIZE_U size = entry.bitmap->GetPixelSize();
    entry.pixels = static_cast<uint64_t>(size.width) * size.height;
  }
  // The least recently drawn go first when the new one would pass what the stamps may hold. A
  // bitmap given up here may still be drawn in this frame: the device keeps what it draws.
  uint64_t held = entry.pixels;
  for (const auto& [key, b] : gCaches.bitmaps) held += b.pixels;
  while (held > kMaxStampScreenCachePixels) {
    auto oldest = gCaches.bitmaps.end();
    for (auto it = gCaches.bitmaps.begin(); it != gCaches.bitmaps.end(); ++it)
      if (it->second.bitmap && (oldest == gCaches.bitmaps.end() || it->second.lastUse < oldest->second.lastUse))
        oldest = it;
    if (oldest == gCaches.bitmaps.end()) break;
    held -= oldest->second.pixels;
    Release(oldest->second.bitmap);
    gCaches.bitmaps.erase(oldest);
  }
  entry.lastUse = ++gCaches.bitmapTick;
  gCaches.bitmaps[path] = entry;
  return entry.bitmap;
}

void ReleaseMarkupBitmaps() {
  gCaches.ReleaseBitmaps();
  ReleaseMarkPieces();
  gMinimumBlend = -1;
  gCaches.watermark.ReleaseCells();
  ReleaseMarkLayers();
}

IDWriteTextFormat* GetSizedTextFormat(float pixels) {
  const int key = static_cast<int>(std::lround(pixels * 4));
  auto found = gCaches.formats.find(key);
  if (found != gCaches.formats.end() && found->second) return found->second;
  if (found == gCaches.formats.end() && gCaches.formats.size() > 64) gCaches.ClearFormats();
  IDWriteTextFormat* format = nullptr;
  if (gDWriteFactory &&
      SUCCEEDED(gDWriteFactory->CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                                 DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                 std::max(static_cast<float>(key) * 0.25f, 1.0f), L"zh-cn",
                                                 &format))) {
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  }
  gCaches.formats[key] = format;  // null is tried again next time
  return format;
}

float MeasureText(const std::wstring& text, float pixels) {
  IDWriteTextFormat* format = GetSizedTextFormat(pixels);
  if (!format) return pixels;
  IDWriteTextLayout* layout = nullptr;
  if (FAILED(gDWriteFactory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format, 100000,
                                              2 * pixels, &layout)) ||
      !layout) {
    return pixels;
  }
  DWRITE_TEXT_METRICS metrics{};
  float width = SUCCEEDED(layout->GetMetrics(&metrics)) ? metrics.widthIncludingTrailingWhitespace : pixels;
  layout->Release();
  return width;
}

float TextBoxCharEm(const std::wstring& character) {
  static std::unordered_map<std::wstring, float> known;
  auto found = known.find(character);
  if (found != known.end()) return found->second;
  if (known.size() > 20000) known.clear();
  const float em = MeasureText(character, kTextBoxMeasurePixels) / kTextBoxMeasurePixels;
  known.emplace(character, em);
  return em;
}

void DrawTextInRect(const std::wstring& text, float pixels, float l, float t, float r, float b,
                    const D2D1_COLOR_F& color, bool wrap) {
  IDWriteTextFormat* format = GetSizedTextFormat(pixels);
  if (!format || text.empty() || !gD2DContext || !gBrush) return;
  IDWriteTextLayout* layout = nullptr;
  if (FAILED(gDWriteFactory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format,
                                              wrap ? std::max(r - l, 1.0f) : 100000.0f, std::max(b - t, 1.0f),
                                              &layout)) ||
      !layout) {
    return;
  }
  layout->SetWordWrapping(wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
  layout->SetParagraphAlignment(wrap ? DWRITE_PARAGRAPH_ALIGNMENT_NEAR : DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
  gBrush->SetColor(color);
  gD2DContext->DrawTextLayout(D2D1::Point2F(l, t), layout, gBrush);
  layout->Release();
}

namespace {

// What besides the marks changes how the page's marks look, as the window stands now.
MarkLayerInputs LayerInputsNow(int32_t pageId) {
  bool highlights = false;
  for (const MarkupObject& m : gDoc.marks) highlights = highlights || (m.pageId == pageId && m.kind == MarkupKind::Highlight);
  MarkLayerInputs in;
  in.pageId = pageId;
  in.editingMark = gEditingMark;
  if (gMarkGesture == MarkGesture::MoveMark || gMarkGesture == MarkGesture::ResizeMark) in.activeMark = gSelectedMark;
  if (gMarkGesture == MarkGesture::DrawStroke) in.activeMark = gDrawingMark;
  in.night = gNightMode.load();
  // The device is asked about the minimum blend only once a highlight is to be drawn.
  in.highlightsInLayer = in.night || (highlights && !MinimumBlendWorks());
  in.scale = gScale;
  return in;
}

// What the page's layer shows now and how it is drawn into `frame`, read from the document at each
// call: the layer keeps it to go on between frames, when the marks may have moved in the list.
MarkLayerPlan PlanPageLayer(int32_t pageId, const D2D1_RECT_F& frame) {
  const MarkLayerInputs in = LayerInputsNow(pageId);
  const std::vector<size_t> chosen = MarksForLayer(gDoc.marks, in);
  MarkLayerPlan plan;
  plan.fingerprint = MarkLayerFingerprint(gDoc.marks, chosen, in);
  // The layer is drawn in steps: each mark, and each part of a long stroke.
  std::vector<std::pair<size_t, size_t>> steps;  // mark index, part
  steps.reserve(chosen.size());
  plan.costs.reserve(chosen.size());
  for (size_t i : chosen) {
    const MarkupObject& m = gDoc.marks[i];
    const size_t n = MarkSteps(m);
    for (size_t k = 0; k < n; ++k) {
      steps.emplace_back(i, n > 1 ? k : kAllParts);
      size_t first = 0, last = 0;
      if (m.kind == MarkupKind::Ink) InkPartRange(m.points.size(), k, first, last);
      plan.costs.push_back(MarkStepCost(m, first, last, frame.right - frame.left, frame.bottom - frame.top));
    }
  }
  plan.drawStep = [steps = std::move(steps), frame](size_t step, const D2D1_MATRIX_3X2_F& transform) {
    if (step >= steps.size() || steps[step].first >= gDoc.marks.size()) return;
    gD2DContext->SetTransform(transform);
    DrawMark(gDoc.marks[steps[step].first], frame, 1.0f, transform, steps[step].second);
  };
  return plan;
}

}  // namespace

void DrawPageMarks(const PageItem& page, const D2D1_RECT_F& frame, float opacity, const D2D1_RECT_F* shown) {
  if (!gD2DContext || !gBrush) return;
  bool any = false;
  for (const MarkupObject& m : gDoc.marks) any = any || m.pageId == page.id;
  if (!any) return;
  D2D1_MATRIX_3X2_F saved;
  gD2DContext->GetTransform(&saved);
  const MarkLayerInputs in = LayerInputsNow(page.id);
  const std::vector<size_t> chosen = MarksForLayer(gDoc.marks, in);
  // Highlights that blend with the page's print are drawn straight over it, under the other marks.
  if (!in.highlightsInLayer) {
    for (const MarkupObject& m : gDoc.marks)
      if (m.pageId == page.id && !m.rects.empty() && m.kind == MarkupKind::Highlight) DrawHighlight(m, frame, opacity);
  }
  bool layered = false;
  if (gMarkLayers && MarkLayerWanted(gDoc.marks, chosen)) {
    const int32_t pageId = page.id;
    layered =
        DrawMarkLayer(pageId, frame, opacity, [pageId, frame] { return PlanPageLayer(pageId, frame); }, shown);
  }
  if (!layered) {
    for (size_t i : chosen) DrawMark(gDoc.marks[i], frame, opacity, saved);
  }
  if (const MarkupObject* active = in.activeMark >= 0 ? FindMark(in.activeMark) : nullptr) {
    const bool drawnAbove = active->pageId == page.id && !active->rects.empty() &&
                            !(active->kind == MarkupKind::Highlight && !in.highlightsInLayer) &&
                            !(active->kind == MarkupKind::FreeText && active->id == in.editingMark);
    if (drawnAbove) DrawMark(*active, frame, opacity, saved);
  }
  gD2DContext->SetTransform(saved);
}

void DrawSelectedNoteBubble(const PageItem& page, const D2D1_RECT_F& frame) {
  if (!gD2DContext || !gBrush || gSelectedMark < 0) return;
  const MarkupObject* note = FindMark(gSelectedMark);
  if (note && note->pageId == page.id && note->kind == MarkupKind::Note && !note->rects.empty() &&
      !note->text.empty()) {
    DrawNoteBubble(*note, RectOnFrame(frame, note->rects[0]), frame.right - frame.left, frame.bottom - frame.top,
                   gScale);
  }
}

void DrawMarksDirectly(bool on) { gMarkLayers = !on; }

void DrawWatermark(const PageItem& page, const D2D1_RECT_F& rect, int pageNumber, float opacity) {
  if (!gD2DContext || !gBrush) return;
  if (!gDoc.settings.watermarkText.empty()) DrawWatermarkText(gDoc.settings.watermarkText, rect, opacity);
  if (gDoc.settings.pageNumbers) DrawPageNumber(page, rect, pageNumber, opacity);
}
