// The settings file and the remembered window placement, view settings, recent files and last
// pages. Nothing is read from or written to the file in script mode.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// "settings.ini" in the roaming application-data folder + "\Tessaro" (the folder is made);
// empty when the folder cannot be known.
std::wstring GetSettingsPath();
// Points the settings at another file for the rest of the run (empty: back to the roaming
// folder). Unit tests use their own file, so that programs run beside them, which write the
// shared one whole, cannot undo what a test wrote.
void SetSettingsPathForTests(const std::wstring& path);
// One integer of the file; 0 when the key, the file or the path is missing.
int ReadSettingInt(const wchar_t* section, const wchar_t* key);
// One entry of [recent]; empty when missing.
std::wstring ReadRecentEntry(const std::wstring& key);
// Writes one value at once (the file is kept in UTF-16).
void WriteSetting(const wchar_t* section, const wchar_t* key, const std::wstring& value);

// The saved normal rectangle and maximised state; false when none is saved (or in script mode).
bool LoadWindowPlacement(RECT* rect, bool* maximised);
void LoadViewSettings();
void SaveWindowAndViewSettings();
// Puts a document first in the recent files.
void AddRecentFile(const std::wstring& path);
// The recent entries of the file in order (at most 8, empty ones skipped); none in script mode.
std::vector<std::wstring> ReadRecentEntries();
// At most 5 recent files that still exist (network paths are taken without looking).
std::vector<std::wstring> LoadRecentFiles();
// The page that was current when the document was last left; 0 when none is remembered.
int ReadLastPage(const std::wstring& path);
// Deletes the "drag-" folders of the temporary folder made more than 24 hours ago.
void PurgeDragTempFolders();
