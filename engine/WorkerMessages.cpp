/*
 * Hands the worker's results to the main window and takes them back out there. Records go through
 * PostOwned and TakePosted, while bitmaps, which are reference counted, are posted and claimed
 * step by step. A payload must be taken under the same message it was posted with.
 */
#include "engine/WorkerMessages.h"

bool PostLoadResult(std::unique_ptr<LoadResult> result) {
  return PostOwned(gMainWnd, WM_APP_LOAD_RESULT, 0, std::move(result));
}

bool PostPageBitmap(UINT msg, int32_t sourceId, int32_t pageId, IWICBitmap* bitmap) {
  if (!bitmap) return false;
  // Only these two messages carry bitmaps. The reference is released here too, so the caller gives
  // it up whatever the outcome.
  if (msg != WM_APP_THUMBNAIL && msg != WM_APP_PAGE_RENDER) {
    bitmap->Release();
    return false;
  }
  // Once posted, the reference is the receiver's. Source 2, page 5 travels as wParam 0x200000005.
  if (PostPayload(gMainWnd, msg, PackPageWParam(sourceId, pageId), bitmap)) return true;
  bitmap->Release();
  return false;
}

bool PostPageInfo(std::unique_ptr<PageInfo> info) {
  return PostOwned(gMainWnd, WM_APP_PAGE_INFO, 0, std::move(info));
}

bool PostSearchHits(std::unique_ptr<SearchHitsBatch> hits) {
  return PostOwned(gMainWnd, WM_APP_SEARCH_HITS, 0, std::move(hits));
}

bool PostLaterStoredMarks(std::unique_ptr<LaterStoredMarks> marks) {
  return PostOwned(gMainWnd, WM_APP_STORED_MARKS, 0, std::move(marks));
}

bool PostLaterNotices(std::unique_ptr<LaterNotices> notices) {
  return PostOwned(gMainWnd, WM_APP_LATER_NOTICES, 0, std::move(notices));
}

std::unique_ptr<LoadResult> TakeLoadResult(WPARAM wParam, LPARAM lParam) {
  return TakePosted<LoadResult>(WM_APP_LOAD_RESULT, wParam, lParam);
}

IWICBitmap* TakePageBitmap(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_APP_THUMBNAIL && msg != WM_APP_PAGE_RENDER) return nullptr;
  // The claim must come before the cast, for until then lParam is just a number.
  if (!ClaimPostedPayload(msg, wParam, lParam)) return nullptr;
  return reinterpret_cast<IWICBitmap*>(lParam);
}

std::unique_ptr<PageInfo> TakePageInfo(WPARAM wParam, LPARAM lParam) {
  return TakePosted<PageInfo>(WM_APP_PAGE_INFO, wParam, lParam);
}

std::unique_ptr<SearchHitsBatch> TakeSearchHits(WPARAM wParam, LPARAM lParam) {
  return TakePosted<SearchHitsBatch>(WM_APP_SEARCH_HITS, wParam, lParam);
}

std::unique_ptr<LaterStoredMarks> TakeLaterStoredMarks(WPARAM wParam, LPARAM lParam) {
  return TakePosted<LaterStoredMarks>(WM_APP_STORED_MARKS, wParam, lParam);
}

std::unique_ptr<LaterNotices> TakeLaterNotices(WPARAM wParam, LPARAM lParam) {
  return TakePosted<LaterNotices>(WM_APP_LATER_NOTICES, wParam, lParam);
}
