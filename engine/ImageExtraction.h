// Writing the pictures embedded in a PDF page into a folder: JPEG data as stored, every other
// encoding as a PNG of its decoded pixels. The export job owns the folder, the name stem, the set
// of images already written and the running number, so they span all pages of one export.
#pragma once

#include <wincodec.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/PdfiumApi.h"

struct Source;

// Images smaller than this on either side (icons, bullets, rules) are not worth a file.
constexpr unsigned kMinExtractedImageSide = 48;

// 64-bit FNV-1a of the raw stream data, combined with the pixel size, so that the same data
// placed at two sizes counts twice.
uint64_t ComputeImageKey(const void* raw, size_t size, uint32_t width, uint32_t height);

// folder\stem-NNN.ext with the counter in at least three digits; `extension` has its dot.
std::wstring MakeExtractedImagePath(const std::wstring& folder, const std::wstring& stem,
                                    int32_t counter, const std::wstring& extension);

// Bytes per pixel of a PDFium bitmap format: grey 1, BGR 3, BGRA and anything else 4.
int BytesPerPixelOfFormat(int format);

// Converts a PDFium bitmap buffer (`bufferSize` bytes, rows `stride` bytes apart) into 32-bit
// BGRA rows of width x 4 bytes: grey and BGR become opaque, BGRA keeps its alpha, any other
// format is read as 4 bytes a pixel with alpha 255. False, with nothing read, when the sizes
// are not positive or the buffer is too small for width, height and format.
bool ConvertBitmapToBgra(const uint8_t* buffer, size_t bufferSize, int stride, int width,
                         int height, int format, std::vector<uint8_t>& bgra);

// Hands the PNG writer `count` rows of 32-bit BGRA (stride width x 4) from row `first`, pointing
// `rows` at them; false stops the file.
using PngRowSource = std::function<bool(uint32_t first, uint32_t count, const uint8_t*& rows)>;

// Encodes width x height pixels as a PNG file, asking `rows` for bands of `bandRows` rows in order,
// so they are never held whole; true when every step worked (a failed file is deleted).
bool WritePngRows(IWICImagingFactory* wic, uint32_t width, uint32_t height, const std::wstring& path, uint32_t bandRows,
                  const PngRowSource& rows);

// Encodes 32-bit BGRA pixels (stride width x 4) as a PNG file; true when every step worked.
bool WritePngFile(IWICImagingFactory* wic, const uint8_t* bgra, uint32_t width, uint32_t height,
                  const std::wstring& path);

// The pictures an extraction did not write, added up over its calls.
struct ExtractTally {
  int32_t tooLarge = 0;    // left out for their size
  int32_t notWritten = 0;  // files the folder did not take whole (a full disk); none is left behind
};

// Writes the pictures of one page of an open document (also those inside form objects) and
// returns how many files were written completely. A picture that cannot be decoded is passed
// over; one whose file cannot be created or written stops the page there. `tally`, when given,
// is raised by what was left out. Runs on the worker thread.
int ExtractPageImages(FPDF_DOCUMENT doc, int pageIndex, IWICImagingFactory* wic, const std::wstring& folder,
                      const std::wstring& stem, std::set<uint64_t>& seen, int32_t& counter,
                      ExtractTally* tally = nullptr);

// ExtractPageImages on the worker for a page of the source's document. An image source, or a
// document that cannot be opened, gives 0. Blocks the caller.
int ExtractImagesSync(const Source& source, int pageIndex, const std::wstring& folder, const std::wstring& stem,
                      std::set<uint64_t>& seen, int32_t& counter, ExtractTally* tally = nullptr);
