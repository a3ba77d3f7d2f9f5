// How large a document's form is, counted before PDFium builds its form environment: PDFium's
// field tree takes time that grows far faster than the count of fields, so a form beyond the bound
// gets no environment (its widgets still draw from their appearances, but nothing is editable).
#pragma once

#include <cstddef>
#include <string>

#include "engine/EngineRecords.h"
#include "engine/WorkerDoc.h"

// Forms with more fields than this (counting every node of the field tree) are shown only.
constexpr size_t kMaxDocumentFormFields = 10000;

// The nodes of the document's field tree (/AcroForm /Fields and their /Kids, each object once), up
// to limit + 1: counting stops there. 0 when the file has no form or qpdf cannot read it.
size_t CountFormFields(const ByteVector& bytes, const std::string& password, size_t limit);

// True when the document's form has more fields than kMaxDocumentFormFields; counted once per
// document and kept in it (worker thread).
bool FormTooLarge(WorkerDoc& doc);

// The message that tells the user a form is shown only.
std::wstring MessageFormTooLarge(const std::wstring& name);
