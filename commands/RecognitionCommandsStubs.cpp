// Placeholders until recognition on save and redaction are built: each says in a toast that it
// is not available yet and changes nothing.
#include "commands/DocumentCommands.h"
#include "shell/Toast.h"

void ToggleOcrOnSave() { ShowNotAvailableToast(); }
void RedactCommand() { ShowNotAvailableToast(); }
