#include "view/WorkerResults.h"

#include <d2d1_1.h>
#include <wincodec.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "commands/PageOperations.h"
#include "engine/OpenFiles.h"
#include "engine/PageBitmapPool.h"
#include "engine/PageServices.h"
#include "engine/WorkerMessages.h"
#include "engine/Worker.h"
#include "output/OutputFiles.h"
#include "output/TextUtf8.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Graphics.h"
#include "shell/Overlay.h"
#include "shell/Settings.h"
#include "shell/Toast.h"
#include "shell/TabGroups.h"
#include "shell/UiClock.h"
#include "view/JobCompletion.h"
#include "view/OpenOrder.h"
#include "view/PageCaches.h"
#include "view/RenderRequests.h"
#include "view/ResultRules.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

EditSnapshot gStateAtSave;
std::wstring gSavedOutputPath;
bool gSaveReplacedSource = false;
bool gCloseAfterSave = false;
std::vector<std::unique_ptr<LoadResult>> gDeferredResults;

namespace {

std::set<int32_t> gReloadedSources;  // sources opened from the file a save wrote

// What an open tells of files that opened with less, in one toast.
void ShowNotices(const std::vector<std::wstring>& notices) {
  if (notices.empty()) return;
  std::wstring text;
  for (const std::wstring& notice : notices) text += (text.empty() ? L"" : L"\n") + notice;
  ShowBusyToast(text, false);
}

void ClientSize(double& w, double& h) {
  RECT rc{0, 0, 0, 0};
  if (gMainWnd) GetClientRect(gMainWnd, &rc);
  w = rc.right - rc.left;
  h = rc.bottom - rc.top;
}

void ClearPageInfoCaches() {
  gPageChars.clear();
  gPageFields.clear();
  gPageLinks.clear();
}

void ResetScrollsForFirstOpen() {
  gThumbStrip.shownScroll = gThumbStrip.targetScroll = 0;
  gSheetArea.shownScroll = gSheetArea.targetScroll = 0;
  gScrollYShown = gScrollTarget = 0;
  gScrollX = gScrollXTarget = 0;
  gCurrentPage = 0;
  gPendingPage = -1;
  gReportedPage = 0;
  gSnapScroll = true;
}

// Files of an open that wait for their passwords, by the number their answer's open request
// carries: the order of their open and their entry in it.
struct PasswordWait {
  std::shared_ptr<OpenOrder> order;
  size_t entry = 0;
};
std::map<int32_t, PasswordWait> gPasswordWaits;
int32_t gNextPasswordSlot = 1;

void AskForPassword(const std::wstring& path, bool wrong, int insertAt, int32_t slot) {
  DialogSpec spec;
  spec.title = PasswordDialogTitle(path);
  spec.message = wrong ? L"密码不对，再输一次。" : L"输入打开这份 PDF 的密码。";
  spec.buttons = {L"取消", L"打开"};
  spec.cancelIndex = 0;
  spec.hasEdit = true;
  spec.password = true;
  spec.placeholder = L"密码";
  spec.onClose = [path, insertAt, slot](int32_t button) {
    if (button != 1) {
      gPasswordWaits.erase(slot);
      return;
    }
    OpenRequest request;
    request.paths.push_back(path);
    request.passwords[path] = ToUtf8(gDialogs.input);
    request.insertAt = insertAt;
    request.passwordSlot = slot;
    request.marksMayFollow = true;
    PostOpenRequest(std::move(request));
  };
  ShowDialog(std::move(spec));
}

void OpenNormally(const LoadResult& result) {
  const bool startedForThese = gStartedForFiles;
  gStartedForFiles = false;
  gToast.visible = false;
  gNeedsRepaint = true;
  const bool wasEmpty = gDoc.pages.empty();
  if (wasEmpty && !result.sources.empty()) {
    gDoc.sources.clear();
    gDoc.outline.clear();
    gDoc.marks.clear();
    gDoc.settings = DefaultSaveSettings();
    gUndo.clear();
    gRedo.clear();
    ClearPageInfoCaches();
  }
  // A file opened once its password was given takes its place among the files it was opened with.
  auto wait = gPasswordWaits.find(result.passwordSlot);
  const PasswordWait* waited = result.passwordSlot != 0 && wait != gPasswordWaits.end() ? &wait->second : nullptr;
  // The window shows one file only when one file was opened: not when others of the same open
  // still wait for their passwords or were opened before it.
  const bool oneFile = result.sources.size() == 1 && result.needPassword.empty() &&
                       (!waited || waited->order->entries.size() == 1);
  AdoptedPages adopted = MakePagesFromResult(result, gNextPageId, gNextMarkId);
  // Adding to a document is one undo step, taken before anything of the new files joins it: its
  // outline too, so that undoing the step gives the outline back as it was.
  if (!adopted.pages.empty() && !wasEmpty) PushUndo();
  for (size_t s = 0; s < result.sources.size(); ++s) {
    gDoc.sources.push_back(result.sources[s]);
    if (s < result.outlines.size()) gDoc.outline[result.sources[s].id] = result.outlines[s];
  }
  if (!adopted.pages.empty()) {
    int at = waited ? OrderedInsertPosition(*waited->order, waited->entry, gDoc.pages)
                    : ClampInsertPosition(result.insertAt, static_cast<int>(gDoc.pages.size()));
    gDoc.pages.insert(gDoc.pages.begin() + at, adopted.pages.begin(), adopted.pages.end());
    for (MarkupObject& m : adopted.marks) gDoc.marks.push_back(std::move(m));
    if (wasEmpty) {
      SelectOnlyPage(0);
      ResetScrollsForFirstOpen();
      gSavedState = CaptureEditSnapshot();
      bool temporary = oneFile && IsInsideFolder(result.sources[0].path, GetTempFolder());
      if (oneFile && !temporary && !result.sources[0].isImage) {
        gDoc.path = result.sources[0].path;
        AddRecentFile(gDoc.path);
        int p = ReadLastPage(gDoc.path);
        if (p > 0 && p < static_cast<int>(gDoc.pages.size())) {
          double w, h;
          ClientSize(w, h);
          LayoutViewAreas(w, h);
          SelectOnlyPage(p);
          ScrollToPage(p, true);
          // The page list shows the remembered page too, at once.
          ScrollThumbsToPage(p);
          gThumbArea->shownScroll = gThumbArea->targetScroll;
        }
      } else {
        gDoc.path.clear();
      }
    } else {
      gSelection.clear();
      for (const PageItem& p : adopted.pages) gSelection.insert(p.id);
      gAnchorPageId = adopted.pages.front().id;
      ShowBusyToast(AddedPagesToast(static_cast<int>(adopted.pages.size())), false);
      ScrollThumbsToPage(at);
      ScrollToPage(at, false);
    }
    gLastThumbWish.clear();
    AdoptEarlyStoredMarks(result);
    AdoptEarlyPages(result);
    UpdateEditedFlag();
  }
  ShowNotices(result.notices);
  if (!result.messages.empty()) {
    std::wstring text;
    for (size_t i = 0; i < result.messages.size(); ++i) {
      if (i) text += L"\n";
      text += result.messages[i];
    }
    bool alone = result.messages.size() == 1 && adopted.pages.empty();
    DialogSpec spec;
    spec.title = alone ? L"没能打开" : L"有些文件没能打开";
    spec.message = text;
    spec.buttons = {L"好"};
    if (ClosesAfterFailedOpen(startedForThese, gScriptMode, gDoc.pages.empty(), !result.needPassword.empty())) {
      // Closed as the user closes it, so a tab hands its place back to its neighbour.
      spec.onClose = [](int32_t) {
        if (gMainWnd && gDoc.pages.empty()) PostMessageW(gMainWnd, WM_CLOSE, 0, 0);
      };
    }
    ShowDialog(std::move(spec));
  }
  std::vector<int32_t> slots(result.needPassword.size(), 0);
  if (waited) {
    // The file of this answer: placed now, or asked for again (a wrong password) under its number.
    if (!adopted.pages.empty()) {
      for (const PageItem& p : adopted.pages) waited->order->entries[waited->entry].pageIds.push_back(p.id);
    }
    if (result.needPassword.size() == 1)
      slots[0] = result.passwordSlot;
    else
      gPasswordWaits.erase(wait);
  } else if (!result.needPassword.empty()) {
    std::vector<size_t> entries;
    auto order = std::make_shared<OpenOrder>(MakeOpenOrder(result, adopted.pages, entries));
    for (size_t i = 0; i < slots.size(); ++i) {
      slots[i] = gNextPasswordSlot++;
      gPasswordWaits[slots[i]] = PasswordWait{order, entries[i]};
    }
  }
  for (size_t i = 0; i < result.needPassword.size(); ++i) {
    bool wrong = i < result.wrongPassword.size() && result.wrongPassword[i];
    AskForPassword(result.needPassword[i], wrong, result.insertAt, slots[i]);
  }
  if (gMainWnd) SetForegroundWindow(gMainWnd);
  gNeedsRepaint = true;
}

void ReloadInPlace(const LoadResult& result) {
  const Source& src = result.sources[0];
  std::vector<bool> hasThumb;
  hasThumb.reserve(gDoc.pages.size());
  for (const PageItem& p : gDoc.pages) hasThumb.push_back(gDoc.thumbs.count(p.id) != 0);
  std::vector<int32_t> forget;
  RepointPages(gDoc.pages, result, hasThumb, forget);
  for (int32_t id : forget) {
    gPageAspects.erase(id);
    ++gPageAspectsRevision;
  }
  // Every page's thumbnail is made again from the saved file; a cached one stands in meanwhile.
  std::vector<int32_t> ids;
  ids.reserve(gDoc.pages.size());
  for (const PageItem& p : gDoc.pages) ids.push_back(p.id);
  ForgetThumbnails(ids);
  gDoc.sources.clear();
  gDoc.sources.push_back(src);
  gDoc.outline.clear();
  if (!result.outlines.empty()) gDoc.outline[src.id] = result.outlines[0];
  gDoc.path = src.path;
  AddRecentFile(gDoc.path);
  gDoc.marks = MarksOfReopenedSource(result, gDoc.pages, gNextMarkId);
  gDoc.settings = DefaultSaveSettings();
  gSavedState = CaptureEditSnapshot();
  gUndo.clear();
  gRedo.clear();
  gLastThumbWish.clear();
  ClearPageRenders();
  ClearPageInfoCaches();
  gInfoRequested.clear();
  if (!gSearchText.empty()) StartSearch(gSearchText);
  gLastRenderWish.clear();
  ClearRenderRequests();
  SetLiveDocs({src.id});
}

void ClearAndReopen() {
  // The file is saved; a close that waited for this save goes ahead rather than staying pending
  // until some later job ends.
  if (CarryOutPendingClose()) {
    gBusy = false;
    return;
  }
  gDoc.pages.clear();
  gDoc.sources.clear();
  ClearThumbnails();
  gUndo.clear();
  gRedo.clear();
  gSelection.clear();
  gAnchorPageId = -1;
  gSavedState = EditSnapshot{};
  gDoc.marks.clear();
  gDoc.settings = DefaultSaveSettings();
  gDoc.outline.clear();
  gDoc.path.clear();
  ClearPageRenders();
  gLastRenderWish.clear();
  ClearRenderRequests();
  gBusy = false;
  OpenFiles({gSavedOutputPath}, -1);
  ShowMessage(L"已存储，但没能重新载入", L"文件已经存好了。为了不出错，已经重新打开它。");
  UpdateEditedFlag();
  DrainDeferredResults();
}

// True when the document now shows the saved file's pages.
bool ApplyReload(const LoadResult& result) {
  for (const Source& src : result.sources) gReloadedSources.insert(src.id);
  ReloadBranch branch = ChooseReloadBranch(result, CaptureEditSnapshot(), gStateAtSave, gSaveReplacedSource);
  if (branch == ReloadBranch::ClearAndReopen) {
    ClearAndReopen();
    return false;
  }
  if (branch == ReloadBranch::InPlace) {
    ReloadInPlace(result);
    // What of the saved file came before its result joins now; the rest follows as after an open.
    AdoptEarlyStoredMarks(result);
    AdoptEarlyPages(result);
  } else {
    // The pages stay on their sources (whose bytes are in memory); the file on disk holds what
    // the save wrote, so that is the baseline, and edits made while it ran stay unsaved.
    gDoc.path = gSavedOutputPath;
    gSavedState = gStateAtSave;
  }
  UpdateEditedFlag();
  gBusy = false;
  if (gCloseAfterSave) {
    SaveWindowAndViewSettings();
    ShowNeighbourTab(gMainWnd);
    DestroyWindow(gMainWnd);
  } else {
    DrainDeferredResults();
    gNeedsRepaint = true;
  }
  return branch == ReloadBranch::InPlace;
}

// A premultiplied BGRA bitmap (as the worker makes them) handed to the device straight from its
// memory, the same bitmap the conversion below makes without copying the pixels once more first;
// null when the bitmap has another format or cannot be read.
ID2D1Bitmap* MakeDeviceBitmapFromPixels(IWICBitmap* wic) {
  WICPixelFormatGUID format{};
  UINT width = 0, height = 0;
  if (FAILED(wic->GetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppPBGRA ||
      FAILED(wic->GetSize(&width, &height)) || width == 0 || height == 0)
    return nullptr;
  WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  IWICBitmapLock* lock = nullptr;
  if (FAILED(wic->Lock(&all, WICBitmapLockRead, &lock)) || !lock) return nullptr;
  UINT stride = 0, size = 0;
  BYTE* pixels = nullptr;
  ID2D1Bitmap* bitmap = nullptr;
  if (SUCCEEDED(lock->GetStride(&stride)) && SUCCEEDED(lock->GetDataPointer(&size, &pixels)) && pixels &&
      stride >= width * 4 && static_cast<uint64_t>(stride) * height <= size) {
    const D2D1_BITMAP_PROPERTIES props =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
    if (FAILED(gD2DContext->CreateBitmap(D2D1::SizeU(width, height), pixels, stride, props, &bitmap))) bitmap = nullptr;
  }
  lock->Release();
  return bitmap;
}

// Turns a posted WIC bitmap into a bitmap of the UI device context; null without a context.
ID2D1Bitmap* MakeDeviceBitmap(IWICBitmap* wic) {
  if (!gD2DContext || !wic) return nullptr;
  if (ID2D1Bitmap* bitmap = MakeDeviceBitmapFromPixels(wic)) return bitmap;
  ID2D1Bitmap* bitmap = nullptr;
  if (FAILED(gD2DContext->CreateBitmapFromWicBitmap(wic, nullptr, &bitmap))) return nullptr;
  return bitmap;
}

bool IsNightBitmap(IWICBitmap* wic) {
  double dpiX = 96, dpiY = 96;
  if (FAILED(wic->GetResolution(&dpiX, &dpiY))) dpiX = 96;
  return dpiX > kNightDpiThreshold;
}

}  // namespace

SaveSettings DefaultSaveSettings() { return SaveSettings{}; }

void RememberSaveForReload(const std::vector<PageItem>& pages, const std::vector<MarkupObject>& marks,
                           const SaveSettings& settings, const OutlineMap& outline, const std::wstring& output,
                           bool replacedSource) {
  gStateAtSave.pages = pages;
  gStateAtSave.marks = marks;
  gStateAtSave.settings = settings;
  gStateAtSave.outline = outline;
  gSavedOutputPath = output;
  gSaveReplacedSource = replacedSource;
}

void DrainDeferredResults() {
  std::vector<std::unique_ptr<LoadResult>> pending;
  pending.swap(gDeferredResults);
  for (auto& result : pending) ViewOnLoaded(std::move(result));
}

void ViewOnLoaded(std::unique_ptr<LoadResult> result) {
  if (!result) return;
  const LoadRoute route = RouteLoadResult(*result, gBusy);
  if ((route == LoadRoute::Reload || route == LoadRoute::Open) && gOpensInFlight.load() > 0)
    gOpensInFlight.fetch_sub(1);
  switch (route) {
    case LoadRoute::PageOperation: ApplyPageJobResult(*result); break;
    case LoadRoute::Reload: {
      const bool shown = ApplyReload(*result);
      NoteLaterStoredMarks(*result);
      NoteLaterPages(*result, shown);
      break;
    }
    case LoadRoute::Defer:
      NoteLaterStoredMarks(*result);
      NoteLaterPages(*result, false);
      gDeferredResults.push_back(std::move(result));
      break;
    case LoadRoute::Open:
      OpenNormally(*result);
      // After the open's own undo step, which waits only for earlier ones.
      NoteLaterStoredMarks(*result);
      NoteLaterPages(*result, true);
      // At the start the first page's picture is asked for at once rather than by the next frame,
      // which waits for it a moment (FirstPageHoldLeftMs).
      if (gFirstPageShownMs < 0) RequestVisiblePageRenders();
      break;
  }
}

void OnLaterNotices(const LaterNotices& later) {
  if (later.pages) OnLaterPages(later);
  if (later.reread) RedrawEveryPage();
  // The file a save wrote tells nothing new: what it leaves out was told when its pages opened.
  if (!gReloadedSources.count(later.sourceId)) ShowNotices(later.notices);
}

void OnPageRendered(WPARAM ids, IWICBitmap* wic) {
  if (!wic) return;
  const int32_t pageId = PageIdOfWParam(ids);
  const int i = FindPageIndex(pageId);
  BitmapVerdict verdict = JudgeBitmap(IsNightBitmap(wic), gNightMode.load(), i,
                                      i >= 0 ? gDoc.pages[i].sourceId : 0, SourceIdOfWParam(ids));
  if (verdict != BitmapVerdict::Accept) {
    ForgetPageRender(pageId);
    if (verdict == BitmapVerdict::WrongMode) gNeedsRepaint = true;
    RecyclePageBitmap(wic);
    return;
  }
  ID2D1Bitmap* bitmap = MakeDeviceBitmap(wic);
  if (!bitmap) {
    ForgetPageRender(pageId);
    gLastRenderWish.clear();  // asked for again by the next frame, when there is a device again
    RecyclePageBitmap(wic);
    return;
  }
  UINT w = 0, h = 0;
  wic->GetSize(&w, &h);
  int32_t side = static_cast<int32_t>(std::max(w, h));
  auto it = gPageRenders.find(pageId);
  if (ReplacesCachedRender(side, it == gPageRenders.end() ? 0 : it->second.side)) {
    PageRenderEntry& e = gPageRenders[pageId];
    if (e.bitmap) e.bitmap->Release();
    e.bitmap = bitmap;
    e.side = side;
  } else {
    bitmap->Release();
  }
  if (!gPageAspects.count(pageId) && h != 0 && gDoc.pages[i].thumbTurns == 0) {
    gPageAspects[pageId] = static_cast<float>(w) / static_cast<float>(h);
    ++gPageAspectsRevision;
  }
  gNeedsRepaint = true;
  RecyclePageBitmap(wic);
}

void OnThumbnailRendered(WPARAM ids, IWICBitmap* wic) {
  if (!wic) return;
  const int32_t pageId = PageIdOfWParam(ids);
  const int32_t sourceId = SourceIdOfWParam(ids);
  const int i = FindPageIndex(pageId);
  if (IsNightBitmap(wic) != gNightMode.load()) {
    ForgetThumbnail(pageId);
    gLastThumbWish.clear();
    gNeedsRepaint = true;
    RecyclePageBitmap(wic);
    return;
  }
  bool accepted = i >= 0 ? gDoc.pages[i].sourceId == sourceId : UndoStackHoldsPage(gUndo, pageId, sourceId);
  if (!accepted) {
    if (i >= 0) ForgetThumbnail(pageId);
    RecyclePageBitmap(wic);
    return;
  }
  ID2D1Bitmap* bitmap = MakeDeviceBitmap(wic);
  if (!bitmap) {
    ForgetThumbnail(pageId);
    RecyclePageBitmap(wic);
    return;
  }
  UINT w = 0, h = 0;
  wic->GetSize(&w, &h);
  if (h != 0) {
    gPageAspects[pageId] = static_cast<float>(w) / static_cast<float>(h);
    ++gPageAspectsRevision;
  }
  if (i >= 0) gDoc.pages[i].thumbTurns = 0;
  // A thumbnail that replaces one on screen (made again after a save) shows at once, without the
  // fade-in of a new one.
  auto shown = gDoc.thumbs.find(pageId);
  const bool replaces = shown != gDoc.thumbs.end() && shown->second.bitmap;
  SetThumbnail(pageId, bitmap, replaces ? shown->second.arrivalMs : GetNowMs(), sourceId);
  gNeedsRepaint = true;
  RecyclePageBitmap(wic);
}

void OnPageInfo(std::unique_ptr<PageInfo> info) {
  if (!info) return;
  gInfoRequested.erase(info->pageId);
  int i = FindPageIndex(info->pageId);
  if (i >= 0 && gDoc.pages[i].sourceId == info->sourceId) {
    // Once per file: its pages drawn without their annotations.
    static std::set<int32_t> annotsNoted;
    const Source* source = FindSourceIn(gDoc.sources, info->sourceId);
    if (info->annotsLeftOut && source && annotsNoted.insert(info->sourceId).second)
      ShowBusyToast(MessageAnnotsLeftOut(source->displayName), false);
    gPageChars[info->pageId] = std::move(info->chars);
    gPageFields[info->pageId] = std::move(info->fields);
    gPageLinks[info->pageId] = std::move(info->links);
    gNeedsRepaint = true;
  }
}

void OnSearchHits(std::unique_ptr<SearchHitsBatch> batch) {
  if (!batch) return;
  // The pages are taken one by one as if each had come alone, but the flat hit list is built
  // once per batch rather than once per page (a long document has hits on most of its pages).
  // The current hit: its index before the batch, the list it was an index into, and how far the
  // hits of earlier pages have moved it since.
  std::vector<std::pair<int, int>> flat;
  int index = gSearchHitIndex, moved = 0;
  if (index >= 0) flat = ListSearchHits();
  bool taken = false;
  for (SearchHits& hits : batch->pages) {
    if (hits.generation != gUiSearchGen) continue;  // an older search's: dropped
    const int i = FindPageIndex(hits.pageId);
    const bool stored = i >= 0 && gDoc.pages[i].sourceId == hits.sourceId && !hits.hits.empty();
    if (stored) {
      // The pages are not searched in list order: hits of an earlier page move the current one
      // down the list, and its index follows it.
      if (index >= 0) moved += HitIndexAfterNewHits(flat, index, i, static_cast<int>(hits.hits.size())) - index;
      gSearchHits[hits.pageId] = std::move(hits.hits);
    }
    if (hits.last && !gSearchDone) {
      gSearchDone = true;
      gSearchDoneMs = GetNowMs();
    }
    // The first move waits until the hit it goes to is known: one at or after the current page,
    // or the search's end (then the first hit). A hit the user stepped to meanwhile is the first
    // move. Within a batch the answer can only turn with a page stored at or after the current
    // one, or with the end.
    gSearchHitIndex = index >= 0 ? index + moved : gSearchHitIndex;
    if (!gSearchJumped && gSearchHitIndex >= 0) gSearchJumped = true;
    const bool mayJump = !taken || hits.last || (stored && (i >= gCurrentPage || gSearchDone));
    taken = true;
    if (!gSearchJumped && mayJump && FirstSearchJumpHit(ListSearchHits(), gCurrentPage, gSearchDone) >= 0) {
      gSearchJumped = true;
      GoToSearchHit(+1);
      gSearchFirstHitMs = GetNowMs();
      index = gSearchHitIndex;  // the move chose the current hit: the later pages move that one
      moved = 0;
      flat = ListSearchHits();
    }
  }
  if (taken) gNeedsRepaint = true;
}
