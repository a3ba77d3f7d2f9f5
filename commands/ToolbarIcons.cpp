/*
 * Draws the toolbar's icons as vector strokes and fills, and keeps finished pictures of them in a
 * shared atlas. PrepareToolbarIcons works out a key and a pixel square for the icons of a frame
 * and has the atlas filled; DrawToolbarIcon then copies a picture by its key, and falls back to
 * drawing the icon directly when the atlas cannot supply it. Both routes end in DrawIconOf, which
 * picks the drawing function for a command. The drawing functions share gBrush, so each sets the
 * colour it needs before drawing. The large drop icon is drawn directly, outside the atlas.
 */
#include "commands/ToolbarIcons.h"

#include <d2d1_1.h>

#include <cmath>

#include "shell/AppState.h"
#include "shell/Fingerprint.h"
#include "shell/Graphics.h"
#include "shell/PictureCache.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Offsets from the icon's centre, in 96-dpi pixels, mapped to the screen.
struct Pen {
  // Centre in screen pixels, pixels per icon unit, and the opacity of the icon. Coordinates passed
  // to the methods are icon units with y pointing down: at scale 1.5 and centre 100, x = -4 lands
  // on 94.
  float cx, cy, s, a;
  D2D1_POINT_2F P(float x, float y) const { return D2D1::Point2F(cx + x * s, cy + y * s); }
  // The colour stays in the shared brush until something changes it, so code that draws in another
  // colour has to call this again before further white strokes.
  void White(float alpha) const { gBrush->SetColor(D2D1::ColorF(1, 1, 1, alpha)); }
  void Line(float x0, float y0, float x1, float y1, float width, ID2D1StrokeStyle* style = nullptr) const {
    gD2DContext->DrawLine(P(x0, y0), P(x1, y1), gBrush, width * s, style);
  }
  D2D1_RECT_F Rect(float x0, float y0, float x1, float y1) const {
    return D2D1::RectF(cx + x0 * s, cy + y0 * s, cx + x1 * s, cy + y1 * s);
  }
  // Radius and width are icon units as well and are scaled here, unlike the width of StrokePath.
  void RoundRect(float x0, float y0, float x1, float y1, float radius, float width) const {
    gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(Rect(x0, y0, x1, y1), radius * s, radius * s), gBrush,
                                      width * s);
  }
  void Circle(float x, float y, float radius, float width) const {
    gD2DContext->DrawEllipse(D2D1::Ellipse(P(x, y), radius * s, radius * s), gBrush, width * s);
  }
};

bool Ready() { return gD2DContext && gBrush; }

// Leaves the brush white at the given opacity, so callers can stroke at once.
Pen PenFor(const D2D1_RECT_F& r, float a) {
  Pen pen{(r.left + r.right) / 2, (r.top + r.bottom) / 2, gScale, a};
  pen.White(a);
  return pen;
}

// A path figure built by the caller; drawn with the width and released. Nothing when the path
// cannot be made.
template <typename Build>
bool StrokePath(float width, Build build, ID2D1StrokeStyle* style = nullptr) {
  // The width is in pixels, so callers multiply by the scale themselves. The build function gets
  // an open sink and must begin and end its figures; it must not close the sink, which happens
  // here. The result tells callers whether the path was drawn, so they can leave out details that
  // make no sense without it.
  if (!gD2DFactory) return false;
  ID2D1PathGeometry* path = nullptr;
  if (FAILED(gD2DFactory->CreatePathGeometry(&path))) return false;
  ID2D1GeometrySink* sink = nullptr;
  bool ok = SUCCEEDED(path->Open(&sink));
  if (ok) {
    build(sink);
    // A mistake made while building shows up in Close, and a geometry whose sink was not closed
    // successfully cannot be drawn.
    ok = SUCCEEDED(sink->Close());
    sink->Release();
  }
  if (ok) gD2DContext->DrawGeometry(path, gBrush, width, style);
  path->Release();
  return ok;
}

