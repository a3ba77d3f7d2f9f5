// Document text as XML character data, and the wide East Asian character test that the Word
// and Excel layouts share.
#pragma once

#include <string>

// The text as UTF-8 XML character data: & < > and the double quote become entities; tabs,
// U+0020..U+D7FF, U+E000..U+FFFD and well-formed surrogate pairs are kept; other control
// characters (line breaks included), lone surrogates, U+FFFE and U+FFFF are dropped.
std::string EscapeXmlUtf8(const std::wstring& text);

// Wide East Asian characters: U+2E80..U+9FFF, U+F900..U+FAFF, U+FF00..U+FFEF.
bool IsCjkChar(wchar_t c);
