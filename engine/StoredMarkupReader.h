// Reading the program's own markup back from a PDF it saved, and the annotation string readers.
// Worker thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/PdfiumApi.h"
#include "engine/StoredMarkup.h"
#include "engine/WorkerDoc.h"

// Appends the stored marks of the document (pages in order). Not built yet: finds nothing, and
// such annotations stay in the document as PDFium draws them.
void ImportStoredMarkups(WorkerDoc& doc, int32_t pageCount, std::vector<StoredMarkup>& out);

std::wstring ReadMarkupRecord(FPDF_ANNOTATION annot);
std::wstring ReadAppearanceState(FPDF_ANNOTATION annot);
std::wstring ReadFormFieldValue(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot);
