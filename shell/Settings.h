// The settings file and the remembered window placement and view settings.
#pragma once

#include <windows.h>

// The saved normal rectangle and maximised state; false when none is saved (or in script mode).
bool LoadWindowPlacement(RECT* rect, bool* maximised);
void LoadViewSettings();
void SaveWindowAndViewSettings();
