// The first file a start opens is read and looked at for streams past the limits from the start of
// the process, on a thread of its own, while the window is made and PDFium is loaded; the worker's
// open then takes what that found instead of doing the same work after them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/PdfiumApi.h"
#include "engine/OpenThreads.h"

// Closes a PDFium document it owns (worker thread).
struct CloseAheadDocument {
  void operator()(fpdf_document_t__* document) const;
};
using AheadDocument = std::unique_ptr<fpdf_document_t__, CloseAheadDocument>;

// What the early look found: the file's bytes (null when it could not be read) and what
// FindOversizedStreams, with no password, stored marks and the first page first, told of them.
struct EarlyLook {
  std::wstring path;
  SharedBytes bytes;
  OversizedStreams found;
  std::shared_ptr<LaterStreamCheck> later;
  // PDFium's opening of `bytes` as they are, made while the look went on (TakeEarlyLook); null when
  // none was made or it failed. Only for `found` without streams to blank.
  AheadDocument openedAhead;
};

// Starts the look at the first of `paths` when it is a PDF (UI thread, at the start). Nothing when
// no thread can be had (the worker then does it all), or when a look at that path has begun and
// was not taken yet.
void StartEarlyLook(const std::vector<std::wstring>& paths);

// The early look at `path`, waited for, when one was started for that path and not taken yet; null
// otherwise. Taken once (worker thread). Once the look has found that PDFium may open the file as
// it is (FindOversizedStreams' `openable`), `openAhead` is called on this thread with the file's
// bytes, while the look at its first page goes on; what it opens goes with the look.
std::unique_ptr<EarlyLook> TakeEarlyLook(const std::wstring& path,
                                         const std::function<AheadDocument(const ByteVector&)>& openAhead = {});
