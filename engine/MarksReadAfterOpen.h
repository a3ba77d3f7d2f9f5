// The stored marks of an opened document's later pages, read after its result went to the window,
// so that its first page is never held back by them. qpdf finds the pages that hold marks on a
// thread of its own while the worker measures the pages; the worker reads the first page's marks
// at once and the others once the look has answered, before it serves anything that could show
// those pages: any request but a render of a page whose marks were read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/EngineRecords.h"

struct StoredMarkLook;  // a look under way
struct LaterStreamCheck;

// Worker thread. Starts looking for the pages with stored marks in `bytes` (opened with
// `password`, `pageCount` pages). Null when no thread can be had: the caller then reads every
// page's marks itself.
// A `known` answer (KnownMarkPages) is the look's answer at once, without a thread. With the
// opening's look at the rest of the file still running (`later`), its answer is taken when it
// tells, rather than reading the file again beside it.
std::shared_ptr<StoredMarkLook> StartStoredMarkLook(const SharedBytes& bytes, const std::string& password,
                                                    int32_t pageCount, const std::vector<int32_t>* known = nullptr,
                                                    std::shared_ptr<LaterStreamCheck> later = nullptr);

// Worker thread. The look now belongs to source `sourceId`, whose first page's marks were read;
// the marks of its other pages are posted as WM_APP_STORED_MARKS once the look is finished.
void AwaitStoredMarks(int32_t sourceId, std::shared_ptr<StoredMarkLook> look);

// Worker thread. True when the render of that page may go ahead of the unfinished looks: no look
// is waiting, or the page's marks were read already.
bool StoredMarksReadFor(int32_t sourceId, int32_t pageIndex);

// Worker thread. Reads the stored marks of one later page of source `sourceId` ahead of its look
// (a page cleared to be shown before the look has answered), takes them out of the document and
// posts them as LaterStoredMarks with `more`; the look's own answer then leaves that page out.
// False when the source is not open.
bool TakeStoredMarksOfPage(int32_t sourceId, int32_t pageIndex);

// Worker thread. Finishes every look waiting (blocking until qpdf has answered): reads the marks
// of the pages it found from the open documents, removes their annotations and posts them. A look
// whose document is gone posts an empty list, so the window does not wait for it. Once the worker
// is told to stop, it waits no more and posts nothing.
void FinishStoredMarkLooks();

// Worker thread, when it stops: waits for the look threads still running.
void EndStoredMarkLooks();
