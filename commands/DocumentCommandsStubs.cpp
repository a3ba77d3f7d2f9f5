// Placeholders until the command set is built: no toolbar button or menu title is hit, and the
// commands do nothing.
#include "commands/DocumentCommands.h"

int HitTestToolbar(POINT) { return -1; }
int HitTestMenuBar(POINT) { return -1; }
void RunCmd(int, const D2D1_RECT_F&) {}
void OpenCommand() {}
void SelectAllPages() {}
void RotatePages(int) {}
void DeletePages() {}
void UndoRedo(bool) {}
void PrintDocument() {}
void CropCommand() {}
void CmdDocInfo() {}
void CmdAddBookmark() {}
void CmdGoToPage() {}
void CopyPagesAsFile() {}
void PasteFilesFromClipboard() {}
void FitWidth() {}
void StepZoom(int) {}
void ScaleContactSheet(float) {}
void ToggleFullScreen() {}
bool HandleIdCardMouse(UINT, WPARAM, LPARAM) { return false; }
