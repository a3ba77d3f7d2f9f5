// What the whole-program paste tests share: a two-page document opened in the program at a size
// that stays, a point on its first page, Page Down as a sign that the window answers, and the
// annotations of a saved file read back with qpdf.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/ProgramRun.h"

constexpr double kPastePageWidth = 612, kPastePageHeight = 792;

// A document open in the program, its window at a size that stays.
struct Opened {
  ProgramRun run;
  std::wstring pdf;
  std::string before;  // its bytes before the test changed it
  std::wstring folder;
};

// Writes `bytes` as name.pdf in a test folder and opens it in the program, its window 1100 x 820
// (scaled); false when the document did not open.
bool Open(Opened& o, const std::wstring& name, const std::string& bytes);

// Two Letter pages with a line of text.
std::string TwoPages();

// The screen point of a point of the first page (points from its bottom left), with or without the
// markup row shown.
POINT OnPage(HWND window, bool markupRow, double xPt, double yFromBottomPt);

// Page Down turns the page: the screen changes, which it does only while the window answers.
bool PageDownChangesTheScreen(HWND window, const std::wstring& folder);

// An annotation of a saved file: its subtype, /Rect and /Contents (UTF-8), the /MediaBox of its
// page, and the text size (points) the program's own record of it keeps (0 when it keeps none).
struct SavedAnnot {
  std::string subtype;
  std::vector<double> rect;
  std::string contents;
  std::vector<double> mediaBox;
  double textSizePt = 0;
};
std::vector<SavedAnnot> SavedAnnots(const std::string& bytes);
