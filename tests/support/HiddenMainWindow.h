// A hidden main window of the program's default size, for tests that drive the window's state
// (commands, dialogs, worker results) without a worker or a frame, and the reset of the document
// and editing state those tests share.
#pragma once

// Registers a window class of that name (once) and makes gMainWnd a hidden 1120 x 760 window of
// it; gScale becomes 1.
void CreateHiddenMainWindow(const wchar_t* className);
// Destroys gMainWnd and sets it to null.
void DestroyHiddenMainWindow();
// An empty document with nothing to undo or redo, nothing selected and nothing running: no
// held-back results, toast or dialog; the thumbnail view at its first page.
void ResetDocumentState();
