// The ID card copy's in-window dialog: two boxes for the photos of the front and the back, a turn
// button and a crop frame of the card's proportions over each photo, and "生成", which places both
// sides at actual size on an A4 page and opens it as a new page after the current one. UI thread.
#include <windows.h>
#include <d2d1_1.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/Commands.h"
#include "commands/DocumentCommands.h"
#include "commands/FileDialogs.h"
#include "commands/IdCardCopy.h"
#include "commands/IdCardLayout.h"
#include "commands/ToolbarIcons.h"
#include "engine/FileHelpers.h"
#include "engine/ImageDecode.h"
#include "engine/OpenFiles.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/Toast.h"
#include "shell/Translate.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/ViewState.h"

namespace {

// One side of the card. The path and frame outlive a device loss, and the preview can be made
// again from them. The bitmap is an owned reference: copying the struct does not add one, so
// ReleaseBitmap must run before the pointer is overwritten.
struct IdCardSide {
  std::wstring path;           // empty: no photo
  IdCardFrame frame;
  ID2D1Bitmap* bitmap = nullptr;  // the preview, null without a photo or after a device loss
};

// The dialog's whole state. The rectangles come from the last paint, and mouse input is tested
// against them. hover holds a part number or -1, and dragSide is -1 when no drag is under way;
// resizing, dragStart and dragFrame matter only during a drag.
struct IdCardState {
  bool shown = false;
  double fade = 0;
  IdCardSide sides[2];
  IdCardRects rects;
  int hover = -1;
  int dragSide = -1;
  bool resizing = false;
  POINT dragStart{0, 0};
  IdCardFrame dragFrame;  // the frame when the drag began
};

IdCardState gIdCard;
// Set by ReleaseIdCardPhotos and cleared by the next paint of the shown dialog, which then decodes
// the lost previews again.
bool gReloadIdCardPhotos = false;
ID2D1StrokeStyle* gDashedStroke = nullptr;  // made on first use, kept for the process's life

void ReleaseBitmap(IdCardSide& side) {
  if (side.bitmap) side.bitmap->Release();
  side.bitmap = nullptr;
}

// The bitmap is released first, since the assignment would drop the pointer without giving up its
// reference.
void ResetSide(IdCardSide& side) {
  ReleaseBitmap(side);
  side = IdCardSide{};
}

// Looks at the previews rather than the paths, so the button and the Enter key work only while at
// least one side has a preview bitmap.
bool AnyPhoto() { return gIdCard.sides[0].bitmap || gIdCard.sides[1].bitmap; }

// Runs at each paint, so the hit rectangles follow the window size, the scale and the label widths
// that were last drawn.
void Layout(double width, double height) {
  gIdCard.rects = LayoutIdCardRects(static_cast<float>(width), static_cast<float>(height), gScale,
                                    MeasureUiText(L"生成", 10), MeasureUiText(L"取消", 10));
}

UiRect PhotoRect(int side) { return IdCardPhotoRectIn(gIdCard.rects.parts[side], gIdCard.sides[side].frame, gScale); }

// The preview: at most 900 pixels on the long side, premultiplied BGRA, on the window's device.
ID2D1Bitmap* MakePreview(IWICBitmapSource* photo, uint32_t width, uint32_t height) {
  if (!gD2DContext || !gWicFactory) return nullptr;
  IWICBitmapSource* source = photo;
  // With this extra reference the function owns source on both paths: one Release below fits the
  // photo itself as well as the scaler that may replace it, and the caller's reference is
  // untouched.
  source->AddRef();
  // The factor never exceeds 1, so small photos are not enlarged. A photo of 3600 x 1800 gives
  // 0.25 and a preview of 900 x 450.
  double scale = std::min(900.0 / std::max(width, height), 1.0);
  if (scale < 1) {
    IWICBitmapScaler* scaler = nullptr;
    // At least one pixel each way: a strip of 9000 x 5 scales by 0.1, and its height of 0.5 would
    // otherwise truncate to 0.
    UINT w = std::max(1u, static_cast<UINT>(width * scale)), h = std::max(1u, static_cast<UINT>(height * scale));
    if (FAILED(gWicFactory->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(source, w, h, WICBitmapInterpolationModeFant))) {
      if (scaler) scaler->Release();
      source->Release();
      return nullptr;
    }
    // The scaler holds its own reference to its input, so this one can go.
    source->Release();
    source = scaler;
  }
  IWICBitmapSource* converted = nullptr;
  HRESULT hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, source, &converted);
  source->Release();
  if (FAILED(hr) || !converted) return nullptr;
  ID2D1Bitmap* bitmap = nullptr;
  IWICBitmap* memory = nullptr;
  // A bitmap in memory first: the device copies it once rather than pulling it through the chain.
  if (SUCCEEDED(gWicFactory->CreateBitmapFromSource(converted, WICBitmapCacheOnLoad, &memory)) && memory) {
    gD2DContext->CreateBitmapFromWicBitmap(memory, nullptr, &bitmap);
    memory->Release();
  }
  converted->Release();
  return bitmap;
}

