// Blocking calls on the PDFium worker.
//
// OnWorker hands a function to the worker thread and waits until it has run there, returning its
// result. While the worker stops (or after it stopped) it returns T{} at once without running the
// function; a job that is cancelled by the stop, or whose function throws, also yields T{}.
// Called on the worker itself (from inside another worker job), it runs the function at once:
// queuing it there would wait for itself forever.
#pragma once

#include <wincodec.h>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/Waits.h"
#include "engine/Worker.h"

template <typename T>
T OnWorker(std::function<T()> fn) {
  if (IsWorkerThread()) {
    if (!fn) return T{};
    try {
      return fn();
    } catch (...) {
      return T{};
    }
  }
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  {
    std::unique_lock<std::mutex> lock(gWorkerMutex);
    if (gWorkerQueues.stop) return T{};
    auto held = std::make_shared<std::function<T()>>(std::move(fn));
    gWorkerQueues.jobQueue.push_back([promise, held](bool run) {
      if (!run || !*held) {
        promise->set_value(T{});
        return;
      }
      T value{};
      try {
        value = (*held)();
      } catch (...) {
        value = T{};
      }
      promise->set_value(std::move(value));
    });
  }
  gWorkerCond.notify_all();
  try {
    while (future.wait_for(kWaitLookAgain) != std::future_status::ready) {
    }  // see WaitUntilDone
    return future.get();
  } catch (const std::future_error&) {  // the job was dropped without being called
    return T{};
  }
}

// The page of the file at path, flattened for print and rendered with no form layer: width pixels
// across when width is not 0, else maxSide pixels along the longer side. Null on any failure. The
// caller owns the one reference.
IWICBitmap* RenderFileSync(const std::wstring& path, int32_t pageIndex, uint32_t maxSide, uint32_t width);

// Pages drawn for an export straight from the open document of their source, without the
// flattened copy, where the copy would draw them no differently. The calls read a document of the
// export's own, loaded from what the open document reads; ReleaseStraightDoc closes it.
// Whether the source's pages may be drawn so at all: it is open in the worker as a PDF whose look
// at its file has answered, and it has no form.
bool SourceDrawsStraightSync(int32_t sourceId);
// The page size in points; true when both are greater than 0.
bool StraightPageSizeSync(int32_t sourceId, int32_t pageIndex, double& width, double& height);
// The page drawn as RenderFileSync draws its flattened copy (sized the same way), when it has
// nothing to flatten: no annotation but links without an appearance, none a stored mark, and no
// part of it left out when the file was opened. Null when it has, or on any failure: the page then
// comes from the flattened copy.
IWICBitmap* RenderStraightSync(int32_t sourceId, int32_t pageIndex, uint32_t maxSide, uint32_t width);
void ReleaseStraightDoc();

// The page of the source as the screen shows it (form fields drawn); images are scaled down to
// fit maxSide and never enlarged. Null on failure.
IWICBitmap* RenderSourceSync(const Source& source, int32_t pageIndex, uint32_t maxSide);

// As RenderSourceSync, but a document opened only for this render first gives up the program's
// own stored marks, as the open document of a source did when it was opened (they are live
// marks of the view, or were deleted there). Used for the picture of a redacted page.
IWICBitmap* RenderSourceUnmarkedSync(const Source& source, int32_t pageIndex, uint32_t maxSide);

// For each entry of the page's /Annots, whether PDFium reads it as an annotation, in a document
// loaded from the source for this question alone (the worker's open document of the source gave
// up the program's own marks). Nothing when the page cannot be read.
std::optional<std::vector<bool>> ShownAnnotationsSync(const Source& source, int32_t pageIndex);

// The page's characters of the file at path, joined without separators; empty on failure.
std::wstring PageTextSync(const std::wstring& path, int32_t pageIndex);

// The page's characters of the source; OCR characters when none is visible. Empty on failure.
std::vector<TextChar> PageCharsSync(const Source& source, int32_t pageIndex);

// The page size in points of the file at path; true when both are greater than 0.
bool PageSizeSync(const std::wstring& path, int32_t pageIndex, double& width, double& height);

// Closes the worker's document opened by path (the one used by the *FileSync calls).
void ReleaseFileDoc();

// The non-white box of a rendered page: 1 found, 0 the page is all white (box unchanged), -1 the
// page could not be rendered or read. count receives the number of content pixels when given.
int32_t DetectContentBox(const Source& source, int32_t pageIndex, FloatRect& box, int32_t* count = nullptr);

// Queues an in-memory PDF for opening; bytes are taken over (left empty). Does not block; the
// answer arrives as WM_APP_LOAD_RESULT.
void PostOpenBytes(SharedBytes& bytes, const std::wstring& path, const std::wstring& name, int32_t opId);
