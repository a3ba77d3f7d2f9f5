// The form values painted over the rendered page: widgets whose value was set on screen, the
// keyboard focus ring and the arrows of combo boxes.
#include <d2d1_1.h>
#include <dwrite.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"

namespace {

// Text formats of the sizes the fields need, by size in tenths of a pixel and wrapping.
std::map<std::pair<int, bool>, IDWriteTextFormat*> gFieldFormats;

IDWriteTextFormat* FieldFormat(float size, bool wrap) {
  std::pair<int, bool> key{static_cast<int>(std::lround(size * 10)), wrap};
  auto found = gFieldFormats.find(key);
  if (found != gFieldFormats.end()) return found->second;
  // Reached only on a miss: once 65 formats are held, all are released before the next is made. A
  // pointer from an earlier call may then be dead, so use it before asking for another.
  if (gFieldFormats.size() > 64) {
    for (auto& [k, f] : gFieldFormats) f->Release();
    gFieldFormats.clear();
  }
  IDWriteTextFormat* format = nullptr;
  // A failure is not cached, so the next call tries again.
  if (!gDWriteFactory ||
      FAILED(gDWriteFactory->CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                              DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                              key.first / 10.0f, L"zh-cn", &format))) {
    return nullptr;
  }
  format->SetWordWrapping(wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
  // Wrapped text starts at the top of its box, a single line sits at mid height.
  format->SetParagraphAlignment(wrap ? DWRITE_PARAGRAPH_ALIGNMENT_NEAR : DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
  gFieldFormats[key] = format;
  return format;
}

// The brush is shared by all drawing here, so a colour holds only until the next call. gBrush is
// not tested; DrawFormWidgets has done that before anything is drawn.
void SetColor(float r, float g, float b, float a) { gBrush->SetColor(D2D1::ColorF(r, g, b, a)); }

void DrawFieldText(const std::wstring& text, float size, const D2D1_RECT_F& box, bool wrap) {
  IDWriteTextFormat* format = FieldFormat(size, wrap);
  if (!format || text.empty()) return;
  SetColor(0, 0, 0, 1);
  // The cut length depends on wrapping, as one line can show far less than a wrapped block.
  const std::wstring shown = CutUiText(text, wrap ? kWrappedTextLimit : kLineTextLimit);  // a value from the file
  gD2DContext->DrawTextW(shown.c_str(), static_cast<UINT32>(shown.size()), format, box, gBrush,
                         D2D1_DRAW_TEXT_OPTIONS_CLIP);
}

void DrawButton(const PageItem& page, const FormField& w, const D2D1_RECT_F& r) {
  float n = std::min(r.right - r.left, r.bottom - r.top);
  float p = (r.left + r.right) / 2, o = (r.top + r.bottom) / 2;
  float sw = std::max(0.07f * n, 1.0f);
  SetColor(0, 0, 0, 0.85f);
  bool on = IsWidgetOn(page, w);
  if (w.kind == FormFieldKind::RadioButton) {
    gD2DContext->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(p, o), 0.42f * n, 0.42f * n), gBrush, sw);
    if (on) gD2DContext->FillEllipse(D2D1::Ellipse(D2D1::Point2F(p, o), 0.22f * n, 0.22f * n), gBrush);
    return;
  }
  gD2DContext->DrawRectangle(D2D1::RectF(p - 0.45f * n, o - 0.45f * n, p + 0.45f * n, o + 0.45f * n), gBrush, sw);
  if (!on) return;
  float tw = std::max(0.12f * n, 1.5f);
  // The tick runs from a down to b, then up to c; y grows downwards.
  D2D1_POINT_2F a = D2D1::Point2F(p - 0.27f * n, o + 0.02f * n);
  D2D1_POINT_2F b = D2D1::Point2F(p - 0.07f * n, o + 0.24f * n);
  D2D1_POINT_2F c = D2D1::Point2F(p + 0.30f * n, o - 0.26f * n);
  gD2DContext->DrawLine(a, b, gBrush, tw);
  gD2DContext->DrawLine(b, c, gBrush, tw);
}

}  // namespace

// With 1.5 px to the point, a 100 x 20 widget gives an area of 97 x 17. One only 3 px high is
// returned whole, since two borders would use up its height.
D2D1_RECT_F FieldValueArea(const D2D1_RECT_F& widget, float pointPx) {
  const float border = std::max(pointPx, 1.0f);
  if (widget.right - widget.left <= 2 * border || widget.bottom - widget.top <= 2 * border) return widget;
  return D2D1::RectF(widget.left + border, widget.top + border, widget.right - border, widget.bottom - border);
}