// Decodes the photo for the side's preview; false (the side unchanged) when it is no picture.
bool LoadPreview(const std::wstring& path, uint32_t& width, uint32_t& height, ID2D1Bitmap*& bitmap) {
  bool plainJpeg = false;
  IWICBitmapSource* photo = DecodeImageOnUi(path, width, height, plainJpeg);
  if (!photo || width == 0 || height == 0) {
    if (photo) photo->Release();
    return false;
  }
  // The result is still true when no preview could be made, for example without a device context;
  // the bitmap is then null, and true says only that the photo was decoded.
  bitmap = MakePreview(photo, width, height);
  photo->Release();
  return true;
}

}  // namespace

// Writes the page from the current paths and frames and asks for it to be opened. The work runs to
// its end on the calling thread, and the full-size photos are decoded again from their files, so
// the previews play no part in the result. Only success closes the dialog.
void GenerateIdCardCopy() {
  IdCardPhoto photos[2];
  for (int i = 0; i < 2; ++i) {
    photos[i].path = gIdCard.sides[i].path;
    photos[i].frame = gIdCard.sides[i].frame;
  }
  std::wstring folder = MakeIdCardFolder();
  // Starts as a failed write, so a folder that could not be made leads to the same message as a
  // file that could not be written.
  IdCardWrite written = IdCardWrite::WriteFailed;
  std::wstring file;
  if (!folder.empty()) {
    file = folder + L"\\" + kIdCardFileName;
    written = WriteIdCardPage(gWicFactory, photos, file);
  }
  if (written != IdCardWrite::Done) {
    // No open request exists yet on this path, so the folder has to be removed here.
    if (!folder.empty()) DeleteFolderTree(folder);
    // The dialog stays open with the photos as they are, so the user can try again.
    ShowMessage(L"没能生成身份证复印件", written == IdCardWrite::NoMemory
                                              ? L"内存不够。关掉一些程序再试。"
                                              : L"图片没能写进临时文件夹，可能是磁盘满了。");
    return;
  }
  gIdCard.shown = false;
  // The picture is a copy of an identity document: its folder goes as soon as the worker has
  // read it as a page.
  OpenRequest request;
  request.paths.push_back(file);
  // With gCurrentPage at 4 the copy goes in at 5, directly behind the current page; a document
  // without pages passes -1.
  request.insertAt = gDoc.pages.empty() ? -1 : gCurrentPage + 1;
  // From here the folder travels with the request and must not be deleted in this function, as the
  // file in it has yet to be read.
  request.tempFolders.push_back(folder);
  PostOpenRequest(std::move(request));
  ShowBusyToast(L"已生成身份证复印件（A4，按实物大小）", false);
  gNeedsRepaint = true;
}

namespace {

// Picks a photo for the side with the image-file dialog and loads it.
void ChooseAndLoad(int side) {
  std::wstring path;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    // The translated strings are kept in locals because the filter holds only a pointer to the
    // label, which has to stay valid while the dialog is in use.
    std::wstring title = Translate(side == 0 ? L"正面（人像面）" : L"反面（国徽面）");
    std::wstring label = Translate(L"图片");
    COMDLG_FILTERSPEC filter[] = {
        {label.c_str(), L"*.jpg;*.jpeg;*.png;*.heic;*.heif;*.webp;*.bmp;*.tif;*.tiff;*.gif;*.jfif;*.avif"}};
    dialog->SetTitle(title.c_str());
    dialog->SetFileTypes(1, filter);
    DWORD options = 0;
    dialog->GetOptions(&options);
    // Added to the options already set, so the dialog's defaults survive. FOS_FORCEFILESYSTEM
    // limits the choice to items with a file system path, which the SIGDN_FILESYSPATH request
    // below needs.
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM);
    IShellItem* item = nullptr;
    PWSTR chosen = nullptr;
    // Show returns a failure code when the user cancels; the path then stays empty and the side
    // keeps its photo.
    if (SUCCEEDED(dialog->Show(gMainWnd)) && SUCCEEDED(dialog->GetResult(&item)) && item &&
        SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) && chosen)
      path = chosen;
    // CoTaskMemFree accepts null, so a cancelled dialog needs no test here.
    CoTaskMemFree(chosen);
    if (item) item->Release();
    dialog->Release();
  }
  if (!path.empty()) LoadIdCardPhoto(side, path);
}

