// The folder a self-test run works in: where it really is, whether the run may empty its "out"
// subfolder, and that emptying, which never leaves the folder through a link.
#pragma once

#include <string>

// The folder as the system finally resolves it: made absolute, "." and ".." taken out, and every
// link or junction on the way followed, so the checks see where the run would really delete.
// The plain absolute form when the folder cannot be opened (it does not exist yet).
std::wstring ResolveSelfTestFolder(const std::wstring& folder);
// Why the folder may not hold a self-test run (it is empty or the root of a drive or share), or
// empty when it may. The run empties the folder's "out" subfolder, so it must be a folder of its own.
std::wstring SelfTestFolderProblem(const std::wstring& folder);
// Deletes everything in the folder and leaves it empty (it is made when missing). A link or
// junction is removed as a link, never descended into: when the folder itself is one, the link is
// replaced by a new folder and its target is left alone. False when the folder is not left empty
// and its own: a link that cannot be removed as a link, or anything else that stays.
bool EmptyFolderInPlace(const std::wstring& folder);
