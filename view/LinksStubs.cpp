// Placeholder until links are built: no link is ever under the pointer.
#include "view/Links.h"

int LinkAtPoint(const PageLayout&, int, POINT) { return -1; }
