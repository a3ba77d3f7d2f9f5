// The program's own markup as annotations of the written PDF.
#pragma once

#include <qpdf/QPDFPageObjectHelper.hh>

// Rebuilds the page's /Annots without the annotations that carry the key /TessaroData, so markup
// read back from a saved file and saved again is not doubled.
void RemoveOwnAnnotations(QPDFPageObjectHelper page);
