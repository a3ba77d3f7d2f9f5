// What drawing a picture or a shading costs PDFium by what the file declares of it, rather than by
// the bytes it holds: a JPEG 2000 picture's header, a soft mask's size, a mesh shading's pieces.
// A few kilobytes may declare gigabytes or hours of work; such an object is left out of the copy
// PDFium reads (FindOversizedStreams), and the page is drawn without it.
//
// The figures below were measured with PDFium alone (bench_draw_cost `draw`, a Letter page drawn
// at 1024 pixels on its long side, under Wine), beside the program's budget of 1.5 GB for the
// whole process, of which the rest of the program takes under 500 MB with pages drawn at the
// largest size the view asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include <qpdf/QPDFObjectHandle.hh>

// A JPEG 2000 picture: its decoder holds every sample of every component as a 32-bit number, with
// its tile buffers beside them (1,024 components of 1000 x 1000 in 100 tiles peaked at 5,074 MB:
// about 5 bytes a sample), and coding parameters for each component of each tile before it decodes
// anything (16,384 components in 100 tiles of a 50 KB header took 2,053 MB: about 1,300 bytes
// each). A picture is drawn when that stays within what a progressive JPEG may hold (896 MB); a
// 4000 x 3000 colour picture costs about 180 MB.
constexpr uint64_t kJpxBytesPerSample = 5;
constexpr uint64_t kJpxBytesPerTileComponent = 1300;
constexpr uint64_t kMaxJpxDecodeBytes = 896ull << 20;

// A picture used as another's soft mask (/SMask) or stencil (/Mask) is held whole, one byte a
// pixel, whatever size the picture it masks is drawn at: a 40000 x 40000 mask of a 10 x 10 picture
// peaked at 1,544 MB, a 6000 x 4000 one at 38 MB; with its data blanked or cut short, the same
// (the size is taken from the dictionary). A mask of up to 896 Mi pixels is drawn.
constexpr uint64_t kMaxMaskPixels = 896ull << 20;

// A mesh shading's drawing time: each piece costs a fixed part and a part that grows with the
// area it covers. Measured: 20,000 small triangles 25 ms (about 1.25 us each), 2,000 triangles
// each spanning the page 1,579 ms (0.8 ms a page's area); 5,000 patches of a tenth of the page
// across 1,272 ms (0.25 ms each), 500 patches each covering the page 985 ms (about 2 ms). Areas are
// counted as parts of the square the shading's /Decode coordinates span.
constexpr uint64_t kMeshTriangleMicros = 2;
constexpr uint64_t kMeshTriangleAreaMicros = 800;  // for each whole square covered
constexpr uint64_t kMeshPatchMicros = 250;
constexpr uint64_t kMeshPatchAreaMicros = 1750;
// A mesh is drawn when it takes at most 4 s at 1024 pixels (a page drawn larger takes longer in
// proportion to its area): 1,000,000 patches would take over 4 minutes, a design tool's mesh of a
// few thousand patches about a second.
constexpr uint64_t kMaxMeshDrawMicros = 4'000'000;
// A mesh's data is read up to this size; more data than this holds more pieces than the bound
// allows whatever their sizes (a piece is at most about 200 bytes).
constexpr uint64_t kMaxMeshDataBytes = 64ull << 20;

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