ID2D1StrokeStyle* RoundStroke() {
  // Made on first use and then kept. While it is null a later call tries again, and Direct2D draws
  // with its default stroke when given a null style.
  static ID2D1StrokeStyle* style = nullptr;
  if (!style && gD2DFactory) {
    D2D1_STROKE_STYLE_PROPERTIES props = D2D1::StrokeStyleProperties(
        D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 10.0f);
    gD2DFactory->CreateStrokeStyle(props, nullptr, 0, &style);
  }
  return style;
}

// The colour the colour button shows: the selected mark's, else the current tool's default.
const float* ColorButtonColour() {
  // The text colour stands for every tool not named below.
  const float* colour = gTextColor;
  if (gTool == ToolKind::Highlight)
    colour = gHighlightColor;
  else if (gTool == ToolKind::Pen || gTool == ToolKind::Arrow || gTool == ToolKind::Box || gTool == ToolKind::Oval)
    colour = gPenColor;
  const MarkupObject* mark = gSelectedMark >= 0 ? FindMark(gSelectedMark) : nullptr;
  // An image stamp does not lend its colour to the button, so the tool's default stays when one is
  // selected.
  if (mark && mark->kind != MarkupKind::ImageStamp) colour = mark->color;
  return colour;
}

// The toolbar's icons are drawn once per look and position within a pixel and copied from then
// on: their paths and curves cost far more per frame than a copy. They share one bitmap, and
// those a frame lacks are drawn in one pass.
PictureAtlas gIconAtlas;

D2D1_ARC_SEGMENT Arc(D2D1_POINT_2F to, float radius, D2D1_SWEEP_DIRECTION sweep) {
  // Rotation 0 and the small arc fit the quarter-circle corners drawn here. The radius is in
  // pixels, so callers scale it.
  return D2D1::ArcSegment(to, D2D1::SizeF(radius, radius), 0, sweep, D2D1_ARC_SIZE_SMALL);
}

}  // namespace

void DrawRotateIcon(const D2D1_RECT_F& button, float a, bool right) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  // The sign mirrors the whole icon. For the right turn the arc starts at 0.55 rad past the top,
  // about -58 degrees, and runs backwards through about 292 degrees, which leaves a gap of some 68
  // degrees at the upper right.
  const float d = right ? 1.0f : -1.0f;
  const float a0 = 0.55f * d - kPi / 2;
  const float sweep = -1.62f * kPi * d;
  // Point i of 41 on a circle of radius 6.5 whose centre sits half a unit low. The 40 straight
  // pieces between them are short enough to look like a curve.
  auto at = [&](int i) {
    float angle = a0 + i * sweep / 40;
    return pen.P(6.5f * std::cos(angle), 0.5f + 6.5f * std::sin(angle));
  };
  ID2D1StrokeStyle* style = RoundStroke();
  bool drawn = StrokePath(
      1.6f * pen.s,
      [&](ID2D1GeometrySink* sink) {
        sink->BeginFigure(at(0), D2D1_FIGURE_BEGIN_HOLLOW);
        for (int i = 1; i <= 40; ++i) sink->AddLine(at(i));
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
      },
      style);
  if (!drawn) return;
  D2D1_POINT_2F p0 = at(0);
  // The arrowhead sits at the start of the arc. Its two barbs run back along the arc, 45 degrees
  // to either side of the tangent, each 3.2 * sqrt(2), or about 4.5 units, long. The sign of k
  // turns them with the direction, so the head points right or left around the circle.
  const float k = 3.2f * d * pen.s, sn = std::sin(a0), cs = std::cos(a0);
  gD2DContext->DrawLine(p0, D2D1::Point2F(p0.x + k * (sn - cs), p0.y - k * (cs + sn)), gBrush, 1.6f * pen.s, style);
  gD2DContext->DrawLine(p0, D2D1::Point2F(p0.x + k * (sn + cs), p0.y - k * (cs - sn)), gBrush, 1.6f * pen.s, style);
}