// Makes the stroke style at the first call that finds a factory, and tries again at later calls if
// that failed. It belongs to the factory rather than to the device, so a device loss does not
// affect it. A null result is usable too: Direct2D then draws a solid line.
ID2D1StrokeStyle* DashedStroke() {
  if (!gDashedStroke && gD2DFactory) {
    // Lengths are in multiples of the stroke width: at 1.5 pixels a dash is 6 pixels long and a
    // gap 4.5.
    const float dashes[] = {4, 3};
    D2D1_STROKE_STYLE_PROPERTIES props = D2D1::StrokeStyleProperties(
        D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_LINE_JOIN_MITER, 10.0f,
        D2D1_DASH_STYLE_CUSTOM, 0.0f);
    ID2D1StrokeStyle* style = nullptr;
    if (SUCCEEDED(gD2DFactory->CreateStrokeStyle(props, dashes, 2, &style))) gDashedStroke = style;
  }
  return gDashedStroke;
}

D2D1_RECT_F ToD2D(const UiRect& r) { return D2D1::RectF(r.left, r.top, r.right, r.bottom); }

// Recolours the shared gBrush and leaves it so; code that draws with the brush afterwards has to
// set its own colour first.
void Fill(const UiRect& r, float radius, float red, float green, float blue, float a) {
  gBrush->SetColor(D2D1::ColorF(red, green, blue, a));
  gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(ToD2D(r), radius, radius), gBrush);
}

void FillPlain(float l, float t, float r, float b, float a) {
  // A shading band is empty when the frame touches that edge of the photo, and it is skipped.
  if (r <= l || b <= t) return;
  gBrush->SetColor(D2D1::ColorF(0, 0, 0, a));
  gD2DContext->FillRectangle(D2D1::RectF(l, t, r, b), gBrush);
}

