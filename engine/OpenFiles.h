// Opening files into the window's document.
#pragma once

#include <string>
#include <vector>

// Opens the paths into the document (insertAt -1 appends); the result arrives later as
// WM_APP_LOAD_RESULT.
void OpenFiles(const std::vector<std::wstring>& paths, int insertAt);
