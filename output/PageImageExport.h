// Exporting pages as pictures: every page of a job as one JPEG file, an untouched JPEG photo
// copied byte for byte, everything else rendered at 200 dpi with every edit burnt in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "output/SaveSettings.h"
#include "view/DocumentRecords.h"

struct Job;

// The longer side in pixels of a page rendered at 200 dpi, at most 6000; 0 when the size is
// not positive.
uint32_t PageImageLongSide(double widthPt, double heightPt);

// Whether a page may be written as its photo's own bytes, as far as that can be told without
// decoding: its source is an image, it is not turned, no watermark or page numbers are drawn
// and no markup of any kind (a redaction box included) lies on it. The photo must then still
// be a JPEG needing no EXIF turn.
bool MayCopyPhotoPage(const PageItem& page, const Source* source, const SaveSettings& settings,
                      const std::vector<MarkupObject>& marks);

// The body of a page-image job: one page gives one file beside the user's files, several pages
// a new folder of numbered files.
void ExportPagesAsImages(Job& job);
