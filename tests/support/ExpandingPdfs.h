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

// A chain of forms as in FormChain written in the ways PDFium reads otherwise than a simple reader
// would: each way hides the draws from such a reader, and PDFium draws them all.
enum class ChainWriting {
  Plain,          // "/N Do /N Do"
  NestedArray,    // "[[] /N Do /N Do]": the inner "]" ends the array and both draws run
  InlinePicture,  // a picture of 10 bytes "0 EI (((((" then " EI /N Do /N Do"
  PageNames,      // the forms' /Resources lack /XObject: the names are the page's
  SubtypeByReference,  // each form's /Subtype is a reference to the name /Form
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

// The document with the first page of `from` added after its last (through qpdf, which numbers the
// objects afresh).
std::string WithPageAdded(const std::string& pdf, const std::string& from);

// A document made by MakeExpandingPdf with its page tree node (object 2) written as `node`, the
// cross-reference table written afresh.
std::string WithPageTreeNode(const std::string& pdf, const std::string& node);

// A one-page PDF whose page starts a chain of `depth` forms, each drawing the next twice, written
// in the given way.
std::string MakeChainPdf(ChainWriting writing, int depth);

// Honest pages a reader must not take for more than they draw.
enum class HonestDrawing {
  DoInText,      // 24 lines "(Do you need to read question N?) Tj" beside a 5 MB figure drawn once
  DoInComments,  // 24 comments "% /Fig Do" beside the same figure drawn once
  SharedMap,     // page 1 draws a 20 MB map once; page 2, with the same resources, is text with "Do"
  AfterJpegs,    // the questions and the figure after 70 small inline JPEG pictures, an orange square last
  AfterLzw,      // the same after 70 small inline LZW pictures
};
std::string MakeHonestDrawingPdf(HonestDrawing kind);

// A page with content as given, its /XObject resources /X and /Y two small forms (X fills a red
// square, Y a green one) and a one-pixel picture /Im.
std::string MakeContentPdf(const std::string& content);
