// The invisible text layer of recognised text on saved scanned pages.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>
#include <vector>

#include "engine/TextRecognition.h"
#include "output/PageFrame.h"

// Adds the lines as invisible text to the page; `font` is created on first use and shared.
void AddOcrTextLayer(QPDF& out, QPDFPageObjectHelper page, const std::vector<OcrLineOut>& lines,
                     QPDFObjectHandle& font);

// The font of the layer: a Type0 font without glyph programs whose codes are UTF-16 code units,
// every glyph 1000 units wide. Returns the (indirect) Type0 font.
QPDFObjectHandle MakeGlyphLessFont(QPDF& pdf);

// The font's ToUnicode map: 2-byte codes to the same UTF-16 code units.
std::string OcrToUnicodeCMap();

// The layer's text: every word in rendering mode 3 (invisible), stretched over its box (display
// fractions of the page) by a text matrix of its own.
std::string OcrLayerContent(const PageFrame& frame, const std::vector<OcrLineOut>& lines);
