// Reading the program's own markup back from a PDF it saved, and the annotation string readers.
// Worker thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/PdfiumApi.h"
#include "engine/StoredMarkup.h"
#include "engine/WorkerDoc.h"

// Appends the marks stored in the document's annotations (pages in order, each page in annotation
// order) and removes those annotations from the open document, so the marks are drawn and edited
// as markup and not twice. Annotations without a readable record stay as they are. An annotation
// a page lists more than once is read once and becomes one mark. `password` is
// the one the document was opened with (empty: none); it lets the pages without records be told
// apart without loading them.
void ImportStoredMarkups(WorkerDoc& doc, int32_t pageCount, std::vector<StoredMarkup>& out,
                         const std::string& password = std::string());

// The same for page p alone (a page that cannot be loaded gives nothing).
void ImportStoredMarkupsOfPage(WorkerDoc& doc, int32_t p, std::vector<StoredMarkup>& out);

// "sig-" + the 16 hex digits of the bytes' 64-bit FNV-1a hash + ".png": the file name of a stamp
// image read back.
std::wstring StampImageFileName(const std::string& bytes);

// Makes `path` hold exactly `bytes`: an existing file is kept when its bytes match; otherwise the
// bytes are written under a temporary name beside it and moved over it, so no reader ever finds a
// half-written image. False when the file could not be made.
bool StoreStampImage(const std::wstring& path, const std::string& bytes);

std::wstring ReadMarkupRecord(FPDF_ANNOTATION annot);
std::wstring ReadAppearanceState(FPDF_ANNOTATION annot);
std::wstring ReadFormFieldValue(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot);
