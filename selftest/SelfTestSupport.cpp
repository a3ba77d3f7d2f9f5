/*
 * Builds the fixtures, page lists and save jobs of the test cases and reads results back from
 * files. Calls into the PDF code run on a thread of their own through RunWithTimeLimit or Limited,
 * so one that hangs costs its step and not the run. The first step left running sets gAbandoned
 * for good; from then on EffectiveStepLimit shortens the waits, and RunSelfTest ends the process
 * instead of returning.
 */
#include "selftest/SelfTestSupport.h"

#include <atomic>

#include "output/DocumentProbes.h"
#include "selftest/SelfTestReport.h"

namespace {

// Atomic because the thread that gave up waiting sets it and RunSelfTest reads it on another. It
// goes from false to true and is never reset.
std::atomic<bool> gAbandoned{false};

}  // namespace

void NoteAbandonedStep() { gAbandoned = true; }
bool SelfTestStepAbandoned() { return gAbandoned; }

std::wstring TimeLimitMessage(DWORD limitMs) {
  // Whole seconds: the division drops the rest, so 20000 gives 20 and 1500 would give 1.
  return L"没有在 " + std::to_wstring(limitMs / 1000) + L" 秒内做完";
}

bool IsTestImagePath(const std::wstring& path) {
  size_t dot = path.rfind(L'.');
  // The comparison is exact: "a.pdf" is a document, while "a.PDF" or a path without a dot counts
  // as an image.
  return dot == std::wstring::npos || path.substr(dot + 1) != L"pdf";
}

std::wstring TestDisplayName(const std::wstring& path) {
  size_t slash = path.rfind(L'\\');
  // Only the last extension goes: "C:\t\a.b.pdf" gives "a.b".
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

Source OpenTestSource(int32_t id, const std::wstring& path) {
  Source s;
  s.id = id;
  s.path = path;
  s.displayName = TestDisplayName(path);
  s.isImage = IsTestImagePath(path);
  // An image is not opened here. A PDF whose reading runs out of time gets 0 pages, so its page
  // list is empty.
  s.pageCount = s.isImage ? 1 : PagesOfFile(path);
  s.widthPt = 595;
  s.heightPt = 842;
  return s;
}

std::vector<PageItem> ListSourcePages(const Source& source) {
  std::vector<PageItem> pages;
  for (int32_t i = 0; i < source.pageCount; ++i) {
    PageItem p;
    p.id = 0;
    p.sourceId = source.id;
    p.pageIndex = i;
    p.aspect = 0.7f;
    p.widthPt = 595;
    p.heightPt = 842;
    pages.push_back(p);
  }
  return pages;
}

PageItem FixturePage(const Source& source, int32_t pageIndex, int32_t pageId, int32_t rotation) {
  PageItem p;
  p.id = pageId;
  p.sourceId = source.id;
  p.pageIndex = pageIndex;
  p.rotation = rotation;
  p.aspect = 0.7071f;
  p.widthPt = 595;
  p.heightPt = 842;
  return p;
}

int CountMatchingFiles(const std::wstring& folder, const std::wstring& pattern) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    // Counting comes before the next search because FindFirstFileW has already delivered the first
    // match.
    ++count;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return count;
}

Job MakeSaveJob(std::vector<Source> sources, std::vector<PageItem> pages, const std::wstring& output) {
  Job job;
  InitJob(job);
  job.kind = JobKind::SavePdf;
  job.sources = std::move(sources);
  job.pages = std::move(pages);
  job.output = output;
  return job;
}

DWORD EffectiveStepLimit(DWORD limitMs) {
  // Only ever shortens: after a hang 180000 becomes 20000, while 5000 stays 5000. Applying it
  // twice therefore changes nothing.
  return SelfTestStepAbandoned() && limitMs > kSelfTestLimitAfterHangMs ? kSelfTestLimitAfterHangMs : limitMs;
}

Job RunTestJob(Job request, DWORD limitMs, bool* timedOut) {
  if (timedOut) *timedOut = false;
  // Settled here, although RunWithTimeLimit does it again, so that the error text names the limit
  // really used.
  limitMs = EffectiveStepLimit(limitMs == 0 ? kSelfTestStepLimitMs : limitMs);
  // Kept aside because the request is moved away and a timed-out result still has to name its
  // output.
  std::wstring output = request.output;
  // std::function needs a callable that can be copied; the shared pointer allows that without
  // copying the job, and keeps the job alive for a thread left running. The job is moved out of
  // it, so the function can run only once.
  auto held = std::make_shared<Job>(std::move(request));
  Job result;
  if (RunWithTimeLimit<Job>([held] { return RunJobSync(std::move(*held)); }, limitMs, result)) return result;
  InitJobWithResult(result);
  result.output = output;
  result.ok = false;
  result.error = TimeLimitMessage(limitMs);
  if (timedOut) *timedOut = true;
  return result;
}

Job RunTestSaveJob(const SelfTestContext& context, std::vector<PageItem> pages, const std::wstring& name,
                   bool compress) {
  Job job = MakeSaveJob(context.fixtures, std::move(pages), context.outFolder + L"\\" + name);
  job.compress = compress;
  return RunTestJob(std::move(job));
}

int PagesOfFile(const std::wstring& path) {
  return Limited<int>([path] {
    std::wstring error;
    return static_cast<int>(ReadPageRotations(path, error).size());
  });
}

int RotationOfPage(const std::wstring& path, int k) {
  return Limited<int>([path, k] {
    std::wstring error;
    std::vector<int> rotations = ReadPageRotations(path, error);
    // k counts from zero. A time-out also gives 0, which a caller can't tell from an unrotated
    // page.
    return k >= 0 && k < static_cast<int>(rotations.size()) ? rotations[static_cast<size_t>(k)] : 0;
  });
}

std::vector<std::wstring> OutlineOf(const std::wstring& path) {
  return Limited<std::vector<std::wstring>>([path] { return InspectOutline(path); });
}

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"；";
  return text;
}

MarkupObject Mark(MarkupKind kind, int32_t id, int32_t pageId, FloatRect rect) {
  MarkupObject m;
  m.kind = kind;
  m.id = id;
  m.pageId = pageId;
  m.rects = {rect};
  return m;
}

bool ColumnsReadInOrder(const std::wstring& text) {
  size_t one = text.find(L"Left one"), two = text.find(L"Left two");
  size_t lastLeft = text.rfind(L"Left "), firstRight = text.find(L"Right ");
  // rfind from position 0 tests the start only. lastLeft needs no npos check, since finding "Left
  // one" proves there is a "Left ". In "Title Across Left one Right one Left two" the first "Right
  // " is at 22 and the last "Left " at 32, so it fails.
  return text.rfind(L"Title Across", 0) == 0 && one != std::wstring::npos && two != std::wstring::npos && one < two &&
         firstRight != std::wstring::npos && lastLeft < firstRight;
}
