// What read-aloud speaks: plain decisions on text, apart from the speech voice.
#pragma once

#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// The text to read: the selected text when there is a selection, else the current page's
// characters in reading order (empty while they have not arrived: pageChars null) on a page of
// that width over height (`aspect`). Tabs become blanks.
std::wstring BuildReadAloudText(bool hasSelection, const std::wstring& selectedText,
                                const std::vector<TextChar>* pageChars, float aspect = 1);

// Any character of the main CJK block (U+4E00..U+9FFF): a Chinese voice is looked for.
bool WantsChineseVoice(const std::wstring& text);
