// The window's busy toast: the process-wide toast, its entry points and its drawing.
#include <d2d1_1.h>
#include <d2d1_1helper.h>

#include <cmath>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Overlay.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"

ToastState gToast;

void ShowBusyToast(const std::wstring& text, bool spinner) {
  ShowToast(gToast, text, spinner, GetNowMs());
  // The toast's clock advances only after a presented frame, so this first repaint is what sets
  // the fade going.
  gNeedsRepaint = true;
}

bool AdvanceToastAnimation() { return StepToast(gToast, GetNowMs()); }

namespace {

void DrawSpinner(float cx, float cy, float r, float s, float e) {
  ID2D1PathGeometry* path = nullptr;
  // The path is built anew on each call because the start angle comes from the clock.
  if (!gD2DFactory || FAILED(gD2DFactory->CreatePathGeometry(&path)) || !path) return;
  ID2D1GeometrySink* sink = nullptr;
  if (SUCCEEDED(path->Open(&sink)) && sink) {
    const double a = ToastSpinnerAngle(GetNowMs());
    // 4.4 radians are about 252 degrees, more than half a turn, so the segment needs the LARGE
    // flag; the small one would give an arc of about 108 degrees.
    const double b = a + 4.4;
    sink->BeginFigure(D2D1::Point2F(cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a))),
                      D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddArc(D2D1::ArcSegment(
        D2D1::Point2F(cx + r * static_cast<float>(std::cos(b)), cy + r * static_cast<float>(std::sin(b))),
        D2D1::SizeF(r, r), 0, D2D1_SWEEP_DIRECTION_CLOCKWISE, D2D1_ARC_SIZE_LARGE));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    // A path can be drawn only once its sink has closed without error; both are released either
    // way.
    if (SUCCEEDED(sink->Close())) {
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.85f * e));
      gD2DContext->DrawGeometry(path, gBrush, 2 * s);
    }
    sink->Release();
  }
  path->Release();
}

}  // namespace

void PaintBusyToast(double clientWidth, double clientHeight) {
  // Tests progress, not visible: a toast that was just hidden must still be drawn while it fades
  // out.
  if (!gD2DContext || !gBrush || gToast.progress <= 0) return;
  const float s = gScale;
  const float e = static_cast<float>(EaseInOutCubic(gToast.progress));
  // Measured with the same second argument as the DrawUiText call below, so the pill fits the text
  // it gets.
  const float textWidth = MeasureUiText(gToast.text, 4);
  const UiRect pill = ToastPillRect(textWidth, gToast.spinner, s, static_cast<float>(clientWidth),
                                    static_cast<float>(clientHeight), e);
  const float radius = (pill.bottom - pill.top) / 2;
  const D2D1_ROUNDED_RECT shape =
      D2D1::RoundedRect(D2D1::RectF(pill.left, pill.top, pill.right, pill.bottom), radius, radius);
  gBrush->SetColor(D2D1::ColorF(0.16f, 0.16f, 0.17f, 0.96f * e));
  gD2DContext->FillRoundedRectangle(shape, gBrush);
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.08f * e));
  gD2DContext->DrawRoundedRectangle(shape, gBrush, s);
  const float spinnerRoom = gToast.spinner ? 24 * s : 0;
  // The arc starts after the left padding of 20; 19 is half the pill's height of 38. Its width of
  // 14 leaves 10 of the spinner's 24 as a gap before the text.
  if (gToast.spinner) DrawSpinner(pill.left + 20 * s + 7 * s, pill.top + 19 * s, 7 * s, s, e);
  DrawUiText(gToast.text, 4, pill.left + 20 * s + spinnerRoom, pill.top, pill.right - 20 * s, pill.top + 38 * s, 1, 1,
             1, e);
}
