// The long image: every page of a job rendered 1242 pixels wide and stacked top to bottom, with
// grey gaps, into one tall JPEG; very long results are cut into several parts. Parts are written
// under temporary names first and moved to their final names only when all of them exist.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/OutputNames.h"

struct Job;

constexpr uint32_t kLongImageWidth = 1242;      // pixels across every page
constexpr uint32_t kLongImageGap = 24;          // grey rows between two pages
constexpr uint64_t kLongImagePartLimit = 30000; // rows a part may reach before the next page starts a new one
constexpr uint8_t kLongImageGrey = 238;         // background and gap colour (opaque)

// The working state of one long-image run.
struct LongImageRun {
  IWICImagingFactory* wic = nullptr;
  std::wstring stem;                   // the chosen path without its ".jpg"
  std::vector<IWICBitmap*> pending;    // rendered pages of the current part, one reference each
  uint64_t height = 0;                 // rows of the current part
  int partCounter = 0;                 // parts written so far
  std::vector<std::wstring> tempFiles; // temporary part files written so far, in order
  std::wstring error;                  // set by a failing part writer
};

// The stem of the chosen long-image path: without its ".jpg" or ".jpeg" ending (any case); a
// path without such an ending is its own stem.
std::wstring LongImageStem(const std::wstring& output);

// Whether a page of pageHeight rows must start a new part: the current part already holds a
// page and the page with its gap would take the part past the limit. A single page taller than
// the limit thus forms a part of its own; the limit never splits a page.
bool LongImageNeedsNewPart(uint64_t currentHeight, bool partHasPages, uint64_t pageHeight);

// The rows a part grows by when a page of pageHeight rows joins it.
uint64_t LongImageGrowth(bool partHasPages, uint64_t pageHeight);

// The temporary file of part `counter` (1-based), try `attempt` (1-based): stem +
// ".tessaro-part" + counter + "." + process id, then "-" + attempt from the second try, + ".tmp".
// The part writer creates it only where nothing of that name exists, trying the next attempt
// otherwise, so a file of the user's is never written over or deleted.
std::wstring LongImagePartTempName(const std::wstring& stem, int counter, int attempt = 1);

// The final names of a long image of several parts: stem-1.jpg ... stem-N.jpg, each number with
// as many digits as N has (stem-01.jpg ... stem-12.jpg), or, when any of
// those exists, the same with stem + " 2", " 3" ... " 999". Empty when every attempt has a
// taken name.
std::vector<std::wstring> PickLongImageNames(const std::wstring& stem, size_t parts,
                                             const NameTakenFn& taken);

// Writes the pending pages as one JPEG part under its temporary name: the pages stacked at x 0
// on opaque grey with 24-row gaps. True also when nothing is pending. On failure `run.error`
// holds the message.
bool WriteLongImagePart(LongImageRun& run);

// Releases the pending bitmaps and resets the current part.
void ReleaseLongImagePending(LongImageRun& run);

// The body of a long-image job: renders, stacks, writes and names the parts; the result is in
// the job's result fields (count = number of parts, outputPath = the first part).
void WriteLongImage(Job& job);
