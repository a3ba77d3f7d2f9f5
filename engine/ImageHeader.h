// The size an image file declares in its header, read from its bytes before any decoder sees them,
// and the sizes the program accepts: a file that declares more than a page or a stamp can need is
// refused before its pixels cost anything. Plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// What a header tells about the image's size.
enum class DeclaredSize {
  Unknown,  // a format the reader does not know, or the header lies beyond the bytes given
  Read,     // width and height hold the declared size
  Damaged,  // the header of a known format is broken or declares no usable size
};

// Reads the size declared by a PNG, JPEG, BMP, GIF (the larger of its screen and first frame),
// TIFF or WebP header. `complete`: the bytes are the whole file, so a header running past them is
// damaged rather than unknown.
DeclaredSize ReadDeclaredImageSize(const unsigned char* data, size_t size, bool complete, uint32_t& width,
                                   uint32_t& height);

struct ImageSizeLimit {
  uint32_t maxSide;
  uint64_t maxPixels;
};

// Pictures opened as pages: a side of a very long panorama, and a little over the largest camera
// sensors (decoded at 4 bytes a pixel, 480 MB).
constexpr ImageSizeLimit kPageImageLimit{32768, 120000000};
// Stamp pictures (signatures, photos of signatures): held whole as device bitmaps, at most 64 MB.
constexpr ImageSizeLimit kStampImageLimit{8192, 16777216};
// The file of a stamp picture, in a stored record or on disk.
constexpr size_t kMaxStampPictureBytes = 32u * 1024 * 1024;

// Whether a size is one the limit lets through (neither side 0).
bool ImageSizeFits(uint32_t width, uint32_t height, const ImageSizeLimit& limit);

// Whether bytes of an image may be handed to a decoder: a damaged header, or a declared size over
// the limit, refuses them; a format the reader does not know is left to the decoder's own size,
// which the caller checks before asking for pixels.
bool DeclaredImageFits(const unsigned char* data, size_t size, bool complete, const ImageSizeLimit& limit);
