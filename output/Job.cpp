/*
 * Resets, copies and moves job records while treating request and result separately. Where one
 * half must survive, the result fields are lifted into a ResultPart, the whole record is replaced
 * and they are put back. A result field added to Job therefore also belongs in ResultPart,
 * TakeResult and PutResult, or it is handled as part of the request.
 */
#include "output/Job.h"

namespace {

// The result fields, set aside while the request part of a record is replaced.
struct ResultPart {
  bool ok = false;
  std::wstring error;
  int64_t inputBytes = 0;
  int64_t outputBytes = 0;
  int32_t count = 0;
  std::wstring notice;
  std::wstring outputPath;
};

ResultPart TakeResult(Job& job) {
  // Filled by position, so the order must match the fields of ResultPart.
  ResultPart r{job.ok, std::move(job.error), job.inputBytes, job.outputBytes, job.count,
               std::move(job.notice), std::move(job.outputPath)};
  return r;
}

void PutResult(Job& job, ResultPart&& r) {
  job.ok = r.ok;
  job.error = std::move(r.error);
  job.inputBytes = r.inputBytes;
  job.outputBytes = r.outputBytes;
  job.count = r.count;
  job.notice = std::move(r.notice);
  job.outputPath = std::move(r.outputPath);
}

}  // namespace

void InitJob(Job& job) {
  ResultPart keep = TakeResult(job);
  job = Job{};
  PutResult(job, std::move(keep));
}

void InitJobWithResult(Job& job) { job = Job{}; }

Job CopyJob(const Job& source) {
  Job copy = source;
  TakeResult(copy);
  PutResult(copy, ResultPart{});
  return copy;
}

void MoveAssignJob(Job& target, Job& source) {
  // Without this, a self-move would end with the request reset to defaults below.
  if (&target == &source) return;
  ResultPart targetResult = TakeResult(target);
  ResultPart sourceResult = TakeResult(source);
  target = std::move(source);
  PutResult(target, std::move(targetResult));
  source = Job{};
  PutResult(source, std::move(sourceResult));
}

void DestroyJob(Job& job) { InitJob(job); }

void DestroyJobWithResult(Job& job) { job = Job{}; }

std::wstring JobFailureTitle(JobKind kind) {
  switch (kind) {
    case JobKind::Print: return L"没能打印";
    case JobKind::ExportImages:
    case JobKind::LongImage:
    case JobKind::Word:
    case JobKind::Excel:
    case JobKind::ExtractImages: return L"没能导出";
    default: return L"没能存储";
  }
}
