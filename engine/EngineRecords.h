// The plain records that cross the boundary of the PDFium worker thread: what the rest of the
// program asks the worker for, and what the worker posts back to the main window.
//
// Every record here is plain data without locks. It is built by its producer, handed over through
// a worker queue (under gWorkerMutex) or a posted window message, and from then on touched only by
// its new owner. Copying, moving and destruction go field by field (the compiler's own members).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FloatRect.h"
#include "engine/StoredMarkup.h"

// A whole file as loaded, shared read-only between the view, jobs and the worker. Never written
// after it was filled.
using ByteVector = std::vector<unsigned char>;
using SharedBytes = std::shared_ptr<const ByteVector>;

// One opened input: a PDF or image file, in-memory PDF bytes, or a blank page made by the program.
struct Source {
  int32_t id = 0;             // from gNextSourceId; also the key of the worker's open document
  SharedBytes bytes;          // the whole file; null for a blank page source
  std::wstring path;          // the path the open request carried (may be empty for bytes)
  std::wstring displayName;   // file name without folder and extension, or the given name
  bool isImage = false;       // a single image shown as one page
  int32_t pageCount = 0;      // 1 for an image and for a blank page
  std::string password;       // UTF-8; the password the PDF was opened with, empty when none
  bool blank = false;         // a blank page made by the program
  float widthPt = 595;        // size of a blank source in points
  float heightPt = 842;
  bool outlineCut = false;    // the file's outline holds more bookmarks than were read
  int32_t parentId = 0;       // 0, or the source a derived source was made from
  std::vector<std::pair<int32_t, int32_t>> origins;  // derived source: (source id, page index) per page
  // A sheet of several files' pages: per page, the origins of the pages of further files on it
  // (the first page of each such file), after the one in `origins`.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> moreOrigins;
  // The bytes whose every object the open weighed (FindHeavyObjects), and whether one was too heavy
  // to read: a save of these same bytes takes that answer instead of weighing them again. Null when
  // nothing weighed them (a source made by the program, or one whose bytes were replaced since).
  SharedBytes weighedBytes;
  bool heavyObjects = false;
};

// The source with that id in a list of sources, or null. Ids are never reused, so a list holds at
// most one source with an id; should one ever hold more, the last of them counts (the one added
// latest), the same answer for every caller.
const Source* FindSourceIn(const std::vector<Source>& sources, int32_t id);

// The pages of the first files that page `pageIndex` of source `sourceId` shows, as (source id,
// page index): the page itself, or the origins its derived source recorded for it (one per file
// for a sheet that holds pages of several files).
std::vector<std::pair<int32_t, int32_t>> PageOrigins(const std::vector<Source>& sources, int32_t sourceId,
                                                     int32_t pageIndex);

// A request to open files, or in-memory PDF bytes, on the worker. Moved, never copied.
struct OpenRequest {
  std::vector<std::wstring> paths;               // inputs in order; may be empty
  std::map<std::wstring, std::string> passwords;  // path (exact) -> UTF-8 password
  int32_t insertAt = -1;                         // page list index for the new pages; -1 appends
  bool reloadAfterSave = false;                  // reopens a file just written by a save
  std::vector<std::wstring> messages;            // shown to the user with the result
  SharedBytes bytes;                             // when set, every path is opened from these bytes as a PDF
  std::wstring name;                             // display name of a source opened from bytes
  int32_t opId = 0;                              // 0, or the page operation whose output this is
  int32_t passwordSlot = 0;                      // 0, or the view's number for the place kept by a
                                                 // file opened once its password was given
  std::vector<std::wstring> tempFolders;         // the program's own temporary folders that hold
                                                 // paths of this request, deleted once they are read
  // The stored marks of the pages after the first may come after the result (LoadResult::marksFollow).
  bool marksMayFollow = false;

  OpenRequest() = default;
  OpenRequest(OpenRequest&&) = default;
  OpenRequest& operator=(OpenRequest&&) = default;
  OpenRequest(const OpenRequest&) = delete;
  OpenRequest& operator=(const OpenRequest&) = delete;
};

// One outline (bookmark) entry.
struct OutlineItem {
  std::wstring title;
  int32_t depth = 0;  // 0 = top level
  int32_t page = -1;  // page index in its source; -1 when the entry points nowhere
};

