// Placeholder until the translation table lands: every text stays as written (Chinese).
#include "shell/Translate.h"

std::wstring Translate(const std::wstring& text) { return text; }
