// The size an image file declares in its header, read from its bytes before any decoder sees them,
// and the sizes the program accepts: a file that declares more than a page or a stamp can need is
// refused before its pixels cost anything. Plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/guards/Bounds.h"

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

// Whether a decoder may be handed a picture of width x height at `bytesPerPixel` while the program
// holds `heldBytes` of its file (the file, and a copy made for the decoder): the decoded picture
// and those bytes within kMaxDecodedImageBytes, each side within kMaxDecodableSide.
bool DecodedImageFits(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint64_t heldBytes);

// Whether a size is one the limit lets through (neither side 0).
bool ImageSizeFits(uint32_t width, uint32_t height, const ImageSizeLimit& limit);

// Whether bytes of an image may be handed to a decoder: a damaged header, or a declared size over
// the limit, refuses them; a format the reader does not know is left to the decoder's own size,
// which the caller checks before asking for pixels.
bool DeclaredImageFits(const unsigned char* data, size_t size, bool complete, const ImageSizeLimit& limit);

// Where a GIF's first frame ends: the offset of the block after its picture data, when more than
// the trailer follows it; 0 for a GIF of one frame, a damaged one, or bytes that are not a GIF.
// The program shows the first frame alone, and Wine's decoder decodes every frame of a file the
// moment it is opened (a 16 x 16 first frame followed by 100 of 8000 x 8000 took it past 3 GB),
// so a decoder is shown the first frame and a trailer.
size_t GifFirstFrameEnd(const unsigned char* data, size_t size);

// Whether the chain of directories of a whole TIFF file (classic or BigTIFF) does not loop back
// through its first kMaxTiffDirectories directories (a longer chain is not walked to its end). A
// pointer beyond the bytes ends the chain, as it does for the decoders. True for bytes that are
// not a TIFF.
bool TiffDirectoriesEnd(const unsigned char* data, size_t size);

// Where the first directory of a whole TIFF file points to the next: the offset of that pointer
// and its size in bytes (4, or 8 in a BigTIFF), when it is not 0 and lies within the bytes; false
// for a single directory and for bytes that are not a TIFF.
bool TiffFirstLink(const unsigned char* data, size_t size, size_t& at, size_t& bytes);

// The bytes a decoder takes for one pixel of the image, by its header (PNG and JPEG); 4 for any
// other format.
uint32_t DeclaredBytesPerPixel(const unsigned char* data, size_t size);

enum class ImageVerdict {
  Fits,      // may be handed to a decoder (scaled down when larger than a page)
  TooLarge,  // declares more than can be decoded even scaled (DecodedImageFits with the file held)
  Refused,   // a damaged header, a looping TIFF directory chain, a JPEG of too many scans
};

// What opening the whole file `data` as a page may do with it, from its header blocks alone. A
// format the reader does not know fits here and is held to the decoder's own size.
ImageVerdict JudgePageImage(const unsigned char* data, size_t size);

// Whether the header blocks of the whole file let a decoder walk it in bounded time: the TIFF
// directory chain and the JPEG scan count.
bool ImageStructureBounded(const unsigned char* data, size_t size);
