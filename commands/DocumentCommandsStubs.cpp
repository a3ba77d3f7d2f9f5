// Placeholders until the commands behind these entry points are built: each one that the user
// can choose says in a toast that it is not available yet and changes nothing.
#include "commands/DocumentCommands.h"
#include "shell/Toast.h"

void OpenCommand() { ShowNotAvailableToast(); }
void AddFilesCommand() { ShowNotAvailableToast(); }
void ExportPageImages(bool) { ShowNotAvailableToast(); }
void ExportLongImage() { ShowNotAvailableToast(); }
void ExtractAllImages() { ShowNotAvailableToast(); }
void ExportWordOrExcel(bool) { ShowNotAvailableToast(); }
void PrintDocument() { ShowNotAvailableToast(); }

void CmdAbout() { ShowNotAvailableToast(); }
void CmdSetPassword() { ShowNotAvailableToast(); }
void CmdRemovePassword() { ShowNotAvailableToast(); }
void CmdDocInfo() { ShowNotAvailableToast(); }
void CmdGoToPage() { ShowNotAvailableToast(); }
void CmdAddBookmark() { ShowNotAvailableToast(); }
void CmdWatermark() { ShowNotAvailableToast(); }
