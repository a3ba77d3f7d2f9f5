// The depth of a PDF's page tree, read without recursion before anything walks it: qpdf reads the
// tree (getAllPages, and whatever calls it) recursively, one stack frame per level, so a tree of
// thousands of levels would overflow the thread's stack. Any thread.
#pragma once

#include <qpdf/QPDF.hh>

// Whether the page tree under /Root /Pages is at most kMaxPageTreeDepth levels deep. Walks it
// with a list of its own (each node once, cycles included); throws what qpdf throws.
bool PageTreeWithinDepth(QPDF& pdf);

// Throws (a std::runtime_error) when the page tree is deeper than kMaxPageTreeDepth: for code
// that reads the document with qpdf and reports any failure of it.
void RequirePageTreeWithinDepth(QPDF& pdf);