// The answer to one OpenRequest, or the result of a page operation. The lists sources, marks,
// aspects, sizes and outlines are parallel: entry i of each belongs to sources[i].
struct LoadResult {
  std::vector<Source> sources;                                 // opened sources, in request order
  std::vector<std::vector<StoredMarkup>> marks;                // the program's own markup per source
  std::vector<std::vector<float>> aspects;                     // per source, per page: width / height
  std::vector<std::vector<std::pair<float, float>>> sizes;     // per source, per page: points
  std::vector<std::wstring> messages;                          // request's messages, then one per failed path
  std::vector<std::wstring> notices;                           // about files that opened with less (a toast)
  std::vector<std::vector<OutlineItem>> outlines;              // per source; empty for images
  std::vector<std::wstring> needPassword;                      // paths that need a (correct) password
  std::vector<bool> wrongPassword;                             // parallel: a given password was rejected
  std::vector<int32_t> passwordAfter;                          // parallel: how many of the sources came
                                                               // before the path in the request
  int32_t insertAt = -1;
  bool reloadAfterSave = false;
  int32_t opId = 0;
  int32_t passwordSlot = 0;                                    // the request's
  std::vector<int32_t> pageIds;                                // only the blank-page scan fills it
  // Sources whose marks list holds only the first page's marks: the marks of their later pages
  // come as a LaterStoredMarks, before any render of those pages.
  std::vector<int32_t> marksFollow;
  // Sources whose pages after the first carry the first page's size, and whose outline is empty,
  // until a LaterNotices with `pages` brings them (before anything else of those pages).
  std::vector<int32_t> pagesFollow;
};

// The stored marks of a source's pages after the first, read once its LoadResult was posted.
struct LaterStoredMarks {
  int32_t sourceId = 0;
  std::vector<StoredMarkup> marks;  // pages in order, each page in annotation order
  // The marks of one page read ahead of the others, for it was shown first: the source's other
  // marks still follow.
  bool more = false;
};

// What the look at the rest of an opened file found after its first page was shown: the pages that
// draw blank or without a part, told as an open's notices are (a toast); and whether the worker
// reads the document anew, so that the pages drawn before are to be drawn again.
// With `pages`, it brings instead the measured sizes of all the source's pages (parallel lists, as
// in a LoadResult) and its outline, which the open left for after the first page.
struct LaterNotices {
  int32_t sourceId = 0;
  std::vector<std::wstring> notices;
  bool reread = false;
  bool pages = false;
  std::vector<float> aspects;
  std::vector<std::pair<float, float>> sizes;
  std::vector<OutlineItem> outline;
  bool outlineCut = false;
};

// A page queued to the worker for page information, search or a thumbnail.
struct PageRef {
  int32_t pageId = 0;
  int32_t sourceId = 0;
  int32_t pageIndex = 0;  // zero-based, in the source
};

// A page render queued to the worker.
struct RenderRequest {
  int32_t pageId = 0;
  int32_t sourceId = 0;
  int32_t pageIndex = 0;
  int32_t sizePx = 0;  // pixel length of the longer side; positive; compared as unsigned
};

// One character of a page in content order; box is all -1 when the page gives none.
struct TextChar {
  wchar_t ch = 0;
  FloatRect box{-1, -1, -1, -1};
};

enum class FormFieldKind : int32_t {
  Text = 0,
  CheckBox = 1,
  RadioButton = 2,
  ComboBox = 3,
  ListBox = 4,
};

// One widget of a fillable form field on one page.
struct FormField {
  FormFieldKind kind = FormFieldKind::Text;
  std::wstring name;                  // full name; never empty
  std::wstring value;                 // combo/list box: label of the last selected option
  std::wstring exportValue;           // check box / radio: on-state, or "#page:annot"
  std::vector<std::wstring> options;  // combo/list box labels, at most 500
  FloatRect rect;
  bool checked = false;
  bool readOnly = false;   // field flag bit 0
  bool multiline = false;  // field flag bit 12
  bool password = false;   // field flag bit 13
  float fontSize = 0;      // points; 0 when PDFium reports none
};

// One link of a page.
struct PageLink {
  std::vector<FloatRect> rects;
  int32_t destPage = -1;  // target page index in the same source; -1 when not internal
  std::wstring uri;       // external target; empty for an internal link
};

// The per-page answer to a page-information request.
struct PageInfo {
  int32_t pageId = 0;
  int32_t sourceId = 0;
  std::vector<TextChar> chars;    // the page's text, or its OCR text when it has no visible text
  std::vector<FormField> fields;  // at most 2000
  std::vector<PageLink> links;
  bool annotsLeftOut = false;  // the page is drawn without its annotations (too many of them)
};

// The search result of one page.
struct SearchHits {
  int32_t generation = 0;  // the search generation the page was searched under
  int32_t pageId = 0;
  int32_t sourceId = 0;
  std::vector<std::vector<FloatRect>> hits;  // one rectangle list per hit, at most 2000 hits
  bool last = false;  // finished under the same generation with nothing left in the search queue
};

// The search results of pages searched one after another and posted together, in the order
// they were searched.
struct SearchHitsBatch {
  std::vector<SearchHits> pages;
};

// The counter that names every source of the process, starting at 1 and never reusing an id.
// Take an id with TakeSourceId (one atomic fetch-and-add).
extern std::atomic<int32_t> gNextSourceId;

inline int32_t TakeSourceId() { return gNextSourceId.fetch_add(1); }
