// Placeholder until the drop target lands: none is made, so no drop is registered.
#include "shell/DropTarget.h"

bool gDropActive = false;

IDropTarget* CreateDropTarget() { return nullptr; }
