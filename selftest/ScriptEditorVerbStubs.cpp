// Placeholders until the text-box editor and the signature pad are built: each verb says that it
// is not available yet and changes nothing.
#include "selftest/ScriptEditorVerbs.h"
#include "shell/Toast.h"

void ScriptTextAt(const std::wstring&) { ShowNotAvailableToast(); }
void ScriptSignatureStrokes() { ShowNotAvailableToast(); }
void ScriptSignatureDone() { ShowNotAvailableToast(); }
