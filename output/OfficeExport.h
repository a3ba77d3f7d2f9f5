// The front half of the Word and Excel exports: the text of each page of the job in reading
// order (redacted characters removed, boxes turned with the page), a picture of a Word page
// without text, and the job body that hands the pages to the writer of the kind.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "output/OfficePage.h"
#include "output/WicImages.h"

struct Job;

// The characters without those under a redaction box of the page (strict overlap on all sides).
void RemoveRedactedChars(std::vector<TextChar>& chars, const std::vector<MarkupObject>& marks, int32_t pageId);
// Character boxes turned by the page's clockwise quarter turns into the displayed page's fractions.
void TurnCharBoxes(std::vector<TextChar>& chars, int32_t quarterTurns);

// The page's lines in reading order, from its characters (in fractions of the page as PDFium
// shows it), the user's quarter turns and the size as displayed. Lines that run down, up or upside
// down on the displayed page are set upright first, so their boxes are fractions of the page
// turned that way; charHeight stays a fraction of heightPt. `cellsApart`: a line is also cut at
// gaps as wide as a table's columns leave (the cells of a spreadsheet; see OrderedSegments).
std::vector<TextSeg> UprightSegments(std::vector<TextChar> chars, int32_t userTurns, float widthPt, float heightPt,
                                     bool cellsApart = false);

// The pixels turned clockwise by quarter turns.
void TurnPixels(FlatPixels& pixels, int32_t quarterTurns);

// The job's pages as OfficePages; false with the message when there are no pages or a page
// cannot be read (or its picture cannot be made).
bool CollectOfficePages(const Job& job, std::vector<OfficePage>& pages, bool forWord, std::wstring& error);

// The bitmap turned clockwise by quarter turns, flattened on white and encoded as a JPEG of
// quality 0.85; the size after turning.
bool EncodePageJpeg(IWICImagingFactory* wic, IWICBitmapSource* bitmap, int32_t quarterTurns, std::string& jpeg,
                    int32_t& width, int32_t& height);

// The body of the Word and Excel jobs.
void RunOfficeExportJob(Job& job);
