// The window title and the place where files dragged over the window would be inserted.
#pragma once

#include <windows.h>

#include <string>

// Sets the main window's title from the document's name and edited flag; the other windows of
// its tab group are told when it changes.
void UpdateWindowTitle();
// The title for a document, as shown: "Tessaro" without pages, else its base name as it is, the
// translated "（已编辑）" when edited, and " - Tessaro".
std::wstring MakeWindowTitle(bool hasPages, const std::wstring& baseName, bool edited);

// A file drag is over the page list (set by the drop position tracking of the drop target).
extern bool gFileDropOnThumbs;
// Insertion index in the page list for the dragged files.
extern int gFileDropIndex;
// The drop target's report: files are (active) or are no longer dragged over the client point.
void UpdateDropIndex(bool active, POINT at);
