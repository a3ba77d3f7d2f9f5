// A TrueType font cut down to the glyphs of one text, for embedding in a written PDF: the glyphs
// the text's characters map to (and the glyphs those are built from), numbered from 1 in the order
// they are first used, with .notdef as glyph 0. Read from the font's own tables, as the system
// hands them out one by one; nothing is drawn or hinted here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A font's tables by their four-letter tag ("head", "glyf", "cvt " ...), each its bytes.
using FontTables = std::map<std::string, std::string>;

struct FontSubset {
  std::string file;                       // the subset as a TrueType file
  std::map<char32_t, uint16_t> glyphOf;   // character -> glyph of the subset; absent: the font has none
  std::vector<uint16_t> widths;           // each subset glyph's advance, in thousandths of the em
  std::vector<char32_t> charOf;           // each subset glyph's character (0 for .notdef and parts)
  int ascent = 0, descent = 0;            // in thousandths of the em (descent below zero)
  int bbox[4] = {0, 0, 0, 0};             // the font's box, in thousandths of the em
};

// The glyph each character maps to through the font's Unicode cmap (format 4 or 12); 0 where it
// has none. Empty when the font has no Unicode cmap it can read.
std::map<char32_t, uint16_t> FontGlyphsOf(const FontTables& tables, const std::u32string& text);

// Cuts the font down to the glyphs of `text`. False with `err` when the font's tables are missing
// or damaged (a table shorter than it says, a glyph outside glyf).
bool MakeFontSubset(const FontTables& tables, const std::u32string& text, FontSubset& subset, std::string& err);
