// The appearance of each markup kind in a saved PDF: vector content for highlights, strokes,
// shapes and notes; rasters for free text; the picture file for image stamps. Job thread only.
#pragma once

#include <qpdf/QPDF.hh>

#include <string>

#include "engine/MarkupObject.h"
#include "output/PageFrame.h"
#include "output/RasterKit.h"

// Content text of a highlight's rects in its colour (drawn with the "/TsHL" darken state).
std::string HighlightContent(const PageFrame& frame, const MarkupObject& mark);
// Content text of the fixed yellow note symbol filling the rect.
std::string NoteContent(const PageFrame& frame, const FloatRect& rect);
// Content text of ink, an arrow, a rectangle or an ellipse (kinds 3 to 6) in the mark's colour.
std::string StrokeContent(const PageFrame& frame, const MarkupObject& mark);

enum class AppearanceOutcome {
  Drawn,            // parts hold the appearance (possibly empty content for nothing to show)
  ImageUnreadable,  // an image stamp's picture file cannot be read or decoded
  DrawFailed,       // a raster could not be drawn
};

// The picture file of an image stamp: the path itself while it exists; for a signature that was
// deleted after it was placed, the file of the same name in the signatures' "removed" folder.
std::wstring ResolveStampImagePath(const std::wstring& path);
// The same, with the signatures folder given (for tests): the candidate in its "removed" folder
// when `path` lies directly in that folder and is missing; otherwise `path`.
std::wstring ResolveStampImagePathIn(const std::wstring& path, const std::wstring& signaturesFolder);

// Draws the appearance of one mark (not a redaction box) into `parts`. For an image stamp
// `imageBytes` receives the bytes of its picture file, for the stored record.
AppearanceOutcome BuildMarkAppearance(QPDF& pdf, const PageFrame& frame, const MarkupObject& mark, Raster& raster,
                                      OverlayCache& cache, AppearanceParts& parts, std::string& imageBytes);
