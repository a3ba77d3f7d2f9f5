// The system file dialogs of the file commands: open, save and folder picking, starting in the
// folder of the open document.
#pragma once

#include <shobjidl.h>

#include <string>
#include <vector>

// The paths chosen in the open dialog, in the dialog's order; empty when cancelled.
std::vector<std::wstring> ChooseFilesToOpen();

// The chosen file path, or empty. title and filterLabel are translated; extension without dot.
// A path too long for the program to write is refused in the dialog, or after it with a message.
std::wstring AskSavePath(const std::wstring& title, const std::wstring& defaultName,
                         const std::wstring& filterLabel, const std::wstring& extension);

// The chosen folder path, or empty.
std::wstring AskFolder(const std::wstring& title);

// The folder of the document's file, else of the first page's source file; empty otherwise.
std::wstring DefaultDialogFolder();

// Makes the folder the dialog's folder; nothing for an empty or unparsable path.
void SetDialogFolder(IFileDialog* dialog, const std::wstring& path);
