// Drawing the markup, the watermark and the page numbers on screen.
#pragma once

#include <d2d1.h>

#include <string>

#include "view/DocumentRecords.h"

// The marks of the page into its unrotated rectangle on screen; the caller has set the transform
// that turns it by the page's rotation.
void DrawPageMarks(const PageItem& page, const D2D1_RECT_F& frame, float opacity);
// The watermark and the page number over the page as shown (no transform set).
void DrawWatermark(const PageItem& page, const D2D1_RECT_F& rect, int pageNumber, float opacity);

// The decoded picture of an image file as a device bitmap, cached by path (a failed load is
// remembered as null). The cache owns the bitmap; it stays valid until the cache is emptied.
ID2D1Bitmap* LoadCachedBitmap(const std::wstring& path);

// On device loss: drops the decoded images of image marks.
void ReleaseMarkupBitmaps();
