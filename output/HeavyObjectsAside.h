// A source read with qpdf for a save as the window reads it: an object of it too heavy to read
// (FindHeavyObjects) is null, so that the save never builds it; the pages are written without it.
#pragma once

#include <qpdf/QPDF.hh>

#include <memory>
#include <string>

#include "engine/EngineRecords.h"

// The source's bytes read with qpdf, warnings suppressed; when objects of it are too heavy to
// read, from a copy in which they are null, which the reading owns (the bytes are kept alive by
// the caller for as long as the reading lives in either case). Throws what qpdf throws, and a
// std::runtime_error when such objects cannot be set aside.
std::unique_ptr<QPDF> ReadSourceWithoutHeavyObjects(const std::string& name, const SharedBytes& bytes,
                                                    const char* password);

// Whether the source holds an object too heavy to read (through a reading of its own, let go of
// before it returns). Throws what qpdf throws.
bool HasHeavyObjects(const std::string& name, const SharedBytes& bytes, const char* password);
