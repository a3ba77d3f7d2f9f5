/*
 * Routes every message of the main window to the code that owns it, and turns repaint requests
 * into frames. Title bar messages are offered to HandleTitleBarMessage first; the switch in
 * MainWndProc takes window lifetime, painting and worker results; FallThrough then offers the rest
 * to an open menu or dialog, the view and finally DefWindowProcW. A handler asks for a frame by
 * setting gNeedsRepaint, and RunMessageLoop draws once the queue is empty, so a burst of messages
 * costs one frame. WM_SIZE and WM_PAINT draw at once.
 */
#include "shell/MainWindow.h"

#include "engine/PostedPayloads.h"
#include "engine/WorkerMessages.h"
#include "shell/AppState.h"
#include "shell/FrameComposition.h"
#include "shell/FullScreenWindow.h"
#include "shell/Graphics.h"
#include "shell/Overlay.h"
#include "shell/ScriptPlayer.h"
#include "shell/Settings.h"
#include "shell/TabGroups.h"
#include "shell/TabWindows.h"
#include "shell/TitleBar.h"
#include "shell/Translate.h"
#include "view/MarkLayers.h"
#include "view/View.h"

namespace {

// Once gMainWnd is set, a message listed here skips the switch in MainWndProc: when the title bar
// declines it, it goes straight to FallThrough. Timers other than TIMER_CAPTION_HOVER still reach
// the switch.
bool IsTitleBarMessage(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_NCCALCSIZE:
    case WM_NCHITTEST:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCLBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CONTEXTMENU:
    case WM_DWMCOMPOSITIONCHANGED:
      return true;
    case WM_TIMER:
      return wParam == TIMER_CAPTION_HOVER;
  }
  return false;
}

