// Reading order of a page's characters, rebuilt from their boxes alone: characters grouped into
// lines, line pieces joined, the page split at its widest gaps into columns and rows. Pure
// computation on the calling thread (also the UI thread, when copying a selection).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// One line of text in reading order.
struct TextSeg {
  std::wstring text;          // the line's characters with one space at each word gap; never empty,
                              // never ends with a space
  FloatRect box;              // union of the line's character boxes
  float charHeight = 0;       // median character height of the line
  bool continuesRow = false;  // on the same row as the previous segment and to its right
};

// The characters first..last (inclusive; first below 0 counts as 0, last is cut at the end of the
// vector) as segments in reading order. Characters without a box, zero code units and white space
// are left out; empty when nothing remains. `aspect` is the page's width over its height (as its
// boxes are fractions of): gaps across a line are measured against heights in the same length.
// Two characters of a line are two words when they follow each other in the page's order with a
// blank between them there (not a line break: the text layer marks the breaks it reads in text
// drawn without spaces so), or when a gap wider than 0.12 of the character's height parts them;
// two CJK characters only when a gap wider than the character's height parts them. With
// `cellsApart` (cells for a spreadsheet) a line is also cut into segments at every gap wider
// than 0.8 of the taller character's height (two CJK characters: wider than the height): a
// table's neighbouring columns drawn as one line.
std::vector<TextSeg> OrderedSegments(const std::vector<TextChar>& chars, int32_t first, int32_t last,
                                     float aspect = 1, bool cellsApart = false);

// The segments' texts: a tab before a segment that continues its row, CR LF before every other
// segment but the first.
std::wstring GetOrderedText(const std::vector<TextChar>& chars, int32_t first, int32_t last, float aspect = 1);

// The quarter turns clockwise (0..3, as a user's page rotation counts them) that set the lines of
// these characters upright, reading left to right with each line below the one before: a page
// turned by its /Rotate or by the user, whose text runs down, up or upside down on the page as
// shown. Told from the steps between neighbouring characters (leftward steps between letters of
// a right-to-left script are that script on an upright page); 0 when the characters say nothing
// clear. `aspect` is the width of the page as shown over its height.
int32_t UprightQuarterTurns(const std::vector<TextChar>& chars, float aspect);

// The white space left out of the reading order: Unicode's White_Space set, fixed here so the
// order is the same under every C runtime.
bool IsReadingOrderSpace(wchar_t c);

// The steps of OrderedSegments, for tests. Lines refer to characters by their index in `kept`.
struct TextLine {
  FloatRect box;
  std::vector<int32_t> chars;
};
// Step 4: consecutive characters that sit level and close together form a line.
std::vector<TextLine> BuildTextLines(const std::vector<TextChar>& kept, float h);
// Step 5: joins line pieces. Repeatedly merges the first pair (k, l) in list order (k, then l) for
// which l continues k, exactly as a scan restarted after every merge would, in near-linear time.
void JoinLinePieces(const std::vector<TextChar>& kept, std::vector<TextLine>& lines, float h);
// Whether line l continues line k (the join test of step 5).
bool LineContinues(const FloatRect& k, const FloatRect& l, float h);
// Orders ids top to bottom in rows, left to right within a row: sorted by top edge, grouped into
// rows (an item whose top lies within its tolerance of the row's first top joins that row), each
// row sorted by left edge; equal keys keep the given order. A strict ordering throughout, so the
// result is fixed for any boxes.
void SortInRows(std::vector<int32_t>& ids, const std::vector<FloatRect>& boxes, float fixedTolerance,
                bool halfOwnHeight);
