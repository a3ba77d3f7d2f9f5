// The script commands' decisions as plain functions: reading arguments, points on the thumbnail
// grid, the steps of a posted drag, and the lines of the dump files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// An integer as _wtoi reads it, a real number as wcstod reads it (0 without a number).
int ScriptInt(const std::wstring& text);
double ScriptReal(const std::wstring& text);
// The pieces of the text between the separators (an empty text gives no pieces).
std::vector<std::wstring> SplitScriptArgument(const std::wstring& text, wchar_t separator);
// "a>b": both numbers; false when there is no ">".
bool ParseScriptPair(const std::wstring& text, int& a, int& b);
// "sel": the page numbers that exist (1..pageCount), in the order given.
std::vector<int> PagesToSelect(const std::wstring& text, int pageCount);

// The active thumbnail grid: cell size, gaps, origin, columns and its current scroll.
struct GridGeometry {
  float w = 0, h = 0;    // cell width and height
  float gx = 0, gy = 0;  // horizontal and vertical gaps
  float x0 = 0, y0 = 0;  // origin
  int c = 1;             // columns
  float s = 0;           // scroll offset
};

// The point inside cell i (0-based): its centre across, and half the cell width down from its top.
POINT GridCellPoint(const GridGeometry& g, int i);
// "drag": the insertion point before page b (1-based): half a gap left of cell b - 1, or half a
// gap right of the last cell when b is past the end.
POINT DragInsertPoint(const GridGeometry& g, int b, int pageCount);
// "rubber": the top-left corner of cell a - 1 less half the gaps.
POINT RubberStartPoint(const GridGeometry& g, int a);
// "rubber a>b": the drag from the corner of cell a - 1 (RubberStartPoint) to the cell point of
// b - 1. Any numbers are taken, also cells past the page list or below the first (the drag then
// starts or ends outside the cells); false only without ">".
bool RubberDrag(const std::wstring& arg, const GridGeometry& g, POINT& from, POINT& to);
// "dragshow": the drag point shown over the gap before page n.
POINT DragShowPoint(const GridGeometry& g, int n, int pageCount);
// The drop position of "move" and "dragshow" for page n: n - 1 kept within 0..pageCount; -1 (no
// drop) for n below 1.
int ScriptDropIndex(int n, int pageCount);

// The n intermediate points of a drag from a to b (the press at a and the release at b are not
// among them): integer steps multiply before dividing, real steps are truncated at the end.
std::vector<POINT> DragSteps(POINT a, POINT b, int n, bool realSteps);
// A client point packed as mouse messages carry it.
LPARAM ScriptPointParam(int x, int y);

// Dump lines, each ending in CR LF.
struct DumpPage {
  std::wstring sourceName;  // "?" when the source is gone
  int pageIndex = 0;        // in its source, 0-based
  int rotation = 0;
  bool selected = false;
};
std::wstring PageDumpLine(const std::vector<DumpPage>& pages, bool dirty);
std::wstring MarkDumpLine(int pageNumber, int kind, const std::wstring& text);
std::wstring LinkDumpLine(int pageNumber, int destPage, const std::wstring& uri);
std::wstring FieldDumpLine(const std::wstring& name, int kind, const std::wstring& value, bool on);
