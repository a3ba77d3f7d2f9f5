// The window messages by which the engine's worker reports to the main window, and the helpers
// that post and receive their payloads.
//
// A payload belongs to the receiver from the moment it is posted: the receiver deletes the
// LoadResult, PageInfo or SearchHitsBatch, or releases the bitmap's one reference. Receivers take a
// payload only through the Take* functions below, which accept nothing this process did not post.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <memory>

#include "engine/EngineRecords.h"
#include "engine/PostedPayloads.h"
#include "shell/AppState.h"  // gMainWnd, the window they post to

constexpr UINT WM_APP_LOAD_RESULT = WM_APP + 1;  // lParam: LoadResult*
constexpr UINT WM_APP_THUMBNAIL = WM_APP + 2;    // wParam: PackPageWParam; lParam: IWICBitmap*
constexpr UINT WM_APP_JOB_DONE = WM_APP + 3;     // lParam: the finished Job (save pipeline)
constexpr UINT WM_APP_PAGE_RENDER = WM_APP + 4;  // wParam: PackPageWParam; lParam: IWICBitmap*
constexpr UINT WM_APP_PAGE_INFO = WM_APP + 5;    // lParam: PageInfo*
constexpr UINT WM_APP_SEARCH_HITS = WM_APP + 6;  // lParam: SearchHitsBatch*
constexpr UINT WM_APP_STORED_MARKS = WM_APP + 7; // lParam: LaterStoredMarks*
constexpr UINT WM_APP_LATER_NOTICES = WM_APP + 8; // lParam: LaterNotices*

// Page bitmaps carry the source id in the high 32 bits of wParam and the page id in the low 32.
inline WPARAM PackPageWParam(int32_t sourceId, int32_t pageId) {
  return (static_cast<WPARAM>(static_cast<uint32_t>(sourceId)) << 32) | static_cast<uint32_t>(pageId);
}
inline int32_t SourceIdOfWParam(WPARAM wParam) { return static_cast<int32_t>(static_cast<uint64_t>(wParam) >> 32); }
inline int32_t PageIdOfWParam(WPARAM wParam) { return static_cast<int32_t>(static_cast<uint64_t>(wParam) & 0xFFFFFFFFu); }

// Bitmaps rendered with night colours carry 97 dpi horizontally, others 96; receivers compare
// the horizontal resolution with this value.
constexpr double kNightDpiThreshold = 96.5;

// Posting to gMainWnd. Each returns false when the message could not be posted; the payload is
// then already freed (or its bitmap reference released).
bool PostLoadResult(std::unique_ptr<LoadResult> result);
bool PostPageBitmap(UINT msg, int32_t sourceId, int32_t pageId, IWICBitmap* bitmap);
bool PostPageInfo(std::unique_ptr<PageInfo> info);
bool PostSearchHits(std::unique_ptr<SearchHitsBatch> hits);
bool PostLaterStoredMarks(std::unique_ptr<LaterStoredMarks> marks);
bool PostLaterNotices(std::unique_ptr<LaterNotices> notices);

// Receiving, for the window procedure. Each returns null for a message this process did not post
// (or that was already taken); the caller owns what is returned.
std::unique_ptr<LoadResult> TakeLoadResult(WPARAM wParam, LPARAM lParam);
IWICBitmap* TakePageBitmap(UINT msg, WPARAM wParam, LPARAM lParam);  // one reference, or null
std::unique_ptr<PageInfo> TakePageInfo(WPARAM wParam, LPARAM lParam);
std::unique_ptr<SearchHitsBatch> TakeSearchHits(WPARAM wParam, LPARAM lParam);
std::unique_ptr<LaterStoredMarks> TakeLaterStoredMarks(WPARAM wParam, LPARAM lParam);
std::unique_ptr<LaterNotices> TakeLaterNotices(WPARAM wParam, LPARAM lParam);
