// Pages whose content repeats one cheap operator many times: each operator takes a few bytes of
// content and makes PDFium build far more (a page object, a text object, path points, a clip path,
// a saved graphics state). Each page first fills a blue square (0x0000FF) at 72 72 of side 200, so
// that a page drawn without its content still shows something. Letter pages, resources: /a a 1 x 1
// picture, /s an axial shading, /F Helvetica.
#pragma once

#include <cstddef>
#include <string>

enum class CheapOperator {
  PictureDraw,      // "/a Do"
  Shading,          // "/s sh"
  NextLineText,     // "(a)'" inside one text object
  ShownText,        // "(a)Tj" inside one text object
  Rectangles,       // "0 0 1 1 re" over and over, then one fill: one path of many points
  FilledRectangles, // "0 0 1 1 re f": a path object each
  LineSegments,     // "1 1 l" over and over, then one stroke
  Clips,            // "0 0 1 1 re W n": a path added to the clip each
  Saves,            // "q" over and over, never restored
  InlinePictures,   // "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI"
  MarkedContent,    // "/P BMC" over and over, then a rectangle filled
  LongText,         // one "(aaa...)Tj" of `count` characters
  KernedText,       // one "[(a)1(a)1...]TJ" of `count` characters
};

// The text one of the operators (or one character of the long text) takes.
std::string CheapOperatorText(CheapOperator kind);

// The page's content: the blue square, then the operator `count` times (with what starts and ends
// it).
std::string CheapOperatorContent(CheapOperator kind, size_t count);

// A one-page PDF with that content, deflated when `deflated`.
std::string MakeCheapOperatorPdf(CheapOperator kind, size_t count, bool deflated = true);

// Content as tagged documents write it, nested deeper: the blue square, then `depth` levels of
// marked content one inside another, and inside them `runs` lines of text, each in a level of its
// own. With `properties` each level is begun with BDC and a property dictionary ("/P <</MCID n>>
// BDC"), else with BMC ("/P BMC").
std::string NestedMarksContent(size_t depth, size_t runs, bool properties);

// A one-page PDF of that content (deflated), with the resources above.
std::string MakeNestedMarksPdf(size_t depth, size_t runs, bool properties);