// Draws one side with opacity e. It uses gBrush and the context without testing them, so it relies
// on PaintIdCardDialog having done that and having laid out the rectangles.
void PaintSide(int side, float e) {
  const float s = gScale;
  const UiRect& box = gIdCard.rects.parts[side];
  IdCardSide& card = gIdCard.sides[side];
  DrawUiText(side == 0 ? L"正面（人像面）" : L"反面（国徽面）", 6, box.left, box.top - 28 * s, box.right - 40 * s,
             box.top - 4 * s, 1, 1, 1, 0.9f * e);
  Fill(box, 10 * s, 0.1f, 0.1f, 0.11f, e);
  if (card.bitmap) {
    UiRect p = PhotoRect(side);
    const float cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    float w = p.right - p.left, h = p.bottom - p.top;
    // PhotoRect gives the size after the turn, while the bitmap is drawn unturned and then rotated
    // about the centre. For a displayed area of 150 x 200 at rotation 1 the bitmap is drawn 200 x
    // 150, and the quarter turn makes it cover the area exactly.
    if (card.frame.rotation & 1) std::swap(w, h);
    D2D1_MATRIX_3X2_F before;
    gD2DContext->GetTransform(&before);
    // Direct2D applies the left factor first: the photo turns about its own centre, and the
    // transform already in force follows.
    gD2DContext->SetTransform(D2D1::Matrix3x2F::Rotation(90.0f * (card.frame.rotation & 3), D2D1::Point2F(cx, cy)) *
                              before);
    gD2DContext->DrawBitmap(card.bitmap, D2D1::RectF(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2), e,
                            D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr);
    // Restored before the frame is drawn, because the frame's rectangle is already in displayed
    // coordinates.
    gD2DContext->SetTransform(before);
    UiRect f = IdCardFrameRectIn(p, card.frame);
    // Four bands darken the photo outside the frame. The upper and lower ones take the full width,
    // the side ones only the frame's height, so no spot is darkened twice.
    FillPlain(p.left, p.top, p.right, f.top, 0.55f * e);
    FillPlain(p.left, f.bottom, p.right, p.bottom, 0.55f * e);
    FillPlain(p.left, f.top, f.left, f.bottom, 0.55f * e);
    FillPlain(f.right, f.top, p.right, f.bottom, 0.55f * e);
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.95f * e));
    gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(ToD2D(f), 6 * s, 6 * s), gBrush, 1.5f * s);
    // The resize handle, centred on the frame's lower right corner. HandleIdCardMouse accepts a
    // press within 12 scaled pixels of that point, twice the radius drawn.
    gD2DContext->FillEllipse(D2D1::Ellipse(D2D1::Point2F(f.right, f.bottom), 6 * s, 6 * s), gBrush);
    const UiRect& turn = gIdCard.rects.parts[kIdFrontTurn + side];
    if (gIdCard.hover == kIdFrontTurn + side) Fill(turn, 6 * s, 1, 1, 1, 0.1f * e);
    DrawRotateIcon(ToD2D(turn), 0.85f * e, true);
  } else {
    // A stroke is centred on its path, so the outline is drawn slightly inside the box.
    const float inset = 1;
    // The box parts are numbered 0 and 1 like the sides, so hover can be compared with side
    // directly.
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, (gIdCard.hover == side ? 0.5f : 0.25f) * e));
    D2D1_RECT_F r = D2D1::RectF(box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
    gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(r, 10 * s, 10 * s), gBrush, 1.5f * s, DashedStroke());
    DrawUiText(L"点这里选照片\n也可以把照片拖进来", 12, box.left, (box.top + box.bottom) / 2 - 22 * s, box.right,
               box.bottom, 1, 1, 1, 0.55f * e);
  }
}

}  // namespace

// Starts with empty sides each time, dropping photos left from an earlier use. The rectangles stay
// zero until the first paint lays them out. While gBusy is set the call does nothing.
void OpenIdCardCopy() {
  if (gBusy) return;
  for (IdCardSide& side : gIdCard.sides) ResetSide(side);
  gIdCard.rects = IdCardRects{};
  gIdCard.hover = -1;
  gIdCard.dragSide = -1;
  gIdCard.resizing = false;
  gIdCard.fade = 0;
  gIdCard.shown = true;
  gNeedsRepaint = true;
}

bool IsIdCardDialogShown() { return gIdCard.shown; }

// Turns the photo by a quarter but keeps the frame's centre and size as far as they still fit,
// unlike the turn button, which resets both. The clamp is needed because the turn swaps the
// displayed width and height and with them the largest frame.
void TurnIdCardPhoto(int side) {
  if (side < 0 || side > 1) return;
  IdCardFrame& frame = gIdCard.sides[side].frame;
  frame.rotation = (frame.rotation + 1) & 3;
  ClampIdCardFrame(frame);
  gNeedsRepaint = true;
}

void LoadIdCardPhoto(int side, const std::wstring& path) {
  if (side < 0 || side > 1) return;
  uint32_t width = 0, height = 0;
  ID2D1Bitmap* bitmap = nullptr;
  // The new photo is decoded before the old one is given up, so a file that cannot be opened
  // leaves the side as it was.
  if (!LoadPreview(path, width, height, bitmap)) {
    ShowMessage(L"打不开这张照片", L"换一张试试（JPG、PNG、HEIC 都可以）。");
    return;
  }
  IdCardSide& card = gIdCard.sides[side];
  ReleaseBitmap(card);
  card.path = path;
  card.bitmap = bitmap;
  card.frame = IdCardFrame{};
  // The size in pixels has to be set before the clamp, which works out the frame's height from it.
  // For 4000 x 3000 a size of 0.9 fits, and the frame is about 0.757 of the height.
  card.frame.width = width;
  card.frame.height = height;
  card.frame.size = 0.9f;
  ClampIdCardFrame(card.frame);
  gNeedsRepaint = true;
}

// Goes by the paths, so a side whose preview is gone for the moment still counts as taken.
int IdCardDropSide(float x, float y, bool first) {
  return ChooseIdCardDropSide(gIdCard.rects, !gIdCard.sides[0].path.empty(), !gIdCard.sides[1].path.empty(), x, y,
                              first);
}

