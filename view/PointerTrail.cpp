#include "view/PointerTrail.h"

#include <algorithm>
#include <cstdint>

namespace {

TrailPoint gLastTaken;  // the position last handed out (screen), with its time

// The system's record of the positions up to `at`, newest first; empty when it has none.
std::vector<TrailPoint> ReadRecord(const TrailPoint& at) {
  MOUSEMOVEPOINT in{};
  in.x = at.x & 0xFFFF;
  in.y = at.y & 0xFFFF;
  in.time = at.time;
  MOUSEMOVEPOINT out[64] = {};
  int n = GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &in, out, 64, GMMP_USE_DISPLAY_POINTS);
  if (n < 0) {
    in.time = 0;  // the message's time may differ from the record's: the latest move to that point
    n = GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &in, out, 64, GMMP_USE_DISPLAY_POINTS);
  }
  std::vector<TrailPoint> record;
  for (int i = 0; i < n && i < 64; ++i) {
    // Display points come as 16-bit values: left of or above the primary screen they wrap.
    const int x = out[i].x > 32767 ? out[i].x - 65536 : out[i].x;
    const int y = out[i].y > 32767 ? out[i].y - 65536 : out[i].y;
    record.push_back(TrailPoint{x, y, out[i].time});
  }
  return record;
}

}  // namespace

std::vector<TrailPoint> PointsSince(const std::vector<TrailPoint>& newestFirst, const TrailPoint& last) {
  // Under Wine a move also comes back through the display connection, late and stamped with about
  // its first time: the record holds such echoes out of order, between later moves. An entry
  // older than `last` is passed over rather than ending the walk, which ends at `last` itself;
  // the points are then put in the order of their times.
  std::vector<TrailPoint> points;
  for (const TrailPoint& p : newestFirst) {
    const int32_t after = static_cast<int32_t>(p.time - last.time);  // the clock may wrap
    if (after == 0 && p.x == last.x && p.y == last.y) break;
    if (after < 0) continue;
    points.push_back(p);
  }
  std::reverse(points.begin(), points.end());
  std::stable_sort(points.begin(), points.end(), [&](const TrailPoint& a, const TrailPoint& b) {
    return a.time - last.time < b.time - last.time;
  });
  // An echo next to its move adds nothing.
  points.erase(std::unique(points.begin(), points.end(),
                           [](const TrailPoint& a, const TrailPoint& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  return points;
}

void StartPointerTrail(HWND window, POINT client, DWORD time) {
  POINT screen = client;
  if (window) ClientToScreen(window, &screen);
  gLastTaken = TrailPoint{screen.x, screen.y, time};
}

std::vector<POINT> TakePointerTrail(HWND window, POINT client, DWORD time) {
  POINT screen = client;
  if (window) ClientToScreen(window, &screen);
  const TrailPoint now{screen.x, screen.y, time};
  std::vector<TrailPoint> record = ReadRecord(now);
  std::vector<TrailPoint> passed = PointsSince(record, gLastTaken);
  std::vector<POINT> points;
  for (const TrailPoint& p : passed) {
    POINT c{p.x, p.y};
    if (window) ScreenToClient(window, &c);
    points.push_back(c);
  }
  // The message's own point ends the trail, whatever the record held.
  if (points.empty() || points.back().x != client.x || points.back().y != client.y) points.push_back(client);
  gLastTaken = record.empty() ? now : TrailPoint{screen.x, screen.y, record.front().time};
  return points;
}
