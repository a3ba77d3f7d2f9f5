// How large a document's form is, counted before PDFium builds its form environment: PDFium files
// every field of the form's list in its field tree at once, in time that grows with the square of
// the fields side by side (measured under Wine on flat forms: 3,000 fields 0.65 s, 9,000 6.1 s,
// 12,000 11 s, 24,000 104 s; the memory, about 5 KB a field, is small beside it). A form beyond the
// bound cannot be filled; it is drawn from a copy without that list, where PDFium files only the
// widgets of each page it draws (40 pages of 300 fields: 20 to 200 ms a page).
#pragma once

#include <cstddef>
#include <string>

#include "engine/EngineRecords.h"
#include "engine/WorkerDoc.h"

// The nodes of the document's field tree (/AcroForm /Fields and their /Kids, each object once), up
// to limit + 1: counting stops there. 0 when the file has no form or qpdf cannot read it.
size_t CountFormFields(const ByteVector& bytes, const std::string& password, size_t limit);

// True when the document's form has more fields than kMaxDocumentFormFields; counted once per
// document (up to kMaxShownFormFields + 1, in doc.formFields) and kept in it (worker thread).
bool FormTooLarge(WorkerDoc& doc);

// For a loaded document whose form is too large: PDFium reads a copy of the file whose form lists
// no fields instead (doc.readBytes), so that its widgets draw from their appearances while no
// environment files the whole form; doc.formShownOnly tells that it did. False, the document
// unchanged, when the copy cannot be made or loaded, or the form has more than
// kMaxShownFormFields fields.
bool ShowFormWithoutFieldList(WorkerDoc& doc);

