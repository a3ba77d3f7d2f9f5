// A source read with qpdf for a save as the window reads it: an object of it too heavy to read
// (FindHeavyObjects) is null, so that the save never builds it; the pages are written without it.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/EngineRecords.h"

// What the open found of the source's bytes: whether one of their objects is too heavy to read,
// when the open weighed these very bytes; nothing when it did not (the bytes are weighed again).
std::optional<bool> HeavyObjectsKnown(const Source& source);

// The source's bytes read with qpdf, warnings suppressed; when objects of them are too heavy to
// read, from a copy in which they are null, which the reading owns (the bytes are kept alive by
// the caller for as long as the reading lives in either case). The objects are weighed unless the
// open found none too heavy in these bytes. Throws what qpdf throws, and a std::runtime_error when
// such objects cannot be set aside.
std::unique_ptr<QPDF> ReadSourceWithoutHeavyObjects(const Source& source, const char* password);

// Whether the source's bytes may be written in place, through one reading of its own let go of
// before it returns: not when one of their objects is too heavy to read (the open's answer for
// these bytes, or else weighed here), nor when the objects its cross-reference places (read without
// reading any object) are more than the save may hold. Throws what qpdf throws.
bool InPlaceReadable(const Source& source, const char* password, uint64_t valuesLeft);
