// Decoding image files with WIC, turned upright by their EXIF orientation. Any thread, with that
// thread's own WIC factory.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>

#include "engine/EngineRecords.h"

// The first frame of the image from bytes (when given and not empty) or from the file, turned
// upright; width and height are those of the upright image. A picture larger than a page
// (kPageImageLimit) is delivered scaled down to it, and with `maxSide` not 0 to that longer side
// at most; its pixels are read from the decoder a band at a time as they are asked for.
// isPlainJpeg: a JPEG that needs no turning. Returns a source with one
// reference, or null; then `tooLarge`, when given, tells a picture that declares more than can be
// decoded even scaled (DecodedImageFits, with the file's bytes the program holds). `container`,
// when given, gets the decoder's container format (a second decoder over the file's own bytes would
// read the chunks this one is shown without).
IWICBitmapSource* DecodeImage(IWICImagingFactory* factory, const std::wstring& path, uint32_t& width, uint32_t& height,
                              bool& isPlainJpeg, const ByteVector* bytes, uint32_t maxSide = 0,
                              bool* tooLarge = nullptr, GUID* container = nullptr);

// The size an image of width x height is delivered at: within kPageImageLimit, and with `maxSide`
// not 0 within that longer side, in proportion (never larger than it is).
void FitImageSize(uint32_t width, uint32_t height, uint32_t maxSide, uint32_t& fitWidth, uint32_t& fitHeight);

// A stamp picture from its file's bytes, decoded whole into 32-bit premultiplied BGRA with no
// turning: null when the bytes are not a picture that decodes, or are, declare or hold more than
// kMaxStampPictureBytes and kStampImageLimit allow. Returns a bitmap with one reference.
// With `maxPixels`, a picture with more pixels is scaled down in proportion to fit them.
IWICBitmap* DecodeStampPicture(IWICImagingFactory* factory, const unsigned char* data, size_t size,
                               uint64_t maxPixels = 0);
// The same from a file.
IWICBitmap* DecodeStampFile(IWICImagingFactory* factory, const std::wstring& path, uint64_t maxPixels = 0);
// Whether the bytes decode as a stamp picture, with the given factory or, when it is null, one
// made for the call (COM must be started on the thread). Opening and saving a file decide with it
// alike which stored stamps are read back as marks.
bool StampPictureDecodes(const std::string& bytes, IWICImagingFactory* factory);

// DecodeImage from the file with the UI thread's factory.
IWICBitmapSource* DecodeImageOnUi(const std::wstring& path, uint32_t& width, uint32_t& height, bool& isPlainJpeg);

// The orientation value of the EXIF block of JPEG bytes; 0 when there is none or the bytes are
// not a well-formed JPEG header.
uint32_t ReadJpegExifOrientation(const unsigned char* data, size_t size);

// The WIC transform for an EXIF orientation value (1 to 8); WICBitmapTransformRotate0 for none.
WICBitmapTransformOptions OrientationTransform(uint32_t orientation);

// The page size in points given to an image of width x height pixels: 595 across when portrait,
// 842 otherwise, the height in proportion.
void ImagePageSize(uint32_t width, uint32_t height, float& widthPt, float& heightPt);
