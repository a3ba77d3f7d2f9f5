/*
 * Picks the text to be spoken, with a selection taking precedence over the page, and checks it for
 * Chinese characters.
 */
#include "commands/ReadAloudText.h"

#include <algorithm>

#include "engine/ReadingOrder.h"

std::wstring BuildReadAloudText(bool hasSelection, const std::wstring& selectedText,
                                const std::vector<TextChar>* pageChars, float aspect) {
  std::wstring text;
  if (hasSelection) {
    text = selectedText;
  } else if (pageChars && !pageChars->empty()) {
    // The last index is inclusive: 10 characters give 0 to 9, and an empty page would give -1.
    text = GetOrderedText(*pageChars, 0, static_cast<int32_t>(pageChars->size()) - 1, aspect);
  }
  std::replace(text.begin(), text.end(), L'\t', L' ');
  return text;
}

bool WantsChineseVoice(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
}
