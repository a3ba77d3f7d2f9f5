// The script verbs of the ID-card dialog: open it with photos, turn a side, make the copy.
#include "commands/DocumentCommands.h"
#include "selftest/ScriptEditorVerbs.h"

void ScriptIdCard(const std::wstring& argument) {
  OpenIdCardCopy();
  size_t comma = argument.find(L',');
  LoadIdCardPhoto(0, argument.substr(0, comma));
  if (comma != std::wstring::npos) LoadIdCardPhoto(1, argument.substr(comma + 1));
}

void ScriptIdCardTurn(const std::wstring& argument) {
  if (argument == L"0" || argument == L"1") TurnIdCardPhoto(argument[0] - L'0');
}

void ScriptIdCardCreate() { GenerateIdCardCopy(); }
