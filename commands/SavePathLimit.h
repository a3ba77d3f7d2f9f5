// How long a path the save commands accept. The program writes a temporary file beside the
// chosen one (its name + "." + process id + ".tmp") and does not use paths longer than the
// system's classic limit of 259 characters, so a chosen path whose temporary name would pass it
// is refused with a message. The file dialog is held to the same limit before it builds the path
// itself: the save dialog as Wine implements it copies folder and typed name into a buffer of
// that size and overwrites its stack with the rest.
#pragma once

#include <string>

// The message for a path that is too long.
extern const wchar_t kPathTooLongTitle[];
extern const wchar_t kPathTooLongText[];

// Whether the program can write the file at this path (with its temporary file beside it).
bool SavePathFits(const std::wstring& path);

// The path the save dialog makes of its current folder and the typed text, as the dialog builds
// it: a relative name joined to the folder, a name starting with one "\" put on the folder's
// drive, any other rooted name taken as it is; the extension (without its dot) is added unless
// the name already ends with it in the same case (Wine adds it to "a.PDF" too; counting it
// errs on the safe side).
std::wstring DialogTargetPath(const std::wstring& folder, const std::wstring& typed, const std::wstring& extension);
