/*
 * Builds the finished page from two photos and their crop frames and hands it to disk as a JPEG.
 * WriteIdCardPage leads: it gets a white canvas, has CutIdCardSide produce a card picture for each
 * side, copies the result into place and passes the canvas to WriteJpeg. CutIdCardSide links WIC
 * sources (decode, turn, clip, scale, convert) into a chain from which the card's pixels are
 * pulled by the CopyPixels at its end. The caller makes the folder with MakeIdCardFolder first,
 * since nothing here creates the directory of the output file.
 */
#include "commands/IdCardCopy.h"

#include <wrl/client.h>

#include <cstdio>

#include "engine/FileHelpers.h"
#include "engine/ImageDecode.h"
#include "engine/OrientedBitmap.h"
#include "output/OutputFiles.h"
#include "output/WicImages.h"

using Microsoft::WRL::ComPtr;

namespace {

bool WriteJpeg(IWICImagingFactory* wic, const std::vector<uint8_t>& canvas, const std::wstring& file) {
  ComPtr<IWICBitmap> bitmap;
  std::string jpeg;
  // The string is a second copy of the whole canvas, 2480 x 3 x 3508 = 26,099,520 bytes, so
  // running out of memory is a real case here.
  try {
    *bitmap.ReleaseAndGetAddressOf() =
        MakeWicBitmap(wic, kIdCanvasWidth, kIdCanvasHeight, 3, std::string(canvas.begin(), canvas.end()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return bitmap && EncodeJpeg(wic, bitmap.Get(), 0.93f, jpeg) && WriteFileBytes(file, jpeg.data(), jpeg.size());
}

}  // namespace

bool CutIdCardSide(IWICImagingFactory* wic, const IdCardPhoto& side, std::vector<uint8_t>& card) {
  if (!wic || side.path.empty()) return false;
  uint32_t width = 0, height = 0;
  bool plainJpeg = false;
  ComPtr<IWICBitmapSource> photo;
  *photo.ReleaseAndGetAddressOf() = DecodeImage(wic, side.path, width, height, plainJpeg, nullptr);
  if (!photo || width == 0 || height == 0) return false;
  // Starts as a second reference to the photo, so with rotation 0 the steps below use it unturned.
  ComPtr<IWICBitmapSource> turned = photo;
  const int rotation = side.frame.rotation & 3;
  if (rotation != 0) {
    static const WICBitmapTransformOptions kTurns[4] = {WICBitmapTransformRotate0, WICBitmapTransformRotate90,
                                                        WICBitmapTransformRotate180, WICBitmapTransformRotate270};
    // The program's own turn: WIC's flip-rotator cannot turn everywhere.
    *turned.ReleaseAndGetAddressOf() = CreateOrientedSource(wic, photo.Get(), kTurns[rotation]);
    if (!turned) return false;
  }
  // Measured after the turn, because the frame's fractions refer to the photo as displayed.
  UINT w = 0, h = 0;
  if (FAILED(turned->GetSize(&w, &h)) || w == 0 || h == 0) return false;
  IdCardCrop crop = IdCardCropRect(side.frame, w, h);
  WICRect rect{static_cast<INT>(crop.left), static_cast<INT>(crop.top), static_cast<INT>(crop.width),
               static_cast<INT>(crop.height)};
  ComPtr<IWICBitmapClipper> clipper;
  ComPtr<IWICBitmapScaler> scaler;
  ComPtr<IWICBitmapSource> bgr;
  if (FAILED(wic->CreateBitmapClipper(&clipper)) || FAILED(clipper->Initialize(turned.Get(), &rect)) ||
      FAILED(wic->CreateBitmapScaler(&scaler)) ||
      FAILED(scaler->Initialize(clipper.Get(), kIdCardWidth, kIdCardHeight, WICBitmapInterpolationModeFant)) ||
      FAILED(WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, scaler.Get(), &bgr)))
    return false;
  // Rows are packed, 1011 x 3 = 3033 bytes without padding; PlaceIdCardSide steps through the card
  // by the same stride.
  const UINT stride = kIdCardWidth * 3;
  try {
    card.assign(static_cast<size_t>(stride) * kIdCardHeight, 0xFF);
  } catch (...) {
    return false;
  }
  return SUCCEEDED(bgr->CopyPixels(nullptr, stride, static_cast<UINT>(card.size()), card.data()));
}

IdCardWrite WriteIdCardPage(IWICImagingFactory* wic, const IdCardPhoto sides[2], const std::wstring& file) {
  std::vector<uint8_t> canvas;
  if (!MakeIdCardCanvas(canvas)) return IdCardWrite::NoMemory;
  for (int side = 0; side < 2; ++side) {
    std::vector<uint8_t> card;
    if (CutIdCardSide(wic, sides[side], card)) PlaceIdCardSide(canvas, side, card.data());
  }
  if (!wic || !WriteJpeg(wic, canvas, file)) {
    // Removes whatever a failed write may have left behind.
    DeleteFileW(file.c_str());
    return IdCardWrite::WriteFailed;
  }
  return IdCardWrite::Done;
}

std::wstring MakeIdCardFolder() {
  std::wstring temp = GetTempFolder();
  if (temp.empty()) return L"";
  wchar_t name[64];
  std::swprintf(name, 64, L"\\id-%lu-%llu", GetCurrentProcessId(), GetTickCount64());
  std::wstring folder = temp + name;
  // A folder of the same name counts as success: two calls within one tick of the counter share
  // it.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return L"";
  return folder;
}
