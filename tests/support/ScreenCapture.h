// The client area of a program's window as the X display shows it (ImageMagick's import of the
// root window), for whole-program tests of what only the screen shows: child controls under the
// program's frames, carets.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "support/TestImages.h"

struct Screen {
  TestPicture picture;
  // 0xRRGGBB of a client pixel; 0 outside the picture.
  unsigned Pixel(int x, int y) const;
};

// Captures the window's client area through a PNG file in `folder`; false when it could not.
bool CaptureClient(HWND window, const std::wstring& folder, Screen* out);

// Captures the window's client area into the PNG file `path` (kept for a look) and reads it back
// into `out` when given; false when it could not.
bool CaptureClientTo(HWND window, const std::wstring& path, TestPicture* out = nullptr);

// Captures the window until `done` holds for a capture or `waitMs` has passed; true when it held.
bool CaptureUntil(HWND window, const std::wstring& folder, DWORD waitMs, Screen* screen,
                  const std::function<bool(const Screen&)>& done);

// The client pixels of the rectangle are the same in both captures.
bool SameRegion(const Screen& a, const Screen& b, const RECT& r);

// Captures the window until two captures in a row show the same client area and `done` holds for
// it (the window has come to rest: an easing or a redraw has ended); true when that happened
// within `waitMs`. The last capture goes to `screen`.
bool CaptureSteady(HWND window, const std::wstring& folder, DWORD waitMs, Screen* screen,
                   const std::function<bool(const Screen&)>& done = nullptr);
