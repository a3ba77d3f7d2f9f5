// The rows of the welcome screen's list of recent files: drawn by the welcome screen each frame,
// hovered and clicked through the view's input.
#pragma once

#include <string>
#include <vector>

struct RecentRow {
  float left = 0, top = 0, right = 0, bottom = 0;  // client pixels
  std::wstring path;                               // the file the row opens
};

// The rows drawn in the last frame; emptied at the start of every welcome screen.
extern std::vector<RecentRow> gRecentRows;
// The row under the pointer as last seen by the input, -1 none.
extern int gHoverRecentRow;

// Index of the row containing the point (left and top inclusive, right and bottom exclusive), or -1.
int RecentRowAt(const std::vector<RecentRow>& rows, float x, float y);

// A recent path split at its last backslash or slash into the file name and the folder; without
// a separator the name is the whole path and the folder is empty.
void SplitRecentPath(const std::wstring& path, std::wstring* name, std::wstring* folder);
