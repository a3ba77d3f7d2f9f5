// The first file a start opens is read and looked at for streams past the limits from the start of
// the process, on a thread of its own, while the window is made and PDFium is loaded; the worker's
// open then takes what that found instead of doing the same work after them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/guards/StreamLimits.h"

// What the early look found: the file's bytes (null when it could not be read) and what
// FindOversizedStreams, with no password, stored marks and the first page first, told of them.
struct EarlyLook {
  std::wstring path;
  SharedBytes bytes;
  OversizedStreams found;
  std::shared_ptr<LaterStreamCheck> later;
};

// Starts the look at the first of `paths` when it is a PDF (UI thread, at the start). Nothing when
// no thread can be had: the worker then does it all.
void StartEarlyLook(const std::vector<std::wstring>& paths);

// The early look at `path`, waited for, when one was started for that path and not taken yet; null
// otherwise. Taken once (worker thread).
std::unique_ptr<EarlyLook> TakeEarlyLook(const std::wstring& path);
