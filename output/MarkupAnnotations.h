// The program's own markup as annotations of the written PDF: one annotation per mark with its
// appearance stream and the stored markup record that lets the program read it back.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <string>

#include "engine/MarkupObject.h"
#include "output/ObjectSet.h"
#include "output/PageFrame.h"
#include "output/RasterKit.h"

// True for an annotation that opening the file turns back into a mark: its /TessaroData holds a
// record the program reads (an image stamp's with its picture, a highlight's with /QuadPoints;
// any other kind whatever its /Rect holds). One that is not read back stays on screen as an
// ordinary annotation.
bool IsReadBackAnnotation(QPDFObjectHandle annot);

// Rebuilds the page's /Annots without the annotations that are read back as marks, so markup read
// back from a saved file and saved again is not doubled; the marks are written anew. All other
// annotations, also ones with an unreadable record, keep their place and order. Opening reads
// marks from the first kMaxPageAnnots entries only, so an entry past them stays as it is unless it
// names an annotation read before it (one listed many times is one mark). With `withoutRecord`, the
// annotation objects found to carry no record are kept there and not looked at again by later
// calls for pages of the same document (a long document lists its links on page after page).
void RemoveOwnAnnotations(QPDFPageObjectHelper page, ObjectSet* withoutRecord = nullptr);

// Appends the annotation of one mark to the page. `userTurns` is the quarter turns the user gave
// the page (added to /Rotate later); `parts` holds the appearance drawn for the mark; `imageBytes`
// the bytes of an image stamp's picture file (empty for other kinds).
void AddMarkupAnnotation(QPDF& pdf, QPDFPageObjectHelper page, const PageFrame& frame, const MarkupObject& mark,
                         int32_t userTurns, const AppearanceParts& parts, const std::string& imageBytes);

// A number as the annotation dictionaries write it: three decimals, trailing zeros trimmed.
std::string AnnotationNumber(double value);
