// The settings file and the remembered window placement and view settings.
#pragma once

#include <windows.h>

#include <string>

// The saved normal rectangle and maximised state; false when none is saved (or in script mode).
bool LoadWindowPlacement(RECT* rect, bool* maximised);
void LoadViewSettings();
void SaveWindowAndViewSettings();
// Puts a document first in the recent files.
void AddRecentFile(const std::wstring& path);
// The page that was current when the document was last left; 0 when none is remembered.
int ReadLastPage(const std::wstring& path);
