// The decisions of the worker-result handlers, as pure functions over plain records: where an
// open result goes, which pages and marks it makes, how a saved file that was reopened is
// applied, and whether an arriving bitmap is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "view/Document.h"

enum class LoadRoute { PageOperation, Reload, Defer, Open };

// Operation id first, then the reload flag (whatever the busy flag says), then the busy flag.
LoadRoute RouteLoadResult(const LoadResult& result, bool busy);

// The pages and marks an open result makes. Ids are taken from the counters. Every index into
// the result's per-source lists is checked: a missing aspect falls back to the size (or A4), a
// missing size to 595 x 842 points, stored marks of a page index outside the source are dropped.
struct AdoptedPages {
  std::vector<PageItem> pages;
  std::vector<MarkupObject> marks;
};
AdoptedPages MakePagesFromResult(const LoadResult& result, int32_t& nextPageId, int32_t& nextMarkId);

// The measured sizes of a source's pages, which came after its open result (LaterNotices with
// `pages`), given to every page of that source in a page list: page i of the source takes entry i
// of the parallel lists; a page beyond them keeps what it has.
void SetLaterPageSizes(std::vector<PageItem>& pages, int32_t sourceId, const std::vector<float>& aspects,
                       const std::vector<std::pair<float, float>>& sizes);
// Its outline, given where the open left the source's entry empty: an entry that is missing (a
// state from before the open) or that holds bookmarks (made since) stays.
void SetLaterOutline(OutlineMap& outline, int32_t sourceId, const std::vector<OutlineItem>& items);

// Where the new pages go: the result's position clamped to 0 .. count, or the end when negative.
int ClampInsertPosition(int insertAt, int pageCount);

// The text of the added-pages toast.
std::wstring AddedPagesToast(int count);

// Title of the password dialog: the file name without folder and last extension in 「」.
std::wstring PasswordDialogTitle(const std::wstring& path);

// Whether a path lies inside the folder (the program's temporary folder): the folder, ignoring
// case and a trailing separator, is a whole leading part of the path followed by more of it.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// Whether the window goes away once the user has answered the message of an open that left it
// without a page: it was started for that open's files, none of them waits for its password, and
// no script drives it (a script ends its window itself). An empty window left behind would stand
// as a tab with nothing in it, or as a window the user never asked for.
bool ClosesAfterFailedOpen(bool startedForFiles, bool scripted, bool windowEmpty, bool passwordsAsked);

// How the reopened result of a save is applied.
enum class ReloadBranch {
  InPlace,         // re-point the pages to the new source; the saved file is the new baseline
  ClearAndReopen,  // a source was overwritten and the pages cannot be matched: open afresh
  KeepSources,     // keep the pages on their sources; what was saved becomes the baseline
};

// savedState: pages, marks, settings and outline that the save job wrote. In place needs one
// source with as many pages as the list, and pages, marks, settings and outline all unchanged
// since the save started (edits made while it ran would otherwise be replaced by the file's
// contents). When only marks, settings or outline changed, the document keeps its sources and
// the edits, also when the save overwrote a source (the sources' bytes are held in memory).
ReloadBranch ChooseReloadBranch(const LoadResult& result, const EditSnapshot& current, const EditSnapshot& savedState,
                                bool saveReplacedSource);

// Re-points the pages to the reopened source (index i of the list becomes page i of the source):
// pages with a cached thumbnail keep it turned by their old rotation (thumbTurns), others take
// the result's aspect and report in forgetAspect that their learned aspect and thumbnail must go.
// When the source's later pages follow the result (pagesFollow), the pages after the first keep
// their own size turned by their rotation, as the save wrote them, till the measured sizes come.
void RepointPages(std::vector<PageItem>& pages, const LoadResult& result, const std::vector<bool>& hasThumb,
                  std::vector<int32_t>& forgetAspect);

// Whether the page's thumbnail is to be made: none is cached, or the cached one was rendered from
// another source than the page's own. After a save reloaded in place the old thumbnail stands in
// until the saved file's own arrives, so no thumbnail keeps showing what the save changed
// (redacted text, a watermark, form values).
bool ThumbnailWanted(const PageItem& page, const std::map<int32_t, ThumbEntry>& thumbs);

// The stored marks of the reopened source with new ids and the page ids of their page indexes
// (indexes outside the page list are dropped).
std::vector<MarkupObject> MarksOfReopenedSource(const LoadResult& result, const std::vector<PageItem>& pages,
                                                int32_t& nextMarkId);

// The stored marks of source sourceId's later pages as markup: one mark per page item that shows
// the stored one's page, with new ids, in the order of `stored`.
std::vector<MarkupObject> MakeLaterMarks(const std::vector<StoredMarkup>& stored, int32_t sourceId,
                                         const std::vector<PageItem>& pages, int32_t& nextMarkId);

// Puts those of `marks` whose page is in `pages` into `list`, each after the last mark of `list` on
// a page no later in `pages` than its own, so that marks read in page order stay in page order.
void InsertMarksInPageOrder(std::vector<MarkupObject>& list, const std::vector<PageItem>& pages,
                            const std::vector<MarkupObject>& marks);

// An arriving page render: dropped for the wrong colour mode (render again), dropped for a page
// that left the list or changed its source (forget it), else kept.
enum class BitmapVerdict { WrongMode, Stale, Accept };
BitmapVerdict JudgeBitmap(bool nightBitmap, bool nightNow, int pageIndex, int32_t pageSourceId,
                          int32_t bitmapSourceId);

// A thumbnail of a page not in the list is still kept when an undo snapshot holds that page with
// that source (an undo then shows it at once).
bool UndoStackHoldsPage(const std::vector<EditSnapshot>& undo, int32_t pageId, int32_t sourceId);

// A new render replaces the cached one unless the cached one is larger.
bool ReplacesCachedRender(int32_t newSide, int32_t cachedSide);
