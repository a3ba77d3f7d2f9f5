/*
 * Runs the modal card on which a signature is written or a photo of one is chosen. Opening resets
 * the state and lays the card out, painting lays it out again, and the message handler tests the
 * mouse against those same rectangles. Presses and moves collect strokes in fractions of the
 * writing box. Finishing by button, Enter or photo first produces the file and then closes the pad
 * and places the picture, so the strokes and the layout are still there while saving.
 */
#include "view/SignaturePad.h"

#include <windows.h>
#include <windowsx.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>

#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Graphics.h"
#include "shell/Translate.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/MarkupEditing.h"
#include "view/Panels.h"
#include "view/PointerTrail.h"
#include "view/SignatureFiles.h"
#include "view/SignatureImages.h"
#include "view/ToolPopupRules.h"
#include "view/View.h"

using Microsoft::WRL::ComPtr;

bool gSignaturePad = false;
double gPadProgress = 0;
// Being fractions, the strokes follow the box when the window changes size and need no conversion.
std::vector<PadStroke> gPadStrokes;
bool gPadDrawing = false;
UiRect gPadRect;
UiRect gPadBox;
std::vector<UiRect> gPadButtons;
int gPadHover = -1;

namespace {

// The order is the button index: the click handler's cases and the check for the finish button (3)
// in painting depend on it.
const wchar_t* const kPadLabels[4] = {L"从照片导入…", L"清除", L"取消", L"完成"};

bool HasStrokes() { return !gPadStrokes.empty(); }

// The point in box fractions, each clamped to 0..1.
std::pair<float, float> BoxPoint(int x, int y) {
  // The minimum of 1 prevents a division by zero while the box is still an empty rectangle.
  const float w = std::max(gPadBox.right - gPadBox.left, 1.0f);
  const float h = std::max(gPadBox.bottom - gPadBox.top, 1.0f);
  return {std::clamp((x - gPadBox.left) / w, 0.0f, 1.0f), std::clamp((y - gPadBox.top) / h, 0.0f, 1.0f)};
}

// A press in the writing box starts a stroke there.
bool StartStroke(int x, int y) {
  // False tells the press handler to try the buttons instead.
  if (!RectContains(gPadBox, static_cast<float>(x), static_cast<float>(y))) return false;
  gPadDrawing = true;
  gPadStrokes.push_back({BoxPoint(x, y)});
  StartPointerTrail(gMainWnd, POINT{x, y}, static_cast<DWORD>(GetMessageTime()));
  // With the mouse captured, moves and the release still arrive when the pointer leaves the
  // window; BoxPoint then pins the points to the edge of the box.
  SetCapture(gMainWnd);
  gNeedsRepaint = true;
  return true;
}

// The shown flag is cleared first because ReleaseCapture sends WM_CAPTURECHANGED at once, and the
// handler must already see the pad as closed. The strokes stay until the pad is next opened.
void ClosePad() {
  gSignaturePad = false;
  if (gPadDrawing && GetCapture() == gMainWnd) ReleaseCapture();
  gPadDrawing = false;
  gPadHover = -1;
}

// Leaves the shared brush in this colour, so whoever draws next must set its own.
void Rounded(const UiRect& r, float radius, float red, float green, float blue, float alpha) {
  gBrush->SetColor(D2D1::ColorF(red, green, blue, alpha));
  gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(r.left, r.top, r.right, r.bottom), radius, radius),
                                    gBrush);
}

// Round ends for the ink; device independent, so kept as long as the factory it was made by.
ID2D1StrokeStyle* RoundStroke() {
  static ComPtr<ID2D1StrokeStyle> style;
  static ID2D1Factory* madeBy = nullptr;
  if (madeBy != gD2DFactory) {
    style.Reset();
    // Noted before the style is made, so a failed creation is not tried again for every segment;
    // Direct2D then draws with its default stroke for the null style.
    madeBy = gD2DFactory;
    if (gD2DFactory)
      gD2DFactory->CreateStrokeStyle(D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                                                 D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND),
                                     nullptr, 0, &style);
  }
  return style.Get();
}

}  // namespace

void OpenSignaturePad() {
  gPadProgress = 0;
  gPadStrokes.clear();
  gPadDrawing = false;
  gPadRect = UiRect();
  gPadBox = UiRect();
  gPadButtons.clear();
  gPadHover = -1;
  gSignaturePad = true;
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  // Laid out right away so that a click arriving before the first paint finds the box and the
  // buttons.
  LayoutSignaturePad(w, h);
  gNeedsRepaint = true;
}

