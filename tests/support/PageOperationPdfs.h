// PDFs of the page-operation tests: white pages, a form that leaves drawing its values to the
// viewer, and pages that look scanned.
#pragma once

#include <string>
#include <vector>

// White Letter pages with the given content streams (font /F1 is Helvetica).
std::string MakeWhitePdf(const std::vector<std::string>& contents);

// The content that draws a 24 pt heading near the top left of a Letter page.
std::string Heading(const std::string& text);

// A form of one white page showing "Form page": text field "who" (empty) and "kept" (holding
// "Kept Value"), neither with an appearance, in a form with /NeedAppearances true.
std::string MakeNeedAppearancesForm();

// Five Letter pages that look scanned: each a grey picture of paper with faint noise (never dark
// enough to be ink). Pages 1, 3 and 5 carry "Page N"; page 4 has a speck of dust in its top-left
// corner; pages 2 and 4 are blank.
std::string MakeScanLikePdf();

// `count` Letter pages on the same scanned paper, each with a heading and 30 lines of text inside
// wide white margins (the benchmark's scans).
std::string MakeScannedPagesPdf(int count);
