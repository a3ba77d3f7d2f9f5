// An image file as a PDF page (photo sources in saved PDFs): the page size and the page itself.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>

#include "engine/EngineRecords.h"

class QPDF;

// Geometry of an image page: A4 wide in the image's orientation, as tall as its aspect needs.
struct ImagePageGeometry {
  double width = 0;
  double height = 0;
};
ImagePageGeometry ComputeImagePageGeometry(uint32_t imageWidth, uint32_t imageHeight);

// Appends one page showing the image file (read from `bytes` when given, else from `path`) at the
// end of `out`. False with `error` set when the image cannot be decoded.
bool AddImagePage(QPDF& out, IWICImagingFactory* wic, const std::wstring& path,
                  const SharedBytes& bytes, std::wstring& error);
