// The script's screenshot: the client area drawn off screen exactly as a frame shows it and
// written as a PNG file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Draws one frame of w x h off screen (no animation advances, nothing is presented) and returns
// its pixels as opaque BGRA rows of w x 4 bytes. False when a drawing step fails.
bool CaptureFramePixels(UINT w, UINT h, std::vector<uint8_t>& bgra);

// False (and nothing left behind, no message) when any step fails.
bool SaveClientShot(const std::wstring& path);
