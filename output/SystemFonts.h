// Installed fonts read for embedding: the tables of a font that draws a given text.
#pragma once

#include <string>

#include "output/FontSubset.h"

// The tables and face name of the installed font, among the Chinese UI and text fonts, that has a
// glyph for the most characters of `text` (every one, when any font has them all) and whose
// licence lets it be embedded. False when no such font is installed.
bool ReadSystemFontFor(const std::u32string& text, FontTables& tables, std::wstring& face);
