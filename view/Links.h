// Links of the pages.
#pragma once

#include <windows.h>

#include "view/PageLayout.h"

// Index of the link of page i under the point, or -1.
int LinkAtPoint(const PageLayout& layout, int pageIndex, POINT pt);