// Gives up the bitmaps tied to the device but keeps paths, turns and frames, from which the next
// paint restores the view.
void ReleaseIdCardPhotos() {
  for (IdCardSide& side : gIdCard.sides) ReleaseBitmap(side);
  gReloadIdCardPhotos = true;
}

// Paints the dialog and advances its fade by dtMs. It also does two things that other code depends
// on: it reloads previews after a device loss and refreshes the rectangles that mouse input uses.
void PaintIdCardDialog(double clientWidth, double clientHeight, double dtMs, bool* more) {
  if (!gIdCard.shown || !gD2DContext || !gBrush) return;
  if (gReloadIdCardPhotos) {
    // Cleared before the attempt, so a photo that has become unreadable is not decoded again at
    // every frame.
    gReloadIdCardPhotos = false;
    for (int i = 0; i < 2; ++i) {
      IdCardSide& side = gIdCard.sides[i];
      if (side.path.empty() || side.bitmap) continue;
      uint32_t width = 0, height = 0;
      ID2D1Bitmap* bitmap = nullptr;
      if (LoadPreview(side.path, width, height, bitmap)) side.bitmap = bitmap;  // turn and frame kept
    }
  }
  // Has to come before the drawing, since PhotoRect and the buttons read these rectangles.
  Layout(clientWidth, clientHeight);
  // The fade takes 250 ms: a frame of 16 ms adds 0.064, so it is complete after 16 such frames.
  gIdCard.fade = std::min(1.0, gIdCard.fade + dtMs / 250.0);
  // Set but never cleared here, so a request for another frame made elsewhere is kept.
  if (gIdCard.fade < 1 && more) *more = true;
  const float e = static_cast<float>(EaseInOutCubic(gIdCard.fade));
  const float s = gScale;
  const UiRect& d = gIdCard.rects.dialog;

  gBrush->SetColor(D2D1::ColorF(0, 0, 0, 0.5f * e));
  gD2DContext->FillRectangle(D2D1::RectF(0, 0, static_cast<float>(clientWidth), static_cast<float>(clientHeight)),
                             gBrush);
  Fill(d, 14 * s, 0.16f, 0.16f, 0.17f, e);
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.08f * e));
  gD2DContext->DrawRoundedRectangle(D2D1::RoundedRect(ToD2D(d), 14 * s, 14 * s), gBrush, 1.0f);
  DrawUiText(L"身份证复印件", 2, d.left + 24 * s, d.top + 24 * s, d.right - 24 * s, d.top + 50 * s, 1, 1, 1, e);
  DrawUiText(L"选好正反面的照片，把框对准卡片，生成后正反面按实物大小排在一张 A4 上，可以直接打印。", 4,
             d.left + 24 * s, d.top + 58 * s, d.right - 24 * s, d.top + 80 * s, 1, 1, 1, 0.6f * e);
  PaintSide(0, e);
  PaintSide(1, e);

  const UiRect& cancel = gIdCard.rects.parts[kIdCancel];
  Fill(cancel, 8 * s, 1, 1, 1, (0.1f + (gIdCard.hover == kIdCancel ? 0.06f : 0)) * e);
  DrawUiText(L"取消", 10, cancel.left, cancel.top, cancel.right, cancel.bottom, 1, 1, 1, e);
  const bool enabled = AnyPhoto();
  // The hover highlight appears only while the button can be used.
  const float h = enabled && gIdCard.hover == kIdCreate ? 1.0f : 0.0f;
  const float a = enabled ? e : 0.35f * e;
  const UiRect& create = gIdCard.rects.parts[kIdCreate];
  Fill(create, 8 * s, 0.04f + 0.06f * h, 0.52f + 0.06f * h, 1, a);
  DrawUiText(L"生成", 10, create.left, create.top, create.right, create.bottom, 1, 1, 1, a);
}

