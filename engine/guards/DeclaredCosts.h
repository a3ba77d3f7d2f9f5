// What drawing a picture or a shading costs PDFium by what the file declares of it, rather than by
// the bytes it holds: a JPEG 2000 picture's header, a soft mask's size, a mesh shading's pieces.
// A few kilobytes may declare gigabytes or hours of work; such an object is left out of the copy
// PDFium reads (FindOversizedStreams), and the page is drawn without it.
//
// The bounds (Bounds.h) were measured with PDFium alone (bench_draw_cost `draw`, a Letter page drawn
// at 1024 pixels on its long side, under Wine), beside the program's budget of 1.5 GB for the
// whole process, of which the rest of the program takes under 500 MB with pages drawn at the
// largest size the view asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include <qpdf/QPDFObjectHandle.hh>

#include "engine/guards/Bounds.h"

// What decoding a JPEG 2000 codestream, or a JP2 file holding one, costs by its SIZ marker: the
// bytes above; 0 when no such header can be read from the data (no reader then decodes it).
uint64_t JpxDecodeBytes(const unsigned char* data, size_t size);

// How a mesh shading's data is laid out (types 4 to 7).
struct MeshLayout {
  int type = 0;
  int bitsPerCoordinate = 0;
  int bitsPerComponent = 0;
  int bitsPerFlag = 0;
  int colorValues = 1;     // 1 with a /Function, else the components of the color space
  int verticesPerRow = 0;  // type 5
};

// The time PDFium takes to draw the mesh at 1024 pixels, in microseconds, read from its decoded
// data as PDFium reads it (each vertex or patch starting on a byte) and as if it did not (the
// larger of the two); 0 for a layout PDFium does not draw. Stops counting past `stopAbove`.
uint64_t MeshDrawMicros(const MeshLayout& layout, const unsigned char* data, size_t size,
                        uint64_t stopAbove = kMaxMeshDrawMicros);

// Whether a stream of the document is drawn within those bounds: a JPEG 2000 picture, a mesh
// shading, and (with `mask`, for one named as another picture's /SMask or /Mask) a mask. Any other
// stream fits.
bool DeclaredCostFits(QPDFObjectHandle stream, bool mask);
