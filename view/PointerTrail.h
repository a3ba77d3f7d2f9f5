// The points the pointer passed between two move messages. The system merges the moves that wait
// in the window's queue into one message, so a stroke drawn fast, or while a frame takes long,
// would keep only the points of the messages that arrived; the system's record of the latest
// pointer positions (GetMouseMovePointsEx) gives the ones between them.
#pragma once

#include <windows.h>

#include <vector>

// A pointer position on the screen and the time of its move (milliseconds of the message clock).
struct TrailPoint {
  int x = 0, y = 0;
  DWORD time = 0;
};

// The positions of a record given newest first (as the system gives it, beginning with the
// current position) that came after `last`, the position taken before, in the order of their
// times. The walk ends at `last` itself (same place and time); positions older than `last`, such
// as late echoes of earlier moves, are passed over; a position repeated next to itself counts once.
std::vector<TrailPoint> PointsSince(const std::vector<TrailPoint>& newestFirst, const TrailPoint& last);

// A stroke begins at this client point of the window, at the time of the message that pressed.
void StartPointerTrail(HWND window, POINT client, DWORD time);

// The client points the pointer passed since the last call (or the start), oldest first, ending at
// `client`, the point of the move message being handled (of time `time`). Just that point when the
// system keeps no record of the positions between.
std::vector<POINT> TakePointerTrail(HWND window, POINT client, DWORD time);
