// PDFs whose pictures and shadings cost PDFium what they declare rather than what their data holds
// (engine/DeclaredCosts.h): JPEG 2000 pictures by their header, pictures with a soft mask, and mesh
// shadings of many pieces. Each draws its part over the page at 50, 50, 500 x 500 points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A JPEG 2000 codestream of that size in tiles of that size, 8-bit components; with `tiles`, each
// tile is written with empty packets (every sample decodes to mid grey), otherwise only the header
// and the start of the first tile. With `jp2`, wrapped in a JP2 file's boxes.
std::string MakeJpxCodestream(uint32_t components, uint32_t width, uint32_t height, uint32_t tileWidth,
                              uint32_t tileHeight, bool tiles, bool jp2 = false);
// A page that draws the codestream as a picture (/JPXDecode, no color space); with `deflated`, the
// codestream is deflated under [/FlateDecode /JPXDecode].
std::string MakeJpxPagePdf(const std::string& codestream, uint32_t width, uint32_t height, bool deflated = false);

// A page that draws a mid-grey RGB picture of that size whose /SMask is a grey picture of the
// mask's size, half transparent; the mask's data holds `maskRows` rows (all of them when 0).
std::string MakeSoftMaskedPicturePdf(uint32_t width, uint32_t height, uint32_t maskWidth, uint32_t maskHeight,
                                     uint32_t maskRows = 0);

// A page that paints (sh) a mesh shading of `type` 4 (free triangles) or 6 (Coons patches) of
// `pieces` pieces, 8 bits a coordinate, deflated; `large`: each spans the whole shading, otherwise
// each covers a small part of it, near the middle. The page paints it `paints` times.
std::string MakeMeshShadingPdf(int type, size_t pieces, bool large, int paints = 1);
