// One markup item of the working document. The record is shared by the view (which creates and
// edits marks), the save pipeline (which writes them) and the engine (which reads the program's
// own marks back from a saved PDF).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/FloatRect.h"

// Scoped: Rectangle and Ellipse are also GDI functions.
enum class MarkupKind : int32_t {
  Highlight = 0,
  FreeText = 1,
  ImageStamp = 2,
  Ink = 3,
  Arrow = 4,
  Rectangle = 5,
  Ellipse = 6,
  Note = 7,
  Redaction = 8,
};

struct MarkupObject {
  MarkupKind kind = MarkupKind::Highlight;
  std::vector<std::pair<float, float>> points;  // page fractions: ink points, arrow ends, note anchor
  float strokeWidth = 0.0028f;                 // fraction of the page height
  int32_t id = 0;                              // from the view's mark counter
  int32_t pageId = 0;                          // the PageItem the mark belongs to
  std::vector<FloatRect> rects;                // highlight lines; box of a shape, text, note or image
  int32_t rotation = 0;                        // quarter turns added to the page's own turns
  std::wstring text;                           // free text and notes
  float textSize = 0.0166f;                    // fraction of the page height
  float color[4] = {1.0f, 0.85f, 0.10f, 1.0f};  // r, g, b, a
  std::wstring imagePath;                      // PNG of an image stamp or signature
  bool filled = false;                         // opaque background
};
