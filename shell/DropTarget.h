// The window's file drop target.
#pragma once

#include <ole2.h>

#include <string>
#include <vector>

// A new drop target with one reference and accepting nothing yet; null when none can be made.
IDropTarget* CreateDropTarget();

// A file drag is over the window.
extern bool gDropActive;

// The paths of the data object's file drop (CF_HDROP) in their order; empty without one.
std::vector<std::wstring> ReadDroppedPaths(IDataObject* data);