void LayoutSignaturePad(double clientWidth, double clientHeight) {
  // The buttons are sized from their measured labels, so the layout needs the text widths first.
  float widths[4];
  for (int i = 0; i < 4; ++i) widths[i] = MeasureUiText(kPadLabels[i], 10);
  PadLayout layout = ComputePadLayout(clientWidth, clientHeight, gScale, widths);
  gPadRect = layout.card;
  gPadBox = layout.box;
  gPadButtons.assign(layout.buttons, layout.buttons + 4);
}

void PaintSignaturePad(double clientWidth, double clientHeight, double dtMs, bool& animating) {
  if (!gSignaturePad || !gD2DContext || !gBrush) return;
  // The fade lasts 250 ms: a frame of 16 ms adds 0.064.
  gPadProgress = std::min(1.0, gPadProgress + dtMs / 250.0);
  // Only ever set to true, since the caller's flag may already be set for another animation.
  if (gPadProgress < 1) animating = true;
  const float e = static_cast<float>(EaseInOutCubic(gPadProgress));
  const float s = gScale;
  LayoutSignaturePad(clientWidth, clientHeight);
  const UiRect& card = gPadRect;

  gBrush->SetColor(D2D1::ColorF(0, 0, 0, 0.5f * e));
  gD2DContext->FillRectangle(D2D1::RectF(0, 0, static_cast<float>(clientWidth), static_cast<float>(clientHeight)),
                             gBrush);
  Rounded(card, 14 * s, 0.16f, 0.16f, 0.17f, e);
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.08f * e));
  gD2DContext->DrawRoundedRectangle(
      D2D1::RoundedRect(D2D1::RectF(card.left, card.top, card.right, card.bottom), 14 * s, 14 * s), gBrush, s);

  DrawUiText(L"新建签名", 2, card.left + 24 * s, card.top + 24 * s, card.right - 24 * s, card.top + 50 * s, 1, 1, 1, e);
  DrawUiText(L"用鼠标在白框里写你的名字，或者从照片导入写在白纸上的签名。", 4, card.left + 24 * s, card.top + 56 * s,
             card.right - 24 * s, card.top + 78 * s, 1, 1, 1, 0.6f * e);

  const UiRect& box = gPadBox;
  Rounded(box, 10 * s, 1, 1, 1, e);
  gBrush->SetColor(D2D1::ColorF(0.75f, 0.75f, 0.78f, e));
  // The writing line is only a guide on screen; the saved picture is rendered from the strokes
  // alone.
  gD2DContext->DrawLine(D2D1::Point2F(box.left + 30 * s, box.bottom - 46 * s),
                        D2D1::Point2F(box.right - 30 * s, box.bottom - 46 * s), gBrush, s);

  // The same ink colour as in RenderDrawnSignaturePng, so the saved signature looks like the
  // written one.
  gBrush->SetColor(D2D1::ColorF(0.08f, 0.10f, 0.25f, e));
  const float bw = box.right - box.left, bh = box.bottom - box.top;
  for (const PadStroke& stroke : gPadStrokes) {
    for (size_t i = 1; i < stroke.size(); ++i) {
      gD2DContext->DrawLine(D2D1::Point2F(box.left + stroke[i - 1].first * bw, box.top + stroke[i - 1].second * bh),
                            D2D1::Point2F(box.left + stroke[i].first * bw, box.top + stroke[i].second * bh), gBrush,
                            2.6f * s, RoundStroke());
    }
  }

  for (size_t i = 0; i < gPadButtons.size() && i < 4; ++i) {
    const bool done = i == 3;
    // The finish button counts as enabled only once there is a stroke, the same condition the
    // click and Enter check.
    DrawOverlayButton(gPadButtons[i], kPadLabels[i], done, static_cast<int>(i) == gPadHover ? 1.0f : 0.0f, e,
                      !done || HasStrokes());
  }
}

