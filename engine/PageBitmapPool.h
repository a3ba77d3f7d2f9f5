// Page bitmaps handed back after use, so that the worker draws the next page of the same size
// into memory that is already mapped instead of a fresh allocation of several megabytes. The
// bitmaps are ordinary WIC bitmaps (32-bit premultiplied BGRA); the pool holds a few of them, and
// its own small lock is never held together with another lock.
#pragma once

#include <wincodec.h>

// A 32-bit premultiplied BGRA bitmap of width x height with one reference for the caller: a
// handed-back bitmap of exactly that size when the pool has one (its pixels are stale and must be
// overwritten whole), else a new one made with `factory`. Null when none can be made.
IWICBitmap* NewPageBitmap(IWICImagingFactory* factory, UINT width, UINT height);

// Takes over the caller's reference to a page bitmap nobody reads any longer: kept for a later
// NewPageBitmap while the pool has room, released otherwise. Null is ignored.
void RecyclePageBitmap(IWICBitmap* bitmap);

// Releases every bitmap the pool holds.
void ClearPageBitmapPool();
