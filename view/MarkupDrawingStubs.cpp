// Placeholders until markup drawing is built: marks, watermark and page numbers are not drawn.
#include "view/MarkupDrawing.h"

void DrawPageMarks(const PageItem&, const D2D1_RECT_F&, float) {}
void DrawWatermark(const PageItem&, const D2D1_RECT_F&, int, float) {}
void ReleaseMarkupBitmaps() {}
ID2D1Bitmap* LoadCachedBitmap(const std::wstring&) { return nullptr; }
