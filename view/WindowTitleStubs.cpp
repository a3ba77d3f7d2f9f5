// Placeholder until the window title is built: the title stays as the window was created.
#include "view/WindowTitle.h"

void UpdateWindowTitle() {}
