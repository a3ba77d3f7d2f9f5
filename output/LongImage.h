// The long image: every page of a job rendered 1242 pixels wide and stacked top to bottom, with
// grey gaps, into one tall JPEG; very long results are cut into several parts. Parts are written
// under temporary names first and moved to their final names only when all of them exist.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/OutputNames.h"
#include "output/JpegRows.h"

struct Job;

constexpr uint32_t kLongImageWidth = 1242;      // pixels across every page
constexpr uint32_t kLongImageGap = 24;          // grey rows between two pages
constexpr uint64_t kLongImagePartLimit = 30000; // rows a part may reach before the next page starts a new one
constexpr uint8_t kLongImageGrey = 238;         // background and gap colour (opaque)

// The working state of one long-image run. A part is written as its pages are drawn: its size is
// known from the pages' sizes before any is drawn, so each page's rows go to the part's JPEG as
// soon as the page is drawn, and no part is ever held whole.
struct LongImageRun {
  IWICImagingFactory* wic = nullptr;
  std::wstring stem;                   // the chosen path without its ".jpg"
  JpegRowWriter part;                  // the part being written
  uint64_t partHeight = 0;             // its rows, all told
  uint64_t rowsWritten = 0;            // its rows written so far
  int partCounter = 0;                 // parts begun so far
  std::vector<std::wstring> tempFiles; // temporary part files made so far, in order
  std::wstring error;                  // set by a failing part step
};

// The rows of a page of widthPt x heightPt points drawn 1242 pixels across, as the renderer sizes
// it (at least 1).
uint64_t LongImagePageRows(double widthPt, double heightPt);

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

// Begins the next part, of `height` rows, under a new temporary name (listed in run.tempFiles as
// soon as it exists). On failure `run.error` holds the message.
bool BeginLongImagePart(LongImageRun& run, uint64_t height);

// Writes a drawn page (32-bit premultiplied BGRA, at most 1242 wide; narrower pages are filled out
// with grey) into the part: the 24 grey rows of the gap first when the part already holds a page.
bool AddLongImagePage(LongImageRun& run, IWICBitmapSource* page);

// Ends the part once all its rows were written; its file is then complete and closed.
bool EndLongImagePart(LongImageRun& run);

// The body of a long-image job: renders, stacks, writes and names the parts; the result is in
// the job's result fields (count = number of parts, outputPath = the first part).
void WriteLongImage(Job& job);
