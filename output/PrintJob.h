// The print job: the job's pages with every edit burnt in, printed on the printer device context
// that the print command obtained.
#pragma once

#include "output/Job.h"

// Prints through a temporary PDF; ok when the worker printed every page. The device context is
// deleted on every path and the temporary PDF removed; count = the number of pages of the job.
void PrintJob(Job& job);
