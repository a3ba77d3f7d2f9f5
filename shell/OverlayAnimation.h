// The step rule of the overlay's progress values (fades and hover highlights): a value moves
// toward its target by a fixed step per frame without passing it.
#pragma once

#include <cmath>

// Moves value toward target by step; true when it changed.
inline bool StepProgress(double& value, double target, double step) {
  if (value == target) return false;
  // Steps that add up to the whole distance land on the target despite rounding.
  if (std::abs(target - value) <= step + 1e-9)
    value = target;
  else
    value += value < target ? step : -step;
  return true;
}
