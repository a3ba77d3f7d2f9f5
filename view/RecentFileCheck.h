// The recent files the welcome screen lists, checked for existence off the UI thread: a file on a
// slow or lost network share must not stall the window. UI thread calls; one checking thread at a
// time.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The existing files among the entries, at most 5, in order; entries starting with two
// backslashes are taken without looking at the disk. `exists` is asked for every other entry.
std::vector<std::wstring> PickRecentFiles(const std::vector<std::wstring>& entries,
                                          const std::function<bool(const std::wstring&)>& exists);

// The list from the last finished check (empty before the first). When more than 2000 ms passed
// since the last check began (at `nowMs`) and none is running, a new check of `entries` starts on
// a thread of its own; when it finishes, `done` is called on that thread (to ask for a frame).
std::vector<std::wstring> CachedRecentFiles(double nowMs, const std::function<std::vector<std::wstring>()>& entries,
                                            const std::function<void()>& done);
