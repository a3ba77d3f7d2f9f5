// Names of the files and folders that the exports create beside the user's files: a free name
// next to what already exists, and the numbered names of the files inside a new folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Says whether something (a file or a folder) of that name exists.
using NameTakenFn = std::function<bool(const std::wstring& path)>;

// The highest number tried for a free name ("Report 999.jpg").
constexpr int kMaxNameNumber = 999;

// The first free name among directory\stem+suffix, directory\stem 2+suffix, ...
// directory\stem 999+suffix. The suffix is an extension with its dot (".jpg") or empty for a
// folder; the directory has no trailing backslash. An existing file or folder counts as taken.
// When all 999 names are taken the result is empty, so that no caller overwrites an existing
// file; the caller reports kNoFreeNameMessage (or its own message for a folder).
std::wstring MakeUniquePath(const std::wstring& directory, const std::wstring& stem,
                            const std::wstring& suffix);
std::wstring MakeUniquePath(const std::wstring& directory, const std::wstring& stem,
                            const std::wstring& suffix, const NameTakenFn& taken);

// Whether the file system has a file or folder at the path.
bool PathExists(const std::wstring& path);

// Shown when a new output file finds none of its 999 names free.
extern const wchar_t kNoFreeNameMessage[];
// Shown when the new folder of an export cannot be made.
extern const wchar_t kNoNewFolderMessage[];

// `number` with leading zeros to as many digits as `last` has, and at least `minimumWidth`, so
// that the names of a numbered set sort in their order ("0182" before "1819" of "1820").
std::wstring PadNumber(size_t number, size_t last, size_t minimumWidth);

// The number of the file at 1-based `position` of a job of `count` pages: two digits, three from
// 100 pages on, four from 1000 on ("01", "001", "0001").
std::wstring FormatPositionNumber(size_t position, size_t count);

// folder\stem-NN.ext for the page at 1-based `position` of `count`; `extension` has its dot.
std::wstring MakeNumberedPath(const std::wstring& folder, const std::wstring& stem, size_t position,
                              size_t count, const std::wstring& extension);

// Makes the one new folder of an export: the first free name of directory\stem (no suffix),
// created one level deep. False when no name is free or the folder cannot be created.
bool CreateUniqueFolder(const std::wstring& directory, const std::wstring& stem,
                        std::wstring& folder);
