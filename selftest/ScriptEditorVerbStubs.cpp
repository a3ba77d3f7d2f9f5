// Placeholders until the signature pad is built: each verb says that it is not available yet and
// changes nothing.
#include "selftest/ScriptEditorVerbs.h"
#include "shell/Toast.h"

void ScriptSignatureStrokes() { ShowNotAvailableToast(); }
void ScriptSignatureDone() { ShowNotAvailableToast(); }
