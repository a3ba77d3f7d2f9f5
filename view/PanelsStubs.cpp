// Placeholder until the mark gestures are built: no mark gesture takes the pointer.
#include "view/Panels.h"

bool HandleMarkGestureMove(POINT) { return false; }