LRESULT FallThrough(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // An id of 0 would match WM_NULL, and a 0 to 0 filter makes PeekMessageW take messages of every
  // kind, so the loop below would empty the queue.
  if (gTabsMessage != 0 && message == gTabsMessage) {
    // Any program may post it, and in a flood: the ones waiting behind it ask for the same look.
    MSG more;
    while (PeekMessageW(&more, window, gTabsMessage, gTabsMessage, PM_REMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE)) {
    }
    UpdateTabCount();
    gNeedsRepaint = true;
    return 0;
  }
  if (HandlePlaceMessage(window, message, wParam, lParam)) return 0;
  // A dialog stops taking input as soon as it starts closing, but a menu takes it until its fade
  // ends, because gMenu.open stays true that long.
  if ((gMenu.open || (gDialogs.open && !gDialogs.closing)) && HandleOverlayInput(message, wParam, lParam)) return 0;
  LRESULT result = 0;
  if (ViewHandle(message, wParam, lParam, &result)) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gMainWnd && IsTitleBarMessage(message, wParam)) {
    LRESULT result = 0;
    if (HandleTitleBarMessage(window, message, wParam, lParam, &result)) return result;
    return FallThrough(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED && gMainWnd) ResetCaptionState();
      ResizeSwapChain();
      RenderFrame();
      return 0;
    case WM_PAINT: {
      // The drawing goes through the swap chain, not ps.hdc; BeginPaint is needed to validate the
      // window, or WM_PAINT would keep coming.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      RenderFrame();
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGED: {
      // A tab hidden while in full screen (it handed its place to another tab) goes back to the
      // place it had before full screen.
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      // DefWindowProcW has already run above because it is what sends WM_SIZE, on which the swap
      // chain's resize depends.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (gMainWnd && pos && (pos->flags & SWP_HIDEWINDOW)) EndFullScreenWhenHidden(window);
      return result;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = static_cast<LONG>(900 * gScale);
      info->ptMinTrackSize.y = static_cast<LONG>(560 * gScale);
      return 0;
    }
    case WM_CLOSE:
      if (ViewCanClose()) {
        // Settings are saved while the window still exists. DestroyWindow runs the WM_DESTROY case
        // before it returns, so the neighbour must be shown first, while this window is still in
        // its tab group.
        SaveWindowAndViewSettings();
        ShowNeighbourTab(window);
        DestroyWindow(window);
      }
      return 0;
    case WM_DESTROY:
      StopSpeaking();
      LeaveTabGroup(window);
      if (gUpdateStopEvent) SetEvent(gUpdateStopEvent);
      RevokeDragDrop(window);
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      // Returning 1 lets the session end and 0 holds it up. WM_CLOSE is posted, not sent, so
      // Windows gets its answer before ViewCanClose runs.
      if (!IsDocumentEdited()) return 1;
      ShutdownBlockReasonCreate(window, Translate(L"Tessaro 里还有没存储的修改").c_str());
      TakeOverVisibleTab();
      ShowWindow(window, SW_RESTORE);
      SetForegroundWindow(window);
      PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_ENDSESSION:
      ShutdownBlockReasonDestroy(window);
      return 0;
    case WM_TIMER:
      if (wParam == TIMER_SCRIPT_STEP) {
        RunScriptTick();
        return 0;
      }
      if (wParam == TIMER_GROUP_WATCH) {
        EnsureGroupVisible();
        return 0;
      }
      break;
    case WM_CTLCOLOREDIT: {
      HBRUSH brush = OnEditControlColors(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      if (!brush) brush = OnDialogEditColor(reinterpret_cast<HDC>(wParam));
      return reinterpret_cast<LRESULT>(brush);
    }
    case WM_DPICHANGED: {
      // The high word is the new DPI: 144 gives a scale of 1.5. It is set first because
      // SetWindowPos sends WM_SIZE before returning, and the frame drawn there needs the new
      // scale.
      gScale = HIWORD(wParam) / 96.0f;
      const RECT* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      gNeedsRepaint = true;
      return 0;
    }
    // Results of the worker and job threads. Only payloads this process posted are taken; a
    // message from elsewhere, or one seen twice, is ignored.
    case WM_APP_LOAD_RESULT:
      if (auto result = TakeLoadResult(wParam, lParam)) ViewOnLoaded(std::move(result));
      return 0;
    case WM_APP_THUMBNAIL:
      if (IWICBitmap* bitmap = TakePageBitmap(message, wParam, lParam)) OnThumbnailRendered(wParam, bitmap);
      return 0;
    case WM_APP_JOB_DONE:
      // lParam is treated as a Job pointer only after the claim succeeds.
      if (ClaimPostedPayload(message, wParam, lParam)) OnJobDone(reinterpret_cast<Job*>(lParam));
      return 0;
    case WM_APP_PAGE_RENDER:
      if (IWICBitmap* bitmap = TakePageBitmap(message, wParam, lParam)) OnPageRendered(wParam, bitmap);
      return 0;
    case WM_APP_PAGE_INFO:
      if (auto info = TakePageInfo(wParam, lParam)) OnPageInfo(std::move(info));
      return 0;
    case WM_APP_SEARCH_HITS:
      if (auto hits = TakeSearchHits(wParam, lParam)) OnSearchHits(std::move(hits));
      return 0;
    case WM_APP_STORED_MARKS:
      if (auto later = TakeLaterStoredMarks(wParam, lParam)) OnLaterStoredMarks(std::move(later));
      return 0;
    case WM_APP_LATER_NOTICES:
      if (auto later = TakeLaterNotices(wParam, lParam)) OnLaterNotices(*later);
      return 0;
  }
  return FallThrough(window, message, wParam, lParam);
}

void RunMessageLoop() {
  MSG msg;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // With no message and no frame to draw, the window does the work that waits for such a
    // moment, a share at a time (looking at its messages after each), before it sleeps.
    if (gNeedsRepaint && gMainWnd && IsWindow(gMainWnd)) {
      // The added 1 rounds a fraction up: with 0.4 ms left the wait is 1 ms, not a zero timeout
      // that would spin. gNeedsRepaint stays set, so after a message or the timeout the loop comes
      // back here and asks again.
      if (const double hold = FirstPageHoldLeftMs(); hold > 0)
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(hold) + 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      else
        RenderFrame();
    } else if (!DrawMarkLayersBetweenFrames())
      WaitMessage();
  }
}
