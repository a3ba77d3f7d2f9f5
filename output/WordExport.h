// The Word (.docx) package of an export: paragraphs rebuilt from the reading-order lines of each
// page (size, bold titles, centred lines, table rows as tabs), a picture for a page without text,
// a page break between pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/OfficePage.h"

struct Job;

// One text paragraph; size in points, written in half-points clamped to 12..144.
std::string WordParagraphXml(const std::wstring& text, float sizePt, bool bold, bool centred);
// Each tab of escaped text becomes a tab element between two text elements.
std::string TabsToWordRuns(const std::string& escaped);

// The median line size of all pages in points, clamped to 6..30; 11 without any line.
float WordBodySize(const std::vector<OfficePage>& pages);
// The paragraphs of one page with text.
std::string WordPageParagraphs(const OfficePage& page, float bodySize);

// The size in EMU of a picture as wide as the text column (its height at most 1.35 times the
// column width; then narrower).
void WordPictureExtent(double textWidthPt, int32_t imageWidth, int32_t imageHeight, int64_t& cx, int64_t& cy);

// The whole .docx archive.
std::string BuildDocx(const std::vector<OfficePage>& pages);

// Writes the job's output; false with the message in `error`.
bool WriteDocx(const Job& job, const std::vector<OfficePage>& pages, std::wstring& error);
