// Small read-only probes of a PDF file with qpdf: outline, page rotations, form values, the
// program's own images and annotations, encryption and page count, crop boxes and fonts, and the
// document information shown by the document-information dialog. None of them changes anything
// or shows a message: a failure gives an empty or partial result, -1 or false. Each call opens
// its own QPDF, so they may run on any thread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

struct Source;

// One line per outline entry, depth-first: depth "|" title "|" 1-based page (0 when the entry
// has no explicit destination on a page of this document). At most 501 lines.
std::vector<std::wstring> InspectOutline(const std::wstring& path);

// The /Rotate of every page in order (inherited, as stored, 0 when absent or not an integer).
// On a failure `error` holds the library's message and the values read so far are returned.
std::vector<int> ReadPageRotations(const std::wstring& path, std::wstring& error);

// Full field name -> value of every terminal form field; check boxes and radio buttons give
// their /V name with its slash ("/Yes"), or "/Off".
std::map<std::wstring, std::wstring> ReadFormFieldValues(const std::wstring& path);

// On the first page: the number of XObject names beginning with "/TsIm"; -1 without pages or
// on failure.
int CountOwnImages(const std::wstring& path);

// On the first page: the number of annotations carrying /TessaroData; -1 without pages or on
// failure.
int CountOwnAnnotations(const std::wstring& path);

// The page count when the file opens with the password (UTF-8; empty = none), else -1.
// `encrypted` tells whether the document is encrypted.
int CountPagesWithPassword(const std::wstring& path, const std::string& password, bool& encrypted);

// Whether page `pageIndex` has fonts in its (inherited) resources; `hasCropBox` tells whether
// the page itself carries a /CropBox array.
bool HasCropBoxAndFonts(const std::wstring& path, int pageIndex, bool& hasCropBox);

using DocInfoRows = std::vector<std::pair<std::wstring, std::wstring>>;

// The ten rows of the document-information dialog (title, author, subject, keywords, creator,
// producer, created, modified, PDF version, password), labelled in the program's own words.
// Empty for an image or blank source; partial when reading fails part way.
DocInfoRows ReadDocInfo(const Source& source);

// The same for a PDF in memory (`bytes` not null) or else at `path`, opened with `password`
// (UTF-8; a non-empty password means the user had to give one to open it).
DocInfoRows ReadDocInfoOfPdf(const std::vector<unsigned char>* bytes, const std::wstring& path,
                             const std::string& password);

// A string entry of the /Info dictionary as text; empty when absent or not a string.
std::wstring ReadInfoString(QPDFObjectHandle info, const std::string& key);

// A date entry of the /Info dictionary as "YYYY-MM-DD" or "YYYY-MM-DD hh:mm".
std::wstring ReadInfoDate(QPDFObjectHandle info, const std::string& key);

// The date text rule of ReadInfoDate: "D:" dropped; under 8 characters unchanged; else
// year-month-day, and hours:minutes when at least 12 characters.
std::wstring FormatInfoDate(std::wstring text);