void DrawDeleteIcon(const D2D1_RECT_F& button, float a) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  // The body of the bin is left open at the top, where the lid line at y = -5 closes it. The
  // corners turn counter-clockwise because the outline goes down the left side and up the right.
  StrokePath(1.5f * pen.s, [&](ID2D1GeometrySink* sink) {
    sink->BeginFigure(pen.P(-5, -5), D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(pen.P(-4.5f, 5.5f));
    sink->AddArc(Arc(pen.P(-3, 7), 1.5f * pen.s, D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE));
    sink->AddLine(pen.P(3, 7));
    sink->AddArc(Arc(pen.P(4.5f, 5.5f), 1.5f * pen.s, D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE));
    sink->AddLine(pen.P(5, -5));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
  });
  pen.Line(-7.5f, -5, 7.5f, -5, 1.5f);
  pen.Line(-2.5f, -7.5f, 2.5f, -7.5f, 1.5f);
  pen.Line(-2, -1.5f, -2, 4.5f, 1.5f * 0.85f);
  pen.Line(2, -1.5f, 2, 4.5f, 1.5f * 0.85f);
}

void DrawMagnifierIcon(const D2D1_RECT_F& button, float a, bool plus) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  const float c = -1.5f;
  pen.Circle(c, c, 5.5f, 1.5f);
  // The handle starts on the rim: 3.96 in both directions is 3.96 * sqrt(2), or about 5.6 units
  // from the centre, just past the radius of 5.5.
  pen.Line(c + 3.96f, c + 3.96f, c + 8.5f, c + 8.5f, 1.8f);
  pen.Line(c - 2.8f, c, c + 2.8f, c, 1.4f);
  if (plus) pen.Line(c, c - 2.8f, c, c + 2.8f, 1.4f);
}

void DrawPrintIcon(const D2D1_RECT_F& button, float a) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  pen.RoundRect(-4.5f, -8, 4.5f, -3.5f, 1, 1.5f);
  pen.RoundRect(-8.5f, -3.5f, 8.5f, 4, 2.5f, 1.5f);
  // The sheet is a filled white block with a dark one laid over its middle, which leaves a white
  // frame 1.5 units wide. The dark fill is opaque at any icon opacity, because a translucent one
  // would let the white show through. The order of the two fills matters, and the brush is left
  // dark afterwards.
  gD2DContext->FillRectangle(pen.Rect(-4.5f, 1.5f, 4.5f, 8), gBrush);
  gBrush->SetColor(D2D1::ColorF(0.118f, 0.118f, 0.125f, 1));
  gD2DContext->FillRectangle(pen.Rect(-3, 3, 3, 6.5f), gBrush);
}

void DrawShareIcon(const D2D1_RECT_F& button, float a) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  // The drawing reaches from y = -10 to y = 8, so moving it down by one unit centres it at -9 to
  // 9.
  pen.cy += 1 * pen.s;
  bool drawn = StrokePath(1.5f * pen.s, [&](ID2D1GeometrySink* sink) {
    sink->BeginFigure(pen.P(-3.5f, -3), D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(pen.P(-7, -3));
    sink->AddLine(pen.P(-7, 8));
    sink->AddLine(pen.P(7, 8));
    sink->AddLine(pen.P(7, -3));
    sink->AddLine(pen.P(3.5f, -3));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
  });
  if (!drawn) return;
  // The shaft passes through the gap between x = -3.5 and 3.5 that the open box leaves in its top
  // edge.
  pen.Line(0, 3, 0, -10, 1.5f);
  pen.Line(-3.5f, -6.5f, 0, -10, 1.5f);
  pen.Line(0, -10, 3.5f, -6.5f, 1.5f);
}

void DrawMarkupIcon(const D2D1_RECT_F& button, float a) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  bool drawn = StrokePath(1.5f * pen.s, [&](ID2D1GeometrySink* sink) {
    sink->BeginFigure(pen.P(5.5f, -7.5f), D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(pen.P(8, -5));
    sink->AddLine(pen.P(-2.5f, 6));
    sink->AddLine(pen.P(-6.5f, 7.5f));
    sink->AddLine(pen.P(-5, 3.5f));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
  });
  // Runs between the two long edges near the blunt end, and makes no sense without the outline.
  if (drawn) pen.Line(3.2f, -5.2f, 5.7f, -2.7f, 1.3f);
}

