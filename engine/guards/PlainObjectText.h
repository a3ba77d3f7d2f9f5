// What the text of an object written plainly in a file (not packed in an object stream) says of
// it, read with qpdf's own tokenizer from where the file's cross-reference places it, without qpdf
// building the object. qpdf keeps every object it builds until the file is let go of: a look over
// a long file of links that asked qpdf for each annotation held all of them at once (800,000 links
// of 100,000 pages took the look to 7.5 GB); their few keys are read here instead, and only an
// object whose text shows what the look wants is built.
#pragma once

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineRecords.h"

// The objects of a file written plainly, where each starts, for LookAtPlainObject.
struct PlainObjects {
  std::vector<std::pair<QPDFObjGen, uint64_t>> starts;  // by object
  std::shared_ptr<InputSource> input;                   // the file's bytes, not copied
  // Every object the cross-reference says is written in the file itself (not packed), wherever it
  // says, by object: the looks that go over the file's objects go over these rather than a copy of
  // qpdf's table (qpdf hands out a copy, about 80 bytes a row, held as long as the loop runs).
  std::vector<QPDFObjGen> written;
};

// The objects of `pdf` that its cross-reference places plainly in `bytes`. No starts when anything
// comes before the file's header (qpdf counts its offsets from there) or qpdf cannot tell; the
// objects written are listed all the same. `bytes` must outlive the answer.
PlainObjects FindPlainObjects(QPDF& pdf, const ByteVector& bytes);

// Where the object's "n g obj" begins in the bytes, or -1: not placed plainly, or the offsets
// cannot be told (no input).
int64_t PlainObjectStart(const PlainObjects& objects, QPDFObjGen id);

// What the text tells for certain; when not `certain`, the caller asks qpdf: the object is packed
// or not listed, its header is not "n g obj" of its own number, or its text is anything but plain
// values (a token qpdf's tokenizer calls bad, a keyword, brackets that do not close in turn, the
// end of the bytes, nesting past what qpdf parses).
struct PlainObjectLook {
  bool certain = false;
  bool dictionary = false;  // the object is a dictionary (or a stream's)
  bool stream = false;      // a dictionary followed by the "stream" keyword, as qpdf reads a stream
  bool namesKey = false;    // the name `key` (or a name written with # escapes) is among the
                            // dictionary's own keys or values
};
PlainObjectLook LookAtPlainObject(const PlainObjects& objects, QPDFObjGen id, const std::string& key = "");
