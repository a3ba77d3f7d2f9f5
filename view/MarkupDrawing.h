// Drawing the markup, the watermark and the page numbers on screen, and the small drawing services
// the markup, form and signature code shares: decoded pictures by path, text formats by size,
// measuring a text and drawing a text into a rectangle. UI thread only, inside a drawing pass.
#pragma once

#include <d2d1.h>
#include <dwrite.h>

#include <string>

#include "view/DocumentRecords.h"

// The marks of the page into its unrotated rectangle on screen; the caller has set the transform
// that turns it by the page's rotation. `shown`, when given, is the part of the device the page
// shows in (the caller's clip, on the device): a cached picture of many marks is drawn there first.
void DrawPageMarks(const PageItem& page, const D2D1_RECT_F& frame, float opacity, const D2D1_RECT_F* shown = nullptr);
// The selected note's text in a bubble beside its icon, when the note is on this page and has a
// text; drawn by the page view after the page's marks, in the same frame and transform (never in
// a thumbnail, where a bubble at reading size would not fit).
void DrawSelectedNoteBubble(const PageItem& page, const D2D1_RECT_F& frame);
// Tests compare the two: true draws every mark each frame, false (the default) lets a page with
// many marks draw them from a cached layer.
void DrawMarksDirectly(bool on);
// The watermark and the page number over the page as shown (no transform set).
void DrawWatermark(const PageItem& page, const D2D1_RECT_F& rect, int pageNumber, float opacity);

// The decoded picture of an image file as a device bitmap, cached by path (a failed load is
// remembered as null). The cache owns the bitmap; it stays valid until the cache is emptied.
ID2D1Bitmap* LoadCachedBitmap(const std::wstring& path);

// On device loss: drops the decoded images of image marks and the watermark's tiled layers.
void ReleaseMarkupBitmaps();

// A text format of "Microsoft YaHei UI" at that size in pixels (cached in quarter-pixel steps,
// vertically centred, not wrapping), or null. The cache owns it.
IDWriteTextFormat* GetSizedTextFormat(float pixels);
// The width of a text at that size in pixels; the size itself when it cannot be measured.
float MeasureText(const std::wstring& text, float pixels);
// The width of one character in ems of the text box font (measured once at a fixed size and
// kept), as the text box layout takes it.
float TextBoxCharEm(const std::wstring& character);
// Draws a text at the top-left of the rectangle: wrapped to its width from the top, or on lines of
// their own vertically centred. Not clipped.
void DrawTextInRect(const std::wstring& text, float pixels, float l, float t, float r, float b,
                    const D2D1_COLOR_F& color, bool wrap);
