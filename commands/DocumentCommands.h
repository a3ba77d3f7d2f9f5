// The command functions that the toolbar, the menus and the view's keyboard and mouse call.
// UI thread only. Each command guards itself (busy, no pages); the menus disable what may not run.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/MenuBar.h"     // HitTestMenuBar, OpenBarMenu
#include "commands/SaveCommands.h"  // save, save as, compress, save selection, split
#include "commands/ZoomCommands.h"  // zoom, two pages, contact-sheet scale, text size
#include "output/SaveSettings.h"    // PasswordMode

// Opening and exporting.
void OpenCommand();      // choose files: an empty window opens them, else a new tab window does
void AddFilesCommand();  // choose files and append them to the document
void ExportPageImages(bool selectedOnly);
void ExportLongImage();
void ExtractAllImages();
void ExportWordOrExcel(bool excel);
void PrintDocument();

// Pages and undo.
void RotatePages(int quarterTurns);  // -1 left, +1 right
void DeletePages();                  // refuses with a toast to delete every page
void SelectAllPages();
void InsertBlankPage();              // after the last selected page, else after the current one
void TogglePageNumbers();
void UndoRedo(bool redo);
// The file written by the next save will carry a password.
bool DocumentHasPassword();
// Sets how the next save protects the file (one undo step); the password (UTF-8) is kept only
// for PasswordMode::Set.
void SetPasswordState(PasswordMode mode, const std::string& password);

// Document dialogs.
void CmdAbout();
void CmdSetPassword();
void CmdRemovePassword();
void CmdDocInfo();
void CmdGoToPage();
void CmdAddBookmark();
void CmdWatermark();

// Clipboard, drag-out, full screen.
void CopyPagesAsFile();
// Offers the selected (or current) pages to other programs as a PDF file while the button is down.
void DragPagesOut();
// Starts a new program window in this window's tab group that opens the paths.
void LaunchTabWindow(const std::vector<std::wstring>& paths);
// Its command line: the program in quotes, --tab-of and the window handle, each path in quotes.
std::wstring TabWindowCommandLine(const std::wstring& program, HWND window, const std::vector<std::wstring>& paths);
void PasteFilesFromClipboard();
void ToggleFullScreen();

// Night mode, read aloud, text recognition on save, redaction.
void SetNightMode(bool on);
bool IsSpeaking();
void ReadAloud();
void ToggleOcrOnSave();
void RedactCommand();

// Background page operations.
void CropCommand();
void TrimMargins();
void StartLayoutJob(int mode);  // 1 unify to A4, 2 two-up, 4 four-up
void StartBlankPageJob();

// The ID-card copy.
void OpenIdCardCopy();
// The ID-card dialog's input; false when it is not open or does not take the message.
bool HandleIdCardMouse(UINT message, WPARAM wParam, LPARAM lParam);
bool IsIdCardDialogShown();
// Turns side 0 or 1 of the open dialog a quarter further and keeps its frame inside the photo.
void TurnIdCardPhoto(int side);
// Composes both sides on an A4 page, writes it into a temporary folder of its own and opens it
// after the current page; the folder goes once the page is read. A failure is reported and keeps
// the dialog open.
void GenerateIdCardCopy();
// Loads the photo into side 0 (front) or 1 (back) of the open dialog, with a fresh frame; a file
// that is no picture is reported and changes nothing.
void LoadIdCardPhoto(int side, const std::wstring& path);
// The side a dropped photo goes to (ChooseIdCardDropSide with the dialog's state).
int IdCardDropSide(float x, float y, bool first);
