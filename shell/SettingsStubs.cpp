// Placeholders until the settings file lands: nothing is read or written.
#include "shell/Settings.h"

bool LoadWindowPlacement(RECT*, bool*) { return false; }
void LoadViewSettings() {}
void SaveWindowAndViewSettings() {}
void AddRecentFile(const std::wstring&) {}
int ReadLastPage(const std::wstring&) { return 0; }
