/*
 * Supplies the UI clock in milliseconds and the steps that move animation values by elapsed time.
 */
#include "shell/UiClock.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace {
long long gQpcFrequency = 0;
}

double GetNowMs() {
  // Asked once, as the counter's frequency stays fixed while the system runs.
  if (gQpcFrequency == 0) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    gQpcFrequency = f.QuadPart;
  }
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(gQpcFrequency);
}

double EaseInOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t < 0.5) return 4.0 * t * t * t;
  double u = 2.0 - 2.0 * t;
  // Mirrors the first half: t = 0.75 gives u = 0.5 and 0.9375.
  return 1.0 - u * u * u / 2.0;
}

double StepClock(double& clockMs, double nowMs) {
  double dt = clockMs == 0 ? 16.0 : std::min(nowMs - clockMs, 100.0);
  clockMs = nowMs;
  return dt;
}

bool StepToward(double& value, double target, double step) {
  if (value == target) return false;
  if (value < target)
    value = std::min(target, value + step);
  else
    value = std::max(target, value - step);
  return true;
}

bool ApproachTarget(double& value, double target, double dtMs, double snap) {
  if (value == target) return false;
  // Closes about 63% of the gap every 55 ms at any frame rate; snap ends the approach, which would
  // otherwise only creep closer.
  double next = value + (target - value) * (1.0 - std::exp(-dtMs / 55.0));
  if (std::fabs(target - next) < snap) next = target;
  bool changed = next != value;
  value = next;
  return changed;
}
