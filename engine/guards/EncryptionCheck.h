// Checking a PDF's encryption dictionary before PDFium sees a password: a dictionary whose parts
// disagree (an AES-256 handler with an older revision, key lengths, crypt filters or key strings
// that do not fit the revision) can take PDFium down once a password is tried, so such a file is
// refused instead. Plain computation with qpdf's object parser; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

// Whether a standard-handler encryption dictionary is one the standard allows: /V 1, 2, 4 or 5
// with a revision that fits it (/V 5 with /R 5 or 6 and no other; /R 5 or 6 only with /V 5;
// /V 4 with /R 4), a /Length in bits that fits /V, crypt filters named by /StmF and /StrF that
// exist, with a method (/CFM) and length that fit /V, and /O, /U (and for /R 5 and 6 /OE, /UE and
// /Perms) strings of the lengths the revision reads. Dictionaries of another security handler
// are left to the PDF engine (true).
bool EncryptionDictionaryAgrees(QPDFObjectHandle dict);

// Whether every encryption dictionary the file's trailers name (/Encrypt: a dictionary, or a
// reference to an object written in the file's plain text) agrees. False also when a trailer names
// one that cannot be found or read, or when the file names more than a few.
bool EncryptionDictionariesAgree(const unsigned char* data, size_t size);

// Calls `visit` with each encryption dictionary the file's trailers name (each object once, as
// read with qpdf's parser, which follows no reference) until it returns false. False when it does,
// or as EncryptionDictionariesAgree is false for a dictionary that cannot be found or read.
bool VisitEncryptionDictionaries(const unsigned char* data, size_t size,
                                 const std::function<bool(QPDFObjectHandle)>& visit);

// The first part of each distinct /ID array the file's trailers hold (a few at most), as an
// encryption key is made from it.
std::vector<std::string> FirstFileIdentifiers(const unsigned char* data, size_t size);
