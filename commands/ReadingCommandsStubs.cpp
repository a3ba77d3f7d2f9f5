// Placeholders until night mode, reading aloud and the ID-card copy are built: each one that the
// user can choose says in a toast that it is not available yet and changes nothing.
#include "commands/DocumentCommands.h"
#include "shell/Toast.h"

void SetNightMode(bool) { ShowNotAvailableToast(); }
bool IsSpeaking() { return false; }
void ReadAloud() { ShowNotAvailableToast(); }

void OpenIdCardCopy() { ShowNotAvailableToast(); }
bool HandleIdCardMouse(UINT, WPARAM, LPARAM) { return false; }
