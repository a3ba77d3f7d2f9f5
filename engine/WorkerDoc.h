// Documents as the worker holds them, and loading a PDF from a file or from memory.
// Worker thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/PdfiumApi.h"

struct LaterStreamCheck;

struct WorkerDoc {
  bool isImage = false;
  std::wstring path;            // the path it was opened from (may be empty for bytes)
  SharedBytes bytes;            // the whole file, the same vector the Source shares
  FPDF_DOCUMENT document = nullptr;  // null for an image, or before loading
  FPDF_FORMHANDLE form = nullptr;    // made on first need (EnsureFormHandle)
  std::unique_ptr<FPDF_FORMFILLINFO> formInfo;  // the block the form handle was made with
  std::string password;         // UTF-8; the password the document was loaded with, empty when none
  // What PDFium reads when some streams of the file inflate beyond the limits: the file with their
  // data blanked (null: the file itself), the pages whose content that blanked, and the other
  // pages that draw without a part it blanked.
  std::shared_ptr<const ByteVector> readBytes;
  std::vector<int32_t> oversizedPages;
  std::vector<int32_t> partsLeftOutPages;
  // Objects of the file too heavy to read, made null in readBytes (ObjectWeights).
  size_t nulledObjects = 0;
  bool objectsWeighed = false;  // every object of `bytes` was weighed, which nulledObjects tells of
  // The look at the rest of the file for such streams while it runs: till it has answered, PDFium
  // draws the first page and the pages cleared alone (PageClearedAlone) only (SettleLaterCheck).
  // `name` is the document's name for its messages.
  std::shared_ptr<LaterStreamCheck> laterCheck;
  std::wstring name;
  bool firstPageMarksTaken = false;  // the first page's stored marks were taken out of the document
  std::vector<int32_t> laterMarkPages;  // and those of later pages shown before the look answered
  // The sizes of the pages after the first and the outline are still to be measured and posted
  // (MeasureLaterPages): the open gave the window the first page's size for every page.
  bool pagesLater = false;
  std::unique_ptr<LaterNotices> pagesMeasured;  // the sizes measured so far, posted once all are
  // What loading learned of the pages whose annotations hold stored marks, when it could tell for
  // sure: those pages of a document of `markPagesOf` pages (-1: of any count). See KnownMarkPages.
  std::optional<std::vector<int32_t>> markPages;
  int32_t markPagesOf = -1;
  bool formSized = false;       // the form's fields were counted (FormTooLarge)
  size_t formFields = 0;        // how many (counted up to kMaxShownFormFields + 1)
  bool formTooLarge = false;    // too many of them to fill in
  // The form is too large and PDFium reads a copy without the list of its fields, so that the form
  // layer files only the widgets of the pages it draws (ShowFormWithoutFieldList).
  bool formShownOnly = false;
  // The pages judged for their annotation layer (DrawsPageAnnots): drawn or not; and how many
  // annotations the drawn ones list in all.
  std::map<int32_t, bool> annotPages;
  uint64_t annotsDrawn = 0;
};

// The pages of the loaded document (`pageCount` pages, as PDFium counts them) whose annotations
// hold stored marks, when loading could tell; null when they must be looked for.
const std::vector<int32_t>* KnownMarkPages(const WorkerDoc& doc, int32_t pageCount);

// Closes the PDFium objects (form environment, form-fill block, document); path and bytes stay.
void CloseWorkerDoc(WorkerDoc& doc);
// Closes the PDFium objects and releases bytes and path.
void DestroyWorkerDoc(WorkerDoc& doc);

// Result codes of LoadDocument.
inline constexpr const char* kLoadRead = "read";          // the file could not be read
inline constexpr const char* kLoadBad = "bad";            // PDFium could not open it
inline constexpr const char* kLoadPassword = "password";  // a password is needed, none given
inline constexpr const char* kLoadWrong = "wrong";        // the given password was rejected

// Opens doc as a PDF: from doc.bytes when set, else from the file at path (read whole, at most
// 2 GiB). Returns "" when loaded, else one of the codes above.
// With `marks`, loading also tells which pages hold stored marks when it can (doc.markPages).
// With `firstPageFirst`, the look at the file's streams may go on after loading (doc.laterCheck):
// then nothing but the first page, and the pages cleared alone (PageClearedAlone), may be drawn or
// read until SettleLaterCheck.
// With `early` (the early look at the same file, for the same password, marks and first page
// first), what it found is taken instead of looking again.
struct EarlyLook;
std::string LoadDocument(WorkerDoc& doc, const std::wstring& path, const std::optional<std::string>& password,
                         bool marks = false, bool firstPageFirst = false, EarlyLook* early = nullptr);

// Waits for the look at the rest of the file when one runs, and takes in what it found: PDFium
// reads the document again, from a copy with those streams blanked, and a form too large to fill
// is shown from a copy without its field list (ShowFormWithoutFieldList). Tells the messages about
// the pages that then draw blank or without a part, and about the form (none when nothing was
// found), and whether PDFium reads the document anew, so that a page drawn before is drawn again.
struct LaterCheckTaken {
  std::vector<std::wstring> notices;
  bool reread = false;
};
LaterCheckTaken SettleLaterCheck(WorkerDoc& doc);
// Whether PDFium may draw or read the page now: no look at the rest of the file runs, the page is
// the first, or the page alone was checked as the first page is and fits (CheckPageAlone).
bool PageClearedAlone(WorkerDoc& doc, int32_t pageIndex);

// Documents open in the worker, by source id.
extern std::map<int32_t, WorkerDoc> gOpenDocs;

// The document of the file at path, opened without a password through a one-entry cache; null
// when it cannot be opened. ReleaseFileDocNow closes the cache (worker thread).
FPDF_DOCUMENT GetFileDoc(const std::wstring& path);
void ReleaseFileDocNow();

// Closes every open document and the file-document cache (worker shutdown).
void CloseAllWorkerDocs();