void DrawPanelIcon(const D2D1_RECT_F& button, float a) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  pen.RoundRect(-9, -7, 9, 7, 2.5f, 1.5f);
  pen.Line(-3, -7, -3, 7, 1.5f);
  // The short rows lie centred in the narrow pane between the frame at x = -9 and the divider at x
  // = -3.
  for (float y : {-3.5f, -0.7f, 2.1f}) pen.Line(-6.8f, y, -5.2f, y, 1.1f);
}

void DrawCmdIcon(Cmd cmd, const D2D1_RECT_F& button, float a) {
  if (!Ready()) return;
  Pen pen = PenFor(button, a);
  switch (cmd) {
    case Cmd::SelectTool:
      pen.Line(0, -7, 0, 7, 1.5f);
      pen.Line(-3, -7, 3, -7, 1.5f);
      pen.Line(-3, 7, 3, 7, 1.5f);
      break;
    case Cmd::HighlightTool: {
      // The bar shows the current highlight colour, which is why PlaceIcon puts that colour into
      // this icon's key. The brush goes back to white before the marker's outline is drawn.
      gBrush->SetColor(D2D1::ColorF(gHighlightColor[0], gHighlightColor[1], gHighlightColor[2], a));
      gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(pen.Rect(-8, 5, 8, 8), 1.5f * pen.s, 1.5f * pen.s), gBrush);
      pen.White(a);
      const float q[4][2] = {{-4, 3}, {4, -7}, {7, -4}, {-1, 5}};
      // The remainder joins the last corner back to the first, closing the four-sided outline.
      for (int i = 0; i < 4; ++i) pen.Line(q[i][0], q[i][1], q[(i + 1) % 4][0], q[(i + 1) % 4][1], 1.5f);
      break;
    }
    case Cmd::TextTool: {
      pen.RoundRect(-8, -8, 8, 8, 2.5f, 1.5f);
      D2D1_RECT_F r = pen.Rect(-8, -8, 8, 8);
      DrawUiText(L"A", 9, r.left, r.top, r.right, r.bottom, 1, 1, 1, a);
      break;
    }
    case Cmd::SignaturePopup:
      StrokePath(1.5f * pen.s, [&](ID2D1GeometrySink* sink) {
        sink->BeginFigure(pen.P(-8, 2), D2D1_FIGURE_BEGIN_HOLLOW);
        sink->AddBezier(D2D1::BezierSegment(pen.P(-5, -9), pen.P(-1, -4), pen.P(-3, 2)));
        sink->AddBezier(D2D1::BezierSegment(pen.P(-4, 6), pen.P(3, -4), pen.P(8, -2)));
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
      });
      pen.Line(-8, 7, 8, 7, 1);
      break;
    case Cmd::ColorPopup: {
      const float* colour = ColorButtonColour();
      gBrush->SetColor(D2D1::ColorF(colour[0], colour[1], colour[2], a));
      gD2DContext->FillEllipse(D2D1::Ellipse(pen.P(0, 0), 7 * pen.s, 7 * pen.s), gBrush);
      // Drawn after the disc, since the ring straddles its edge and the fill would otherwise cover
      // the inner half.
      pen.White(a * 0.5f);
      pen.Circle(0, 0, 7, 1);
      break;
    }
    case Cmd::PenTool:
      StrokePath(1.5f * pen.s, [&](ID2D1GeometrySink* sink) {
        sink->BeginFigure(pen.P(-8, 5), D2D1_FIGURE_BEGIN_HOLLOW);
        sink->AddBezier(D2D1::BezierSegment(pen.P(-5, -8), pen.P(-1, 8), pen.P(2, -1)));
        sink->AddBezier(D2D1::BezierSegment(pen.P(4, -7), pen.P(6, 2), pen.P(8, -6)));
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
      });
      break;
    case Cmd::ShapesPopup:
      gD2DContext->DrawRectangle(pen.Rect(-8, -7, 2, 3), gBrush, 1.5f * pen.s);
      pen.Circle(3, 3, 5, 1.5f);
      break;
    case Cmd::NoteTool:
      pen.RoundRect(-7, -7, 7, 7, 2, 1.5f);
      for (float y : {-3.0f, 0.0f, 3.0f}) pen.Line(-4, y, 4, y, 1.2f);
      break;
    // A command without a picture here draws nothing.
    default: break;
  }
}

