// Finding the pages that can hold the program's stored marks without loading every page in
// PDFium: qpdf reads the page tree and the annotation dictionaries, never the page contents.
// Any thread (it touches no PDFium state).
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/guards/PlainObjectText.h"

class QPDF;

// The zero-based indexes (ascending) of the pages whose /Annots hold an annotation dictionary with
// the key /TessaroData, reading the PDF in `bytes` with `password` (empty: none). Returns nothing
// when the answer is in any doubt, and the caller then looks at every page: qpdf cannot read the
// file, reports any warning or damage, counts other than `pageCount` pages, or reads a page, its
// /Annots or an entry of it as null or as something that is no annotation; and once the worker is
// told to stop. When `parsed` is given it receives what qpdf read, so that the caller lets it go
// once the answer is used: on a long document that takes a good part of the whole look.
std::optional<std::vector<int32_t>> PagesWithStoredMarks(const ByteVector& bytes, const std::string& password,
                                                         int32_t pageCount, std::shared_ptr<void>* parsed = nullptr);

// The same look over a reading qpdf made already, for as many pages as qpdf reads in it; nothing
// when in doubt as above (a reading made with recovery that repaired the file reports warnings).
// The caller has checked the page tree's depth (PageTreeWithinDepth). May throw what qpdf throws.
// `betweenPages` is called before each page (another reader of `pdf` may have its turn there).
// With `plain`, an annotation whose text there names no record is not built.
std::optional<std::vector<int32_t>> StoredMarkPagesIn(QPDF& pdf, const std::function<void()>& betweenPages = {},
                                                      const PlainObjects* plain = nullptr);
