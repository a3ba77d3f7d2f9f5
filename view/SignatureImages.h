// The pictures of signatures: a drawn signature rendered from the pad's strokes, and a photo of a
// signature turned into ink on a transparent background, each as PNG bytes ready to be written.
// The thread's own WIC factory is passed in; drawing uses a software Direct2D target.
#pragma once

#include <wincodec.h>
#include <d2d1.h>

#include <string>
#include <vector>

#include "view/SignatureInk.h"

// The strokes drawn into a transparent picture of the frame's size: lines 7.8 pixels wide in
// dark blue ink with round ends. PNG bytes (32-bit premultiplied BGRA); empty on failure.
std::string RenderDrawnSignaturePng(IWICImagingFactory* wic, ID2D1Factory* d2d, const std::vector<PadStroke>& strokes,
                                    const DrawnSignatureFrame& frame);

// The photo decoded (upright), reduced to 1800 pixels on its longer side, its ink extracted and
// cropped. PNG bytes (32-bit straight BGRA); empty when the photo cannot be read or holds no ink.
std::string SignaturePngFromPhoto(IWICImagingFactory* wic, const std::wstring& path);

// The bitmap as PNG bytes, the frame asked for the given pixel format; empty on failure.
std::string EncodePng(IWICImagingFactory* wic, IWICBitmapSource* bitmap, const WICPixelFormatGUID& format);
