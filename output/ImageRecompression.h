// Recompression of large or poorly compressed images when a document is saved compressed.
#pragma once

#include <wincodec.h>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

// Re-encodes qualifying 8-bit grey and RGB images of the document as JPEG (quality 0.72, longer
// side at most 2000 px), keeping a new stream only when it saves at least 15 %. Never fails as a
// whole: an image that cannot be handled is left as it was, and one marked to be written as stored
// is not looked at.
void CompressImages(QPDF& pdf, IWICImagingFactory* wic);

// Colour components of a /ColorSpace value: 3 for RGB, 1 for grey, /N of an ICC-based space of 1
// or 3 components, 0 for everything else.
int ColorComponents(QPDFObjectHandle colorSpace);

// /JPXDecode, /JBIG2Decode and /CCITTFaxDecode: filters whose images are left alone.
bool IsUnsupportedFilterName(QPDFObjectHandle filter);
bool HasUnsupportedFilter(QPDFObjectHandle filter);
