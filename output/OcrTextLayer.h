// The invisible text layer of recognised text on saved scanned pages.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <vector>

#include "engine/TextRecognition.h"

// Adds the lines as invisible text to the page; `font` is created on first use and shared.
void AddOcrTextLayer(QPDF& out, QPDFPageObjectHelper page, const std::vector<OcrLineOut>& lines,
                     QPDFObjectHandle& font);
