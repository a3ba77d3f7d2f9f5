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

// Captures the window until `done` holds for a capture or `waitMs` has passed; true when it held.
bool CaptureUntil(HWND window, const std::wstring& folder, DWORD waitMs, Screen* screen,
                  const std::function<bool(const Screen&)>& done);
