// Links, form widgets and plain pages added to test PDFs, for the tests of page information.
#pragma once

#include <string>
#include <vector>

struct TestLink {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // PDF user space (origin bottom-left)
  std::string uri;                        // external link when not empty
  int destPage = -1;                      // internal link to this page index otherwise
};

struct TestWidget {
  enum Kind { Text, CheckBox, ComboBox, PushButton } kind = Text;
  std::string name;                       // partial name /T (empty: no name)
  std::string value;                      // /V (text, combo choice)
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // PDF user space
  std::vector<std::string> options;       // combo box
  bool checked = false;                   // check box
  std::string onState = "Yes";            // check box appearance on-state; empty: no appearance
  int flags = 0;                          // /Ff
  double fontSize = 12;                   // in /DA
  bool hidden = false;                    // annotation flag bit 2
};

// Adds link annotations and form widgets (with an /AcroForm) to page `pageIndex` of the PDF.
std::string AddTestAnnotations(const std::string& pdf, int pageIndex, const std::vector<TestLink>& links,
                               const std::vector<TestWidget>& widgets);

// A PDF of one all-white page (no content) of the given size, optionally with one black square
// of `size` points whose top-left corner is at (x, y) from the page's top-left.
std::string MakeWhitePdf(double width, double height, bool withSquare = false, double x = 0, double y = 0,
                         double size = 1);

// A PDF with no pages at all.
std::string MakeEmptyPdf();
