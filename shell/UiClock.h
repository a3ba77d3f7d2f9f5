// The one UI clock of the program, the easing curve of every animation and the step rules that
// animations follow from frame to frame.
#pragma once

// Milliseconds of the performance counter.
double GetNowMs();

// t clamped to 0..1; 4t^3 below one half, 1 - (2 - 2t)^3 / 2 from there.
double EaseInOutCubic(double t);

// Time since the previous step of an animation clock: at most 100 ms, and 16 ms when the clock
// was idle (lastMs == 0). Stores nowMs as the clock's new time.
double StepClock(double& clockMs, double nowMs);

// Moves a progress value toward target by step without passing it; true when it changed.
bool StepToward(double& value, double target, double step);

// Moves a position toward target by the factor 1 - exp(-dt / 55 ms) and snaps to it when closer
// than snap (0.3 px for positions, 0.2 degree for angles); true when it changed.
bool ApproachTarget(double& value, double target, double dtMs, double snap);
