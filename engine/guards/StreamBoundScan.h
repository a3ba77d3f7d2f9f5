// A proof, read from a PDF's raw bytes in a few passes at memchr speed, that none of its page
// contents and none of its metadata streams can inflate beyond a limit, so that an ordinary file
// opens without the parse and page walk that look for such streams (FindOversizedStreams).
//
// Why it is sound, whatever the reader makes of the file:
// - Every object a reader can load starts with "N G obj", either where a cross-reference table
//   points (which may be inside another object's text, even in the middle of a longer number) or
//   where a repair finds one. The scan takes every "obj" keyword in the file as a possible object,
//   under its whole number and under each tail of that number that a table entry points at; where
//   a comment could sit inside such a header, nothing is proved.
// - A cross-reference stream may point anywhere too, and its offsets are not read: once the file
//   has one, every tail of every object number counts as pointed at.
// - Objects packed in object streams are read from every object stream of the file, as readers
//   read them (each stream inflated within a bound, each object from /First plus its offset), under
//   the numbers the stream gives them. An encrypted file's object streams are decrypted first with
//   the key the given password unlocks (StreamDecryption); without one they prove nothing. An object
//   stream with any other filter or with parameters proves nothing either.
// - Every /Contents and /Metadata entry of every dictionary anywhere (page dictionaries may be
//   written inline) names the streams that could be read as a page's content or as metadata.
//   Where a number names several objects, the largest counts.
// - A stream's data ends at the first "endstream" keyword after it, which its /Length must agree
//   with; it decodes to at most its length without a filter, or about 1032 times its length under
//   one FlateDecode (deflate's own ceiling). Where that does not bound it (other or chained
//   filters, or a long stream), decoding it counts what it gives, within a bound.
// - A page's content streams are added up; the sum, and each metadata stream, must be within the
//   limits; so must every other stream a reader may read whole, or a picture what its size holds.
// - Any stream but a picture may be read as content (a form, a pattern, an appearance, a glyph),
//   and a reader decodes content's inline pictures whole: each such stream is decoded, its inline
//   pictures with it (InlinePictures), unless it is too short to hold one past the content limit;
//   a page's content streams are also looked at together, as readers join them.
// - An encrypted file's streams are decrypted to be measured and looked at, with every key the
//   password may give, under every number they may be read under, and taken as stored too.
// - A JPEG 2000 picture, a mesh shading, and a picture that may be a mask larger than a mask may be
//   cost PDFium what they declare, not what their data holds: a file with one proves nothing.
// Anything the scan cannot read (a bad token, a dictionary of odd shape, nesting too deep) proves
// nothing either: the file is then looked at with qpdf as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What one scan of the bytes tells.
struct StreamScan {
  // Every page's content streams together decode to at most the content limit and every metadata
  // stream to at most the metadata limit.
  bool withinLimits = false;
  // The scan read every object a reader could load and no dictionary among them holds the key of
  // the program's stored marks (/TessaroData, however its name is spelled): then no page of the
  // file can hold one, whatever the streams' sizes.
  bool noStoredMarks = false;
  // An object stream or a cross-reference stream inflates past what any real one holds (128 MB),
  // or all of them together past 512 MB: readers inflate such a stream whole to read any object it
  // holds or names, so the file is a compressed bomb. Found whatever else the scan could not read,
  // except in an encrypted file's object streams when no password given unlocks them.
  bool packedBomb = false;
  // No dictionary among every object a reader could load says it is a form XObject, a Type 3 font
  // or a pattern, nor gives its /Subtype by reference: nothing a page draws can draw more
  // (DrawExpansion). Told only with withinLimits.
  bool noNestedDrawing = false;
  // The most that one page's content streams together may decode to, as far as the scan bounds it
  // (the largest number when it told nothing, or when some content, however short, may nest marked
  // content deep enough to weigh past the bound): content of more than kMaxPlainContentBytes may
  // build past the bound through its operators (DrawExpansion) and is read to be weighed.
  uint64_t largestContent = UINT64_MAX;
};

// With `password`, an encrypted file's object streams are decrypted with the key it unlocks.
// With `packedOnly`, the scan stops once the object streams and cross-reference streams are
// measured: it tells packedBomb alone (a few times faster on a file of many object streams). The
// other objects are then only skimmed for what decides it (whether they read, what they spend of
// the scan's budget and count, whether a dictionary names an encryption dictionary), without
// being kept; the answer is the one the whole scan gives.
StreamScan ScanStreams(const unsigned char* data, size_t size, uint64_t contentLimit, uint64_t metadataLimit,
                       const std::string* password = nullptr, bool packedOnly = false);

// True when the bytes prove that every page's content streams together decode to at most
// `contentLimit` bytes and every metadata stream to at most `metadataLimit` bytes.
bool StreamsProvablyWithinLimits(const unsigned char* data, size_t size, uint64_t contentLimit, uint64_t metadataLimit);

// Whether the file's cross-reference is tables only: the last "startxref" of its last 1054 bytes
// that an integer follows (the one readers take) leads to an "xref" table whose trailer, read without doubt, names no cross-reference stream
// (/XRefStm), and so on through every /Prev. A reader of such a file then finds its objects at
// offsets of the file, never inside an object stream, and decodes no stream while it reads the
// cross-reference (nor while it rebuilds one, when the tables prove wrong). False for anything
// else, and when the bytes leave any doubt.
bool CrossReferenceIsTablesOnly(const unsigned char* data, size_t size);

// The first kid of a page tree node written plainly where the cross-reference table points
// (`offset`): "number generation obj", a dictionary the scan reads without doubt, then "endobj";
// the dictionary holds /Type /Pages and /Kids, each once, the array's first item a reference.
// Lets the way down to the first page skip turning a node's whole /Kids (100,000 references in a
// flat tree) into objects. False for anything else, which is then read the usual way.
bool FirstKidOfPageTreeNode(const unsigned char* data, size_t size, size_t offset, int64_t number, int64_t generation,
                            int64_t& kidNumber, int64_t& kidGeneration);
