// Starting jobs, and the commands that save the document: save, save as, compress, save the
// selected pages as a new PDF, and split into one PDF per page. UI thread.
#pragma once

#include <string>
#include <vector>

#include "output/Job.h"

// Takes over the job, fills in the document's sources, outline, marks, settings and page
// numbers, sets gBusy, shows the busy toast and runs the job on a new detached thread. The
// callers refuse while gBusy is set. When no thread can be started, gBusy is cleared again and a
// message says so.
void StartJob(Job job, const std::wstring& toastText);

// How StartJob runs a heap request on a new detached thread that owns it; false when no thread
// could be started (the request is then still the caller's). Tests replace it.
extern bool (*gLaunchJobThread)(Job* request);

// The label of the pages by their positions in the document, for default file names.
std::wstring FormatPageRangeLabel(const std::vector<PageItem>& pages);

// Whether a source of the document has that path (ordinal, ignoring case).
bool IsOpenSourcePath(const std::wstring& path);

void SaveDocument();
void SaveDocumentAs();
void CompressDocumentAs();
void SaveSelectedPagesAs();
void SplitToFolder();
