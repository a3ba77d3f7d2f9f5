// PDFs whose pages draw things inside things: forms that draw themselves or each other, chains of
// forms each drawing the next over and over, a tiling pattern whose cell paints with itself, and
// Type 3 fonts whose glyphs show the next font; and honest files of many nested forms. Each page
// 1 first fills a blue square (0x0000FF) at 72 72 of side 200, which shows whatever else is left
// out; page 2 fills the same square green (0x00FF00).
#pragma once

#include <string>

enum class Expanding {
  SelfForm,     // a form whose content draws itself twice
  MutualForms,  // two forms each drawing the other twice
  FormChain,    // `depth` forms, each drawing the next `fanOut` times; the last fills a red square
  SelfPattern,  // a tiling pattern whose cell fills itself with the pattern
  Type3Chain,   // `depth` Type 3 fonts, each glyph showing the next font's glyph `fanOut` times
};

// A two-page Letter PDF of the kind; a few kilobytes.
std::string MakeExpandingPdf(Expanding kind, int depth = 30, int fanOut = 2);

// A Letter PDF of `pages` pages, each drawing `forms` forms of its own, each of which draws a small
// form shared by the whole file (a logo) and fills a rectangle; honest content as layout programs
// write it.
std::string MakeNestedFormsPdf(int pages, int forms);

// The same document with its first page moved to the end (through qpdf, which numbers the objects
// afresh).
std::string WithFirstPageLast(const std::string& pdf);

// A document made by MakeExpandingPdf with its page tree node (object 2) written as `node`, the
// cross-reference table written afresh.
std::string WithPageTreeNode(const std::string& pdf, const std::string& node);
