// The window's file drop target.
#pragma once

#include <ole2.h>

// A new drop target with one reference and accepting nothing yet; null when none can be made.
IDropTarget* CreateDropTarget();

// A file drag is over the window.
extern bool gDropActive;
