// The settings file as a file: one value read or written through the system's profile functions,
// the file kept in UTF-16 so that paths outside the system code page survive, and the plain rules
// of the remembered values (recent list, path key, placement). Every function takes the file's path.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Makes sure the file is UTF-16 with a byte-order mark before the profile functions write to it:
// a missing file is created holding only the mark; a file in the system code page (or UTF-8 with
// its mark) is rewritten as UTF-16 with every line kept (NUL bytes of a damaged file dropped).
// False when the file could not be made or converted (the values are then written as before).
bool EnsureUnicodeIni(const std::wstring& file);

int ReadIniInt(const std::wstring& file, const wchar_t* section, const wchar_t* key, int fallback);
std::wstring ReadIniString(const std::wstring& file, const wchar_t* section, const wchar_t* key);
void WriteIniString(const std::wstring& file, const wchar_t* section, const wchar_t* key, const std::wstring& value);

// The key of a document's remembered page: a 64-bit FNV-1a style hash of the path with ASCII
// letters lower-cased, as 16 lowercase hexadecimal digits.
std::wstring HashPathKey(const std::wstring& path);

// The recent list after opening `path`: it comes first, an older entry equal to it (ignoring
// case) goes, empty entries are skipped and at most 8 remain.
std::vector<std::wstring> UpdateRecentList(const std::vector<std::wstring>& old, const std::wstring& path);

// A saved window size is used only from 400 x 300 up.
bool PlacementSizeUsable(int width, int height);

// A saved window rectangle is used only when the user can reach its title bar: some screen's work
// area holds a part of the title bar (the window's top `titleHeight` pixels) at least `minWidth`
// wide and half the title's height high, enough to grab and drag it. A window that only touches a
// screen with its border or its bottom does not count.
bool TitleBarReachable(const RECT& window, const std::vector<RECT>& workAreas, int titleHeight, int minWidth);
