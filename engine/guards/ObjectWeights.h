// One object a file declares can cost far more than its bytes: an array of millions of numbers in
// a compressed object stream takes a hundred kilobytes of file, and PDFium and qpdf each build
// every item of it once anything reads the object. Every object of a file is weighed here from its
// text before either reader builds it, and an object too heavy to read is made null for both.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"

// The values an object's text declares, as the readers build them: every number, name, string,
// keyword, array and dictionary counts one (a dictionary's key is a name, and counts too), and a
// reference "n g R" one. The count starts at `data` (after the object's "obj" keyword), stops at
// the object's end (its "endobj", or the "stream" where its data begins) or at the end of the
// bytes, and goes no further than cap + 1.
uint64_t DeclaredValues(const unsigned char* data, size_t size, uint64_t cap);

// What one object stream declares to qpdf, which builds every object of it that the
// cross-reference places there once any one of them is read: an entry of its header for each
// object, and the values of those objects.
uint64_t ObjectStreamWeight(uint64_t entries, uint64_t values);

// The objects of the file, as its cross-reference (read by qpdf, without reading any object)
// places them, that declare more than kMaxObjectValues values; and an object stream that weighs
// more than kMaxObjectValues all together without those (made null, it leaves out every object in
// it); the largest objects past what all large objects may declare together; and the heaviest
// annotations of a page whose /Annots lists more than kMaxPageAnnotationValues values all
// together, until the rest fit. Object streams are
// decoded within kMaxPackedStream (one that decodes further is left out of the count: such a file
// is refused as a bomb before it is read). Throws what qpdf throws.
std::vector<QPDFObjGen> FindHeavyObjects(QPDF& pdf, const ByteVector& bytes);

// The bytes with an update appended in which each of `objects` is null, of the same kind as the
// file's last cross-reference section (a table, or a stream), so that every reader takes the null
// and never reads the object as written; its trailer entries are qpdf's. False when the file's
// last section cannot be found, or anything comes before its header.
bool WithObjectsNulled(const ByteVector& bytes, QPDF& pdf, const std::vector<QPDFObjGen>& objects,
                       ByteVector& out);