void DrawFormWidgets(int pageIndex, const PageScreenFrame& frame) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= gDoc.pages.size() || !gD2DContext || !gBrush) return;
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  const std::vector<FormField>* widgets = GetPageWidgets(page.id);
  if (!widgets) return;
  const float s = gScale;
  // ownWidth and ownHeight measure the page before turning. Widgets are laid out on that upright
  // page around the frame's centre, and the transform below turns them into place.
  const float cx = (frame.x0 + frame.x1) / 2, cy = (frame.y0 + frame.y1) / 2;
  const float left = cx - frame.ownWidth / 2, top = cy - frame.ownHeight / 2;
  // Widget rectangles are fractions of the page: x0 = 0.25 on a page 800 px wide lies 200 px from
  // its left edge.
  auto onPage = [&](const FloatRect& f) {
    return D2D1::RectF(left + frame.ownWidth * f.x0, top + frame.ownHeight * f.y0, left + frame.ownWidth * f.x1,
                       top + frame.ownHeight * f.y1);
  };
  D2D1_MATRIX_3X2_F saved;
  gD2DContext->GetTransform(&saved);
  // The quarter turns come first and the caller's transform after them; swapping the factors would
  // turn around the wrong point.
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Rotation(90.0f * frame.rotation, D2D1::Point2F(cx, cy)) * saved);

  const auto& values = gDoc.settings.formValues;
  // An 842 pt page shown 1684 px high gives 2 px to the point. The floor of 1 avoids dividing by
  // zero.
  const float pointPx = frame.ownHeight / std::max(page.heightPt, 1.0f);
  for (size_t i = 0; i < widgets->size(); ++i) {
    const FormField& w = (*widgets)[i];
    // The key is the source and the field name, so widgets that share a name in one source are all
    // repainted when one is set. The widget being edited is skipped because the editor shows its
    // text.
    if (!values.count(MakeFormFieldKey(page.sourceId, w.name)) || IsWidgetInEditor(page.id, static_cast<int>(i)))
      continue;
    D2D1_RECT_F r = onPage(w.rect);
    // The value the page shows is hidden inside the field's border, which stays as drawn.
    const D2D1_RECT_F inside = FieldValueArea(r, pointPx);
    // Opaque white must come first to hide the old value; the translucent tint alone would let it
    // show through.
    SetColor(1, 1, 1, 1);
    gD2DContext->FillRectangle(inside, gBrush);
    SetColor(0.86f, 0.91f, 1.0f, 0.43f);
    gD2DContext->FillRectangle(inside, gBrush);
    if (w.kind == FormFieldKind::CheckBox || w.kind == FormFieldKind::RadioButton) {
      DrawButton(page, w, r);
      continue;
    }
    std::wstring v = GetFieldValue(page, w);
    // One dot for each UTF-16 unit, so the text itself never reaches the drawing call.
    if (w.password) v.assign(v.size(), L'\x25CF');
    float f = GetFieldFontSize(frame, page, w);
    gD2DContext->PushAxisAlignedClip(r, D2D1_ANTIALIAS_MODE_ALIASED);
    DrawFieldText(v, f, D2D1::RectF(r.left + 3 * s, r.top, r.right - 3 * s, r.bottom), w.multiline);
    gD2DContext->PopAxisAlignedClip();
  }

  const int focus = gFieldFocusWidget;
  // The stored index is checked against the present list before use. The ring comes after the
  // values so that their fill cannot cover it.
  if (gFieldFocusPage == page.id && focus >= 0 && static_cast<size_t>(focus) < widgets->size()) {
    D2D1_RECT_F r = onPage((*widgets)[static_cast<size_t>(focus)].rect);
    D2D1_RECT_F ring = D2D1::RectF(r.left - 2 * s, r.top - 2 * s, r.right + 2 * s, r.bottom + 2 * s);
    SetColor(0.04f, 0.52f, 1.0f, 1.0f);
    gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(ring, 3 * s, 3 * s), gBrush, 2 * s);
  }

  // Arrows go on every editable combo box with options, whether its value was set or not, and
  // after the fills that would hide them. At scale 1 a box 20 px high gets its tip 9 px from the
  // right edge, with arms reaching 4.48 px to each side.
  for (const FormField& w : *widgets) {
    if (w.kind != FormFieldKind::ComboBox || w.readOnly || w.options.empty()) continue;
    D2D1_RECT_F r = onPage(w.rect);
    float ht = r.bottom - r.top;
    float a = std::min(14 * s, ht) * 0.32f;
    float x = r.right - std::max(0.45f * ht, 8 * s);
    float m = (r.top + r.bottom) / 2;
    SetColor(0, 0, 0, 0.6f);
    float width = std::max(1.3f * s, 1.0f);
    gD2DContext->DrawLine(D2D1::Point2F(x - a, m - a / 2), D2D1::Point2F(x, m + a / 2), gBrush, width);
    gD2DContext->DrawLine(D2D1::Point2F(x, m + a / 2), D2D1::Point2F(x + a, m - a / 2), gBrush, width);
  }
  gD2DContext->SetTransform(saved);
}
