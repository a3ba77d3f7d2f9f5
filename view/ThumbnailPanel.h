// The thumbnail strip and the contact sheet (PaintThumbnailPanel in view/View.h, the hit test
// IsInThumbnailPanel in view/Panels.h).
#pragma once

#include <cstdint>
#include <map>

#include "view/DocumentRecords.h"
#include "view/PageLayout.h"

// The animated state of one page's tile, created on first use.
struct ThumbTile {
  float x = 0, y = 0;       // position as drawn, content coordinates (before the scroll)
  float shownAngle = 0;     // rotation as drawn, degrees
  float targetAngle = 0;    // rotation being moved to, unwrapped
  float fade = 0;           // appearance of a new tile, 0..1
  bool placed = false;      // put at its place once
  double steppedAtMs = 0;   // the panel's clock at its last step (tiles off screen are not stepped)
  uint64_t pass = 0;        // the latest stepping of every tile that met it (a tile not met has lost its page)
};

// Page id -> tile; a page gets its tile where it first shows.
extern std::map<int32_t, ThumbTile> gThumbTiles;

// The quarter turns a page's tile shows: its rotation and the turns its thumbnail still lacks.
int32_t TileTurns(const PageItem& page);

// One frame of a tile's animation toward its cell (tx, ty) and angle `deg`: a new tile is placed
// at once and fades in over 250 ms; position and angle ease by 1 - exp(-dt / 55 ms) and snap when
// within 0.3 px (0.2 degree); the angle always takes the short way; `snap` jumps to the cell.
void StepTile(ThumbTile& tile, float tx, float ty, float deg, double dtMs, bool snap, bool* needsRepaint);

// A page of aspect a turned by an angle, fitted into a square cell: the page's size and the
// size of its turned bounding box.
struct TileFit {
  float w = 0, h = 0;
  float bw = 0, bh = 0;
};
TileFit FitTurnedPage(float aspect, float angleDeg, float cell);

// The page indices whose cells can show in the area at the scroll (whole rows, from the one
// reaching the top edge to the one at the bottom edge); last < first when there are none. Found
// from the grid alone, so its cost does not grow with the page count.
void ThumbIndicesOnScreen(const ThumbLayout& layout, const ThumbArea& area, int pageCount, double scroll, int& first,
                          int& last);

// The aspect a tile turns: the page's own (unturned) width / height as learned from its thumbnail,
// else as the file gave it; 1 when neither is usable.
float TileAspect(const PageItem& page);

// One tile with its cell's top-left corner at (x, y) on screen.
void DrawThumbTile(const PageItem& page, int index, const ThumbTile& tile, float cell, float x, float y, float alpha,
                   bool selected);

// The page list's side of a gesture (view/PageListPaint.cpp): the automatic scroll while pages or
// a band are dragged near an edge, and the insertion bar, band and drag ghost drawn over the tiles.
void StepPageListAutoScroll(ThumbArea& area, double dtMs, bool* needsRepaint);
void PaintPageListGesture(const ThumbArea& area, const ThumbLayout& layout);
