// The thin seam between the tab-group actions and the windows of every process: what the actions
// read from and do to other main windows. The program uses the real windows (RealTabWindows);
// the tests hand in a table of pretend windows.
#pragma once

#include <windows.h>

#include <cstdint>

#include <string>
#include <vector>

struct TabWindows {
  // Every top-level main window of any process, visible or not, front to back.
  std::vector<HWND> (*mainWindows)();
  // "TessGroup" and "TessOrder", 0 when absent or when the window is gone.
  UINT_PTR (*group)(HWND);
  UINT_PTR (*order)(HWND);
  void (*setPlace)(HWND, UINT_PTR group, UINT_PTR order);
  void (*removePlace)(HWND);
  bool (*exists)(HWND);
  bool (*visible)(HWND);
  bool (*minimised)(HWND);
  bool (*maximised)(HWND);
  // Hands the shown place from current to target: target takes current's placement (maximised
  // when current is), is shown and brought to the front; current is hidden.
  void (*handOver)(HWND current, HWND target);
  // A new window takes the target's placement without being shown.
  void (*adoptPlacementHidden)(HWND window, HWND target);
  // window is shown where shown was (maximised when it was); shown is hidden.
  void (*takePlaceOf)(HWND window, HWND shown);
  // The tab moving out hands its placement to the neighbour, which is shown without taking the
  // focus, and itself moves 36 px (scaled) right and down, restored and in front.
  void (*moveOut)(HWND window, HWND neighbour);
  void (*show)(HWND, bool maximised);
  void (*hide)(HWND);
  // Posts the registered tab message.
  void (*notify)(HWND);
  // The window's caption (512 units at most).
  std::wstring (*caption)(HWND);
};

const TabWindows& RealTabWindows();

// A window's place handed to a window of another process, which places itself: the normal
// rectangle (as the window placement gives it), maximised or not, full screen or not, whether it
// takes the foreground, the window that hands it over and whether that window is to be hidden
// once the target is shown. In full screen the rectangle and the maximised state are those the
// window goes back to when it leaves.
struct PlaceRequest {
  RECT normal{0, 0, 0, 0};
  bool maximised = false;
  bool fullScreen = false;
  bool activate = true;
  HWND sender = nullptr;
  bool hideSender = false;
  // The sender's number for this hand-over (28 bits; 0 for none). A hand-over that its target
  // was too slow to answer is posted again, so a target may get it twice.
  uint32_t number = 0;
};
// The place a window hands over: its placement and maximised state, or, while it is in full
// screen (`beforeFullScreen` given), full screen with the placement saved on entering it.
PlaceRequest PlaceToHandOver(const WINDOWPLACEMENT& placement, bool maximised, const WINDOWPLACEMENT* beforeFullScreen);
// The registered message "NimbrelTessaroPlace" that carries a PlaceRequest.
UINT PlaceMessage();
// The request in a posted message's two parameters (coordinates of 16 bits each) and back.
void PackPlaceRequest(const PlaceRequest& request, WPARAM* wParam, LPARAM* lParam);
PlaceRequest UnpackPlaceRequest(WPARAM wParam, LPARAM lParam);
// What tells one hand-over from another: its sender and number; 0 for a request without a number.
uint64_t PlaceRequestMark(const PlaceRequest& request);
// Whether a hand-over may act on `window`. Any program may post one, with any parameters: only a
// place with width and height, handed over by another of this program's main windows
// (`senderIsMain`, IsMainWindow of its sender), is taken.
bool PlaceRequestActs(const PlaceRequest& request, HWND window, bool senderIsMain);
// The main window's answer to PlaceMessage: places, shows and (when asked) fronts itself, then
// hides the sender; a request PlaceRequestActs refuses is answered and left alone. A full-screen
// place puts it in full screen on the monitor of the rectangle, returning there when it leaves; any
// other place ends a full screen it was in. A repeat of the hand-over it took last is left alone:
// the window may have been moved or switched away since. False for any other message.
bool HandlePlaceMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window's class is "NimbrelTessaro".
bool IsMainWindow(HWND window);