// True means the message is used up. While the pad is shown this holds for keys, the wheel and the
// right button too, which keeps them from the document behind it; messages not listed, such as
// painting, go on.
bool SignaturePadHandle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gSignaturePad) return false;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_KEYDOWN:
      // The path is worked out before FinishSignature runs, so saving still sees the open pad.
      // Enter without strokes is swallowed and does nothing.
      if (wParam == VK_ESCAPE)
        ClosePad();
      else if (wParam == VK_RETURN && HasStrokes())
        FinishSignature(SaveDrawnSignature());
      gNeedsRepaint = true;
      return true;
    case WM_LBUTTONDBLCLK:
      // The window class asks for double clicks: a quick second press in the box is a stroke of
      // its own (a dot), not to be lost; on the buttons it does nothing more.
      StartStroke(x, y);
      return true;
    case WM_CHAR:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL: return true;
    case WM_MOUSEMOVE:
      gPadHover = PopupItemAt(gPadButtons, static_cast<float>(x), static_cast<float>(y));
      // The button state is checked as well, so a stroke whose release was missed does not go on
      // growing.
      if (gPadDrawing && (wParam & MK_LBUTTON) && !gPadStrokes.empty()) {
        // Every point the pointer passed, also those of moves the system merged into this one.
        for (POINT p : TakePointerTrail(gMainWnd, POINT{x, y}, static_cast<DWORD>(GetMessageTime())))
          gPadStrokes.back().push_back(BoxPoint(p.x, p.y));
      }
      gNeedsRepaint = true;
      return true;
    case WM_LBUTTONDOWN: {
      if (StartStroke(x, y)) return true;
      gPadDrawing = false;  // a stroke whose release went elsewhere ends here
      switch (PopupItemAt(gPadButtons, static_cast<float>(x), static_cast<float>(y))) {
        case 0: {
          std::wstring photo = ChooseSignaturePhoto();
          // Cancelling the file dialog leaves the pad open with its strokes.
          if (!photo.empty()) FinishSignature(ImportSignaturePhoto(photo));
          break;
        }
        case 1: gPadStrokes.clear(); break;
        case 2: ClosePad(); break;
        case 3:
          if (HasStrokes()) FinishSignature(SaveDrawnSignature());
          break;
        default: break;
      }
      gNeedsRepaint = true;
      return true;
    }
    case WM_CAPTURECHANGED:
      // Another window took the mouse in the middle of a stroke: the stroke ends there.
      gPadDrawing = false;
      return false;
    case WM_LBUTTONUP:
      if (gPadDrawing) {
        // Cleared before the capture is released, which itself sends WM_CAPTURECHANGED.
        gPadDrawing = false;
        if (GetCapture() == gMainWnd) ReleaseCapture();
      }
      return true;
    default: return false;
  }
}

// Needs the pad laid out, because the size of the picture comes from the box and the window scale.
// The tick count is only the first number tried for the file name.
std::wstring SaveDrawnSignature() {
  DrawnSignatureFrame frame;
  if (!ComputeDrawnSignatureFrame(gPadStrokes, gPadBox.right - gPadBox.left, gPadBox.bottom - gPadBox.top, gScale,
                                  &frame))
    return L"";
  std::string png = RenderDrawnSignaturePng(gWicFactory, gD2DFactory, gPadStrokes, frame);
  if (png.empty()) return L"";
  return WriteNewSignatureFile(GetSignaturesDir(), png, GetTickCount64());
}

std::wstring ChooseSignaturePhoto() {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) return L"";
  // Kept in a variable because the filter entry stores just a pointer to the text.
  const std::wstring pictures = Translate(L"图片");
  COMDLG_FILTERSPEC types[] = {{pictures.c_str(), L"*.jpg;*.jpeg;*.png;*.heic;*.heif;*.webp;*.bmp;*.tif;*.tiff"}};
  dialog->SetFileTypes(1, types);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the dialog's own options rather than replacing them. FOS_FORCEFILESYSTEM limits the
  // choice to items that have a file path, which is read below.
  dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(Translate(L"选一张签名的照片（写在白纸上）").c_str());
  // Cancelling is also reported as a failure code, so it and a real error both end as an empty
  // path.
  if (FAILED(dialog->Show(gMainWnd))) return L"";
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item))) return L"";
  std::wstring path;
  PWSTR name = nullptr;
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name) path = name;
  // The name belongs to the caller; CoTaskMemFree accepts null, so the failed case needs no test.
  CoTaskMemFree(name);
  return path;
}

std::wstring ImportSignaturePhoto(const std::wstring& path) {
  std::string png = SignaturePngFromPhoto(gWicFactory, path);
  if (png.empty()) return L"";
  return WriteNewSignatureFile(GetSignaturesDir(), png, GetTickCount64());
}

void FinishSignature(const std::wstring& path) {
  // Closed first, so that the placed picture or the message does not appear with the modal pad
  // still taking the input.
  ClosePad();
  if (!path.empty())
    PlaceImageMarkup(path);
  else
    ShowMessage(L"没能存下签名", L"没认出笔迹。换一张更清楚、背景更白的照片试试。");
  gNeedsRepaint = true;
}
