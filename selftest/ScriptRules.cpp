/*
 * Calculates from its arguments alone, without touching the window or the document, so the same
 * input gives the same result. Script arguments are split and read as numbers, page numbers are
 * turned into client points through the passed grid geometry, and those points can be spread into
 * drag steps and packed for mouse messages. Page numbers in scripts count from 1 while cells count
 * from 0, which explains the subtractions.
 */
#include "selftest/ScriptRules.h"

#include <algorithm>
#include <cstdlib>

int ScriptInt(const std::wstring& text) { return _wtoi(text.c_str()); }

double ScriptReal(const std::wstring& text) { return wcstod(text.c_str(), nullptr); }

std::vector<std::wstring> SplitScriptArgument(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    // Neighbouring separators give an empty piece: "1,,3" yields "1", "" and "3", and "1," yields
    // "1" and "".
    pieces.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) break;
    start = at + 1;
  }
  return pieces;
}

// Splits at the first ">", so "3>5" gives 3 and 5. Without one, a and b keep their values.
bool ParseScriptPair(const std::wstring& text, int& a, int& b) {
  size_t at = text.find(L'>');
  if (at == std::wstring::npos) return false;
  a = ScriptInt(text.substr(0, at));
  b = ScriptInt(text.substr(at + 1));
  return true;
}

std::vector<int> PagesToSelect(const std::wstring& text, int pageCount) {
  std::vector<int> pages;
  for (const std::wstring& piece : SplitScriptArgument(text, L',')) {
    int n = ScriptInt(piece);
    // Duplicates are kept, and a piece without a number reads as 0 and is dropped: "2,x,9,2" with
    // 5 pages gives 2, 2.
    if (n >= 1 && n <= pageCount) pages.push_back(n);
  }
  return pages;
}

POINT GridCellPoint(const GridGeometry& g, int i) {
  // At least one column, so the remainder and division below cannot divide by zero.
  int c = g.c > 0 ? g.c : 1;
  // With 3 columns, cells 100 by 140, gaps 10 and 20, and no origin or scroll, cell 4 is in column
  // 1 of row 1: x is 110 + 50 = 160, y is 160 + 50 = 210.
  double x = g.x0 + (i % c) * (g.w + g.gx) + g.w / 2;
  double y = g.y0 + (i / c) * (g.h + g.gy) + g.w / 2 - g.s;
  return {static_cast<LONG>(x), static_cast<LONG>(y)};
}

POINT DragInsertPoint(const GridGeometry& g, int b, int pageCount) {
  int c = g.c > 0 ? g.c : 1;
  int j = std::min(b, pageCount) - 1;
  if (j < 0) j = 0;
  // In the same grid with 5 pages, b = 5 gives x = 110 - 5 = 105, and b = 6 stays on the last cell
  // but gives 110 + 100 + 5 = 215.
  double x = b <= pageCount ? g.x0 + (j % c) * (g.w + g.gx) - g.gx / 2
                            : g.x0 + (j % c) * (g.w + g.gx) + g.w + g.gx / 2;
  return {static_cast<LONG>(x), GridCellPoint(g, j).y};
}

POINT RubberStartPoint(const GridGeometry& g, int a) {
  int c = g.c > 0 ? g.c : 1;
  double x = g.x0 + ((a - 1) % c) * (g.w + g.gx) - g.gx / 2;
  double y = g.y0 + ((a - 1) / c) * (g.h + g.gy) - g.gy / 2 - g.s;
  return {static_cast<LONG>(x), static_cast<LONG>(y)};
}

bool RubberDrag(const std::wstring& arg, const GridGeometry& g, POINT& from, POINT& to) {
  int a = 0, b = 0;
  if (!ParseScriptPair(arg, a, b)) return false;
  from = RubberStartPoint(g, a);
  to = GridCellPoint(g, b - 1);
  return true;
}

POINT DragShowPoint(const GridGeometry& g, int n, int pageCount) {
  int j = std::min(n, pageCount) - 1;
  if (j < 0) j = 0;
  POINT cell = GridCellPoint(g, j);
  cell.x -= static_cast<LONG>(g.gx / 2 + g.w / 2);
  return cell;
}

int ScriptDropIndex(int n, int pageCount) {
  if (n < 1) return -1;
  // With 5 pages, n = 1 gives 0, and both 6 and 9 give 5, the position after the last page.
  return std::min(n - 1, pageCount);
}

std::vector<POINT> DragSteps(POINT a, POINT b, int n, bool realSteps) {
  std::vector<POINT> steps;
  for (int i = 1; i <= n; ++i) {
    if (realSteps) {
      double t = static_cast<double>(i) / n;
      steps.push_back({static_cast<LONG>(a.x + (b.x - a.x) * t), static_cast<LONG>(a.y + (b.y - a.y) * t)});
    } else {
      // The two roundings differ when the drag goes left or up: from 10 to 0 in 4 steps, the first
      // point is 10 - 2 = 8 here but 7.5 cut to 7 above.
      steps.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
    }
  }
  return steps;
}

LPARAM ScriptPointParam(int x, int y) {
  // Casting to 16 bits first keeps a negative x from spilling into the half that holds y.
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                             static_cast<uint16_t>(x));
}

// A selected page 3 turned by one quarter reads "name#3r1* ", and the line ends with the edited
// state even when there are no pages.
std::wstring PageDumpLine(const std::vector<DumpPage>& pages, bool dirty) {
  std::wstring line;
  for (const DumpPage& p : pages) {
    line += p.sourceName + L"#" + std::to_wstring(p.pageIndex + 1);
    if (p.rotation != 0) line += L"r" + std::to_wstring(p.rotation);
    if (p.selected) line += L"*";
    line += L" ";
  }
  return line + (dirty ? L"| dirty\r\n" : L"| clean\r\n");
}

std::wstring MarkDumpLine(int pageNumber, int kind, const std::wstring& text) {
  return std::to_wstring(pageNumber) + L"\t" + std::to_wstring(kind) + L"\t" + text + L"\r\n";
}

std::wstring LinkDumpLine(int pageNumber, int destPage, const std::wstring& uri) {
  return std::to_wstring(pageNumber) + L"\t" + std::to_wstring(destPage) + L"\t" + uri + L"\r\n";
}

std::wstring FieldDumpLine(const std::wstring& name, int kind, const std::wstring& value, bool on) {
  return name + L"\t" + std::to_wstring(kind) + L"\t" + value + L"\t" + (on ? L"on" : L"off") + L"\r\n";
}
