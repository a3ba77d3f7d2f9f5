// The window title: the document's name and its edited mark.
#pragma once

// Sets the main window's title from the document's name and edited flag.
void UpdateWindowTitle();

// A file drag is over the page list (set by the drop position tracking of the drop target).
extern bool gFileDropOnThumbs;
