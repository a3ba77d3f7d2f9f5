// Holds the system save dialog to the path limit of SavePathLimit.h while it is shown: a Save
// (button or Enter) whose folder and typed name make a path that is too long gets a message and
// the dialog stays open; a selected file whose path would be too long does not become the name.
// This comes before the dialog builds the path, so Wine's dialog, which copies it into a buffer
// of 260 characters, never sees one that does not fit.
#pragma once

#include <shobjidl.h>

#include <string>

// Registers the guard with a save dialog before it is shown; extension without its dot. The
// result is given back to UnadviseSaveDialogGuard after Show; 0 when nothing was registered.
DWORD AdviseSaveDialogGuard(IFileDialog* dialog, const std::wstring& extension);
void UnadviseSaveDialogGuard(IFileDialog* dialog, DWORD cookie);
