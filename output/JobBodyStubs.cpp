// Least bodies of the outputs that are not built yet: each reports failure, never a result it
// did not produce. Each is replaced (and removed from here) when its output is built.
#include "output/JobBodies.h"

namespace {

void NotAvailable(Job& job) {
  job.ok = false;
  job.error = L"这项功能还不能用。";
}

}  // namespace

void RunOfficeExportJob(Job& job) { NotAvailable(job); }