// Takes keys as well as mouse messages while the dialog is shown. True means the message is used
// up; false leaves it to the caller.
bool HandleIdCardMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gIdCard.shown) return false;
  // The cast to short keeps the sign: during a captured drag the pointer can be left of or above
  // the window, and 0xFFFB has to read as -5.
  const float x = static_cast<float>(static_cast<short>(LOWORD(lParam)));
  const float y = static_cast<float>(static_cast<short>(HIWORD(lParam)));
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        gIdCard.shown = false;
      } else if (wParam == VK_RETURN && AnyPhoto()) {
        GenerateIdCardCopy();
      }
      gNeedsRepaint = true;
      return true;
    case WM_MOUSEMOVE: {
      if (gIdCard.dragSide >= 0) {
        IdCardSide& side = gIdCard.sides[gIdCard.dragSide];
        UiRect p = PhotoRect(gIdCard.dragSide);
        // Pixels become fractions of the displayed photo: 30 pixels over a width of 200 are 0.15.
        // The photo's rectangle does not depend on the frame, so it holds still during the drag,
        // and the minimum of 1 prevents a division by zero.
        float dx = (x - gIdCard.dragStart.x) / std::max(p.right - p.left, 1.0f);
        float dy = (y - gIdCard.dragStart.y) / std::max(p.bottom - p.top, 1.0f);
        // Both calls start from the frame saved at the press and the total distance since then.
        // Clamped or rounded steps therefore do not add up, and the frame meets the pointer again
        // when it returns from beyond an edge.
        if (gIdCard.resizing)
          ResizeIdCardFrame(side.frame, gIdCard.dragFrame, dx, dy);
        else
          MoveIdCardFrame(side.frame, gIdCard.dragFrame, dx, dy);
      }
      gIdCard.hover = IdCardHitTestIn(gIdCard.rects, gIdCard.sides[0].bitmap, gIdCard.sides[1].bitmap, x, y);
      gNeedsRepaint = true;
      return true;
    }
    case WM_LBUTTONDOWN:
    // Windows can send this in place of the second press of a quick pair; handled alike, two fast
    // clicks on a turn button give two turns.
    case WM_LBUTTONDBLCLK: {
      int part = IdCardHitTestIn(gIdCard.rects, gIdCard.sides[0].bitmap, gIdCard.sides[1].bitmap, x, y);
      if (part == kIdFrontBox || part == kIdBackBox) {
        IdCardSide& side = gIdCard.sides[part];
        if (!side.bitmap) {
          ChooseAndLoad(part);
        } else {
          UiRect f = IdCardFrameRectIn(PhotoRect(part), side.frame);
          // The handle reaches beyond the frame's corner and takes precedence over moving where
          // the two overlap.
          bool onHandle = std::hypot(x - f.right, y - f.bottom) <= 12 * gScale;
          bool inFrame = f.left <= x && x < f.right && f.top <= y && y < f.bottom;
          if (onHandle || inFrame) {
            gIdCard.dragSide = part;
            gIdCard.resizing = onHandle;
            gIdCard.dragStart = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
            gIdCard.dragFrame = side.frame;
            // With the capture, moves and the release of the button still arrive when the pointer
            // leaves the window.
            if (gMainWnd) SetCapture(gMainWnd);
          } else {
            // A click in the box but outside the frame picks another photo for this side.
            ChooseAndLoad(part);
          }
        }
      } else if (part == kIdFrontTurn || part == kIdBackTurn) {
        // Subtracting kIdFrontTurn gives the side: part 2 is side 0, part 3 is side 1.
        IdCardFrame& frame = gIdCard.sides[part - kIdFrontTurn].frame;
        frame.rotation = (frame.rotation + 1) & 3;
        // The centre is a fraction of the displayed photo, so after a turn the old values would
        // point at another part of the picture; the frame starts again from the middle.
        frame.cx = frame.cy = 0.5f;
        frame.size = 0.9f;
        ClampIdCardFrame(frame);
      } else if (part == kIdCancel) {
        gIdCard.shown = false;
      } else if (part == kIdCreate && AnyPhoto()) {
        GenerateIdCardCopy();
      }
      gNeedsRepaint = true;
      return true;
    }
    case WM_LBUTTONUP:
      if (gIdCard.dragSide >= 0) {
        gIdCard.dragSide = -1;
        // Released only while the main window still holds the capture, so one taken by another
        // window of the thread is left alone.
        if (gMainWnd && GetCapture() == gMainWnd) ReleaseCapture();
      }
      return true;
    // Claimed without any effect, so typing, right clicks and the wheel count as handled while the
    // dialog is shown.
    case WM_CHAR:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      return true;
    default:
      return false;
  }
}
