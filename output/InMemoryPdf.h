// The steps that crop and page layout share: the pages written through the save pipeline into a
// temporary file that is read straight back into memory, and a qpdf document written to shared
// bytes.
#pragma once

#include <qpdf/QPDF.hh>

#include <map>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "view/DocumentRecords.h"

enum class IntermediateOutcome { Written, SaveFailed, ReadFailed };

// Writes the pages (with their marks and the form values) as an intermediate PDF into the
// temporary folder, under the name made from `pattern` (a printf pattern taking the process id
// and the tick count, e.g. L"\\crop-%lu-%llu.pdf"), reads the file into `bytes` and deletes it.
// SaveFailed leaves the pipeline's message in `error`; ReadFailed leaves it empty.
IntermediateOutcome WriteIntermediatePdf(const std::vector<Source>& sources, const std::vector<PageItem>& pages,
                                         const std::vector<MarkupObject>& marks,
                                         const std::map<std::wstring, std::wstring>& formValues,
                                         const wchar_t* pattern, std::string& bytes, std::wstring& error);

// The document written to memory with object streams; throws what the writer throws.
SharedBytes WriteToSharedBytes(QPDF& pdf);
