// Placeholders until the text-box editor, the signature pad and the ID-card dialog are built:
// each verb says that it is not available yet and changes nothing.
#include "commands/DocumentCommands.h"
#include "selftest/ScriptEditorVerbs.h"
#include "shell/Toast.h"

void ScriptTextAt(const std::wstring&) { ShowNotAvailableToast(); }
void ScriptSignatureStrokes() { ShowNotAvailableToast(); }
void ScriptSignatureDone() { ShowNotAvailableToast(); }
void ScriptIdCard(const std::wstring&) { OpenIdCardCopy(); }
void ScriptIdCardTurn(const std::wstring&) { ShowNotAvailableToast(); }
void ScriptIdCardCreate() { ShowNotAvailableToast(); }
