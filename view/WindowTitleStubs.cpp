// Placeholders until the window title and the file drop position are built: the title stays as
// the window was created, and a drag is never over the page list.
#include "view/WindowTitle.h"

bool gFileDropOnThumbs = false;

void UpdateWindowTitle() {}
