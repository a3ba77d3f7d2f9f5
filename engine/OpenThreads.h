// The open's look at a file for streams past the limits (engine/guards), run on the threads it
// needs: qpdf's reading of the file beside the measuring of its object streams, the look at the
// rest of the file after the first page, and the parse let go of aside. The same reading of the
// file tells which pages hold the program's stored marks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <qpdf/QPDF.hh>

#include "engine/EngineRecords.h"
#include "engine/guards/StreamLimits.h"

// Looks at the catalog's metadata and every page's content streams (each object once); a stream
// that may inflate far (filters chained, or a large compressed length) is decoded with a bound.
// Nothing is found when qpdf cannot read the file, nor when a scan of the bytes alone shows that
// no such stream can be there (StreamsProvablyWithinLimits): then qpdf is not asked at all.
// With `marks`, the stored-mark answer above is worked out too.
//
// With `later`, opening need not wait for the whole file: when the first page (and the metadata)
// can be drawn as they are, nothing is returned to blank and *later is set to the look at the rest
// of the file, running on a thread of its own. PDFium may then open the file as it is and draw its
// first page, and no other page that CheckPageAlone has not cleared, until AwaitLaterStreamCheck
// has given that look's answer. *later stays null when the whole file was looked at already.
//
// With `later`, `openable` is called (on the calling thread, before the first page is looked at)
// once PDFium may open the file as it is: its object streams and its metadata are within the
// limits and qpdf read it without repair. PDFium may then open the file while the look goes on,
// but loads none of its pages before FindOversizedStreams has returned; when that answer has
// streams to blank, the file is opened again from the copy without them.
struct LaterStreamCheck;
OversizedStreams FindOversizedStreams(const SharedBytes& bytes, const std::string& password, bool marks = false,
                                      std::shared_ptr<LaterStreamCheck>* later = nullptr,
                                      const std::function<void()>& openable = {});
// Waits for the look at the rest of the file and gives what it found, as FindOversizedStreams
// would have at once (any thread, as often as asked).
OversizedStreams AwaitLaterStreamCheck(LaterStreamCheck& later);
// While that look runs, whether PDFium may draw the page at `pageIndex` of the `pageCount` it
// counts as it is: the page alone is checked as the first page was (FirstPageFits), with the same
// reading of the file, in turns with the look. False when it may not, and when that cannot be told
// for sure (the page tree is not plain, the look has let go of its reading): the page then waits
// for the look's answer. Each page is checked once (any thread).
bool CheckPageAlone(LaterStreamCheck& later, int32_t pageIndex, int32_t pageCount);

// qpdf's reading of a whole file may hold hundreds of MB: the look at the rest of a file, running
// beside the worker, and the count of a form's fields (CountFormFields) take turns, so that the
// two are never held at once.
std::unique_lock<std::mutex> TakeWholeFileTurn();

// qpdf lets go of a long document slowly (its every object, one by one), and the caller's answer
// waits for that: the parse is dropped on a thread of its own, with the bytes it reads from.
void ReleaseParseAside(std::shared_ptr<QPDF> pdf, SharedBytes bytes);
