// PDFs whose text draws no space characters, as TeX and many table makers write it: the gaps
// between words and between a table's columns are only in the glyphs' positions.
#pragma once

#include <string>

// Two Letter pages. Page 1: a paragraph in 10 pt Helvetica whose words are set apart by kerning
// in TJ arrays (the first two lines) and by separate Td moves (the third), 1.7 pt apart (less
// than a fifth of the type size), with small kerns inside words: SpacelessParagraphText() read
// in order. Page 2: a table of 10.5 pt rows, a column of percentages set flush right beside a
// column of Chinese text (STSong-Light, 2 pt letter spacing) 13 pt to their right.
std::string MakeSpacelessTextPdf();

// The paragraph of page 1, its lines joined by line feeds.
std::string SpacelessParagraphText();

// The rows of the table on page 2: percentage and Chinese text (UTF-8).
struct SpacelessRow {
  const char* percent;
  const char* text;
};
extern const SpacelessRow kSpacelessRows[3];
