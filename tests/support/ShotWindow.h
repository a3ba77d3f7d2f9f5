// A window of the test process that the program's own frame code draws into, for pictures of
// the window's parts (dialogs, menus, popups, marks) without starting the program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ShotWindowSpec {
  const wchar_t* className = L"TessaroShot";
  int width = 1120;  // client area, in pixels
  int height = 760;
  bool framed = true;  // an overlapped window sized so its client area is width × height; else a popup
  bool show = false;   // shown and brought to the front (for tests that need the keyboard focus)
  WNDPROC proc = nullptr;  // null: the default handling
};

// Makes the UI factories, the window as gMainWnd and the device resources; false when any fails.
bool OpenShotWindow(const ShotWindowSpec& spec);
// Releases what OpenShotWindow made, on every path (also after it failed half-way).
void CloseShotWindow();

// Draws a frame of the client area and saves it as a PNG file; the BGRA pixels and the width in
// *pixels and *width.
bool ShootShotWindow(const std::wstring& path, std::vector<uint8_t>* pixels, UINT* width);

// The pixel at (x, y) of BGRA pixels of the given width, as 0xRRGGBB.
unsigned PixelOf(const std::vector<uint8_t>& bgra, UINT width, float x, float y);

// "en" or "zh": the language this process shows (TESSARO_LANG).
std::wstring UiLanguageTag();
