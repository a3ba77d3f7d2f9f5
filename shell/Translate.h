// Translation of UI text: Chinese source text in, the text in the UI language out.
#pragma once

#include <string>

// The translated text, or the text itself. Never fails; callable from any thread.
std::wstring Translate(const std::wstring& text);