void DrawDropIcon(float cx, float cy, float a) {
  if (!Ready()) return;
  const float s = gScale;
  // The page is 52 by 66 units around the given centre, and the points below are already in
  // pixels, so this function scales by hand instead of using Pen.
  const float x0 = cx - 26 * s, y0 = cy - 33 * s, x1 = x0 + 52 * s, y1 = y0 + 66 * s;
  const float r = 4 * s;
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, a));
  const auto ccw = D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE;
  bool drawn = StrokePath(1.8f * s, [&](ID2D1GeometrySink* sink) {
    // The first figure is the page outline with its upper right corner cut off by 14 units; the
    // second adds the two edges of the folded flap. Both belong to one geometry, so a single call
    // draws them at the same width.
    sink->BeginFigure(D2D1::Point2F(x0, y0 + r), D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(D2D1::Point2F(x0, y1 - r));
    sink->AddArc(Arc(D2D1::Point2F(x0 + r, y1), r, ccw));
    sink->AddLine(D2D1::Point2F(x1 - r, y1));
    sink->AddArc(Arc(D2D1::Point2F(x1, y1 - r), r, ccw));
    sink->AddLine(D2D1::Point2F(x1, y0 + 14 * s));
    sink->AddLine(D2D1::Point2F(x1 - 14 * s, y0));
    sink->AddLine(D2D1::Point2F(x0 + r, y0));
    sink->AddArc(Arc(D2D1::Point2F(x0, y0 + r), r, ccw));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    sink->BeginFigure(D2D1::Point2F(x1 - 14 * s, y0), D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(D2D1::Point2F(x1 - 14 * s, y0 + 14 * s));
    sink->AddLine(D2D1::Point2F(x1, y0 + 14 * s));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
  });
  if (!drawn) return;
  gD2DContext->DrawLine(D2D1::Point2F(x0 + 11 * s, y0 + 30 * s), D2D1::Point2F(x1 - 11 * s, y0 + 30 * s), gBrush,
                        1.8f * s);
  gD2DContext->DrawLine(D2D1::Point2F(x0 + 11 * s, y0 + 39 * s), D2D1::Point2F(x1 - 11 * s, y0 + 39 * s), gBrush,
                        1.8f * s);
  // The last text line ends 12 units earlier than the others, like the end of a paragraph.
  gD2DContext->DrawLine(D2D1::Point2F(x0 + 11 * s, y0 + 48 * s), D2D1::Point2F(x1 - 23 * s, y0 + 48 * s), gBrush,
                        1.8f * s);
}

namespace {

void DrawIconOf(Cmd cmd, const D2D1_RECT_F& r, float a) {
  switch (cmd) {
    case Cmd::RotateLeft: DrawRotateIcon(r, a, false); break;
    case Cmd::RotateRight: DrawRotateIcon(r, a, true); break;
    case Cmd::Delete: DrawDeleteIcon(r, a); break;
    case Cmd::ViewMenu: DrawPanelIcon(r, a); break;
    case Cmd::ZoomOut: DrawMagnifierIcon(r, a, false); break;
    case Cmd::ZoomIn: DrawMagnifierIcon(r, a, true); break;
    case Cmd::Print: DrawPrintIcon(r, a); break;
    case Cmd::ShareMenu: DrawShareIcon(r, a); break;
    case Cmd::MarkupBar: DrawMarkupIcon(r, a); break;
    // The remaining commands belong to the markup tools and are sorted out by DrawCmdIcon.
    default: DrawCmdIcon(cmd, r, a); break;
  }
}

// Where an icon's picture goes: its square on whole pixels (the centre keeps its place within the
// pixel), and the key of what it shows.
struct IconPlace {
  uint64_t key = 0;
  float x0 = 0, y0 = 0;
  int side = 0;
};

IconPlace PlaceIcon(const ToolbarIcon& icon) {
  const D2D1_RECT_F& button = icon.button;
  const float cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
  // Half the square, rounded up to whole pixels, with a margin around drawings that reach about 10
  // units from the centre. At scale 1.5 this is 19.5, rounded to 20, and the side becomes 41; the
  // extra pixel holds the one containing the centre.
  const float half = std::ceil(13 * gScale);
  IconPlace place;
  place.x0 = std::floor(cx) - half;
  place.y0 = std::floor(cy) - half;
  place.side = static_cast<int>(2 * half) + 1;
  Fingerprint key;
  key.Value(icon.cmd);
  key.Value(icon.a);
  key.Value(gScale);
  // Just the fraction of the centre enters the key. An icon moved from 100.5 to 140.5 reuses its
  // picture, while one moved to 140.25 needs its own, because its edges are smoothed differently.
  key.Value(cx - std::floor(cx));
  key.Value(cy - std::floor(cy));
  // Colours are added for the two icons that show them, so a new colour does not force the others
  // to be drawn again. Any icon that starts to depend on further state needs that state in its
  // key, or an outdated picture would be copied.
  if (icon.cmd == Cmd::HighlightTool) key.Bytes(gHighlightColor, sizeof gHighlightColor);
  if (icon.cmd == Cmd::ColorPopup) key.Bytes(ColorButtonColour(), 4 * sizeof(float));
  place.key = key.h;
  return place;
}

AtlasWish WishFor(const ToolbarIcon& icon, const IconPlace& place) {
  AtlasWish wish;
  wish.key = place.key;
  // Icon and place are captured by copy, so the wish does not depend on the caller's objects
  // staying alive.
  wish.draw = [icon, place](D2D1_POINT_2F origin) {
    // Moves the button so that the corner of the square falls on the origin. With the square at 87
    // and the origin at 10, a centre of 100.5 goes to 23.5 and keeps its fraction.
    const float dx = origin.x - place.x0, dy = origin.y - place.y0;
    const D2D1_RECT_F& b = icon.button;
    DrawIconOf(icon.cmd, D2D1::RectF(b.left + dx, b.top + dy, b.right + dx, b.bottom + dy), icon.a);
  };
  return wish;
}

}  // namespace

void PrepareToolbarIcons(const std::vector<ToolbarIcon>& icons) {
  if (!Ready() || icons.empty()) return;
  std::vector<AtlasWish> wishes;
  int side = 0;
  for (const ToolbarIcon& icon : icons) {
    IconPlace place = PlaceIcon(icon);
    // The side depends on gScale alone, so it is the same for every icon in the list.
    side = place.side;
    wishes.push_back(WishFor(icon, place));
  }
  FillPictureAtlas(gIconAtlas, side, wishes);
}

void DrawToolbarIcon(Cmd cmd, const D2D1_RECT_F& button, float a) {
  if (!Ready()) return;
  const ToolbarIcon icon{cmd, button, a};
  const IconPlace place = PlaceIcon(icon);
  const D2D1_RECT_F dest = D2D1::RectF(place.x0, place.y0, place.x0 + static_cast<float>(place.side),
                                       place.y0 + static_cast<float>(place.side));
  // A picture prepared earlier is copied at once. Otherwise this icon alone is added and the copy
  // tried again, so the function also works without PrepareToolbarIcons, at the cost of a separate
  // fill.
  if (DrawAtlasPicture(gIconAtlas, place.key, dest, 1.0f)) return;
  if (FillPictureAtlas(gIconAtlas, place.side, {WishFor(icon, place)}) &&
      DrawAtlasPicture(gIconAtlas, place.key, dest, 1.0f))
    return;
  // The atlas could not supply the picture, so the icon is drawn straight onto the target at its
  // real position.
  DrawIconOf(cmd, button, a);
}
