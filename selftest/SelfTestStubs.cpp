// Placeholders until the self-test and the script's UI commands land: the self-test checks
// nothing and fails; unknown script verbs do nothing.
#include "selftest/SelfTest.h"

int RunSelfTest(const std::wstring&) { return 1; }
void RunScriptCommand(const std::wstring&, const std::wstring&) {}
