// One page as the Word and Excel exports see it, and how both write their finished package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ReadingOrder.h"

struct OfficePage {
  std::vector<TextSeg> segments;  // reading order; boxes in fractions of the page as displayed,
                                  // turned so its lines read upright (charHeight stays a
                                  // fraction of heightPt)
  float widthPt = 0;              // size as displayed (swapped for a quarter turn)
  float heightPt = 0;
  std::string jpeg;               // Word only: a picture of a page without text
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
};

// Writes the bytes to a temporary file beside the target and moves it over the target, so a
// failed write leaves the old file as it was and no temporary file behind.
bool WriteOfficeFile(const std::wstring& target, const std::string& bytes);
