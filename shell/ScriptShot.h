// The script's screenshot: the client area drawn off screen exactly as a frame shows it and
// written as a PNG file.
#pragma once

#include <string>

// False (and nothing written, no message) when any step fails.
bool SaveClientShot(const std::wstring& path);
