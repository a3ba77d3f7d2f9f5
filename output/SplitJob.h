// Split: every page of a job saved as a PDF of its own, through the full save pipeline, into a
// new folder beside the user's files.
#pragma once

#include <cstddef>

#include "output/Job.h"

// The save job of the page at 0-based `index` of a split job, writing into `folder`: the one
// page with the job's sources, markup and save settings, its page number in the open document,
// no outline and no compression.
Job MakeSplitPageJob(const Job& job, size_t index, const std::wstring& folder);

// The body of a split job (also of kinds the runner does not know): count = pages written,
// outputPath = the new folder. The first page that fails stops the split with its message;
// files written before it stay.
void SplitToFiles(Job& job);
