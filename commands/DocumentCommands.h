// Commands of the command set that the view's keyboard and mouse call directly.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include "commands/SaveCommands.h"  // SaveDocument, SaveDocumentAs

// Toolbar and menu bar.
int HitTestToolbar(POINT pt);  // index in gToolButtons, -1 none
int HitTestMenuBar(POINT pt);  // index of the menu-bar title, -1 none
void RunCmd(int cmd, const D2D1_RECT_F& buttonRect);
constexpr int kCmdMarkupBar = 15;

// Document commands.
void OpenCommand();
void SelectAllPages();
void RotatePages(int quarterTurns);
void DeletePages();
void UndoRedo(bool redo);
void PrintDocument();
void CropCommand();
void CmdDocInfo();
void CmdAddBookmark();
void CmdGoToPage();
void CopyPagesAsFile();
void PasteFilesFromClipboard();

// View commands.
void FitWidth();
void StepZoom(int direction);
void ScaleContactSheet(float factor);
void ToggleFullScreen();

// The ID-card dialog's input; false when it is not open or does not take the message.
bool HandleIdCardMouse(UINT message, WPARAM wParam, LPARAM lParam);
