// The program's own markup as annotations of the written PDF: one annotation per mark with its
// appearance stream and the stored markup record that lets the program read it back.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <string>

#include "engine/MarkupObject.h"
#include "output/PageFrame.h"
#include "output/RasterKit.h"

// Rebuilds the page's /Annots without the annotations that carry the key /TessaroData, so markup
// read back from a saved file and saved again is not doubled. Other annotations keep their order.
void RemoveOwnAnnotations(QPDFPageObjectHelper page);

// Appends the annotation of one mark to the page. `userTurns` is the quarter turns the user gave
// the page (added to /Rotate later); `parts` holds the appearance drawn for the mark; `imageBytes`
// the bytes of an image stamp's picture file (empty for other kinds).
void AddMarkupAnnotation(QPDF& pdf, QPDFPageObjectHelper page, const PageFrame& frame, const MarkupObject& mark,
                         int32_t userTurns, const AppearanceParts& parts, const std::string& imageBytes);

// A number as the annotation dictionaries write it: three decimals, trailing zeros trimmed.
std::string AnnotationNumber(double value);
