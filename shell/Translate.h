// Translation of UI text: Chinese source text in, the text in the UI language out.
//
// Every text of the program is written in Chinese and passes through Translate at the moment it
// is drawn or shown. In English mode a text is looked up whole first; a text composed of pieces
// (a sentence around a number or a file name in 「」) is translated phrase by phrase, longest
// phrase first, with the quoted names protected. A text that cannot be translated completely is
// shown entirely in Chinese, never half translated.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The translated text, or the text itself. Never fails; callable from any thread. A text marked
// by ShowAsIs comes back without its mark and untranslated, in both languages.
std::wstring Translate(const std::wstring& text);

// Marks a text to be shown as it is: a name or a value from the user's files (a file name, a
// bookmark title, a form option, search text), or a text whose own parts were translated already
// with such a name inserted after them. Every path that shows text passes it through Translate,
// which drops the mark, so the marked text reaches the screen unchanged.
std::wstring ShowAsIs(const std::wstring& text);
constexpr wchar_t kShowAsIsMark = 0x0002;  // leads a marked text

// True when the text holds a character of the CJK range U+3400..U+9FFF (Chinese punctuation is
// not in it).
bool ContainsCjk(const std::wstring& text);

// Chooses the language and loads the table; runs once, from the first Translate call.
void InitTranslations();

// --- The table and the building blocks of Translate (plain data and functions, for tests) ---

struct TranslationPair {
  const wchar_t* chinese;
  const wchar_t* english;
};
constexpr std::size_t kTranslationCount = 438;
extern const TranslationPair kTranslationTable[kTranslationCount];

// The cache is emptied when it holds more than this many entries and a new one is to be added.
constexpr std::size_t kTranslateCacheLimit = 4000;

using PhraseList = std::vector<std::pair<std::wstring, std::wstring>>;

// English is chosen when TESSARO_LANG is set to "en" in any case; any other non-empty value
// chooses Chinese (valueFits is false for a value too long to read, which cannot be "en").
// Unset or empty, English is chosen when the primary language of the user's UI language is not
// Chinese.
bool ChooseEnglishUi(bool langSet, bool valueFits, const std::wstring& langValue, unsigned short uiLanguage);

// Fills the exact map with every pair of the table and the phrase list with every pair whose
// Chinese has more than one unit, longest first, ties in table order.
void BuildTranslationTables(std::map<std::wstring, std::wstring>& exact, PhraseList& phrases);

// Translate in English mode over the given tables and cache (no lock, no language check).
std::wstring TranslateWithTables(const std::wstring& text, const std::map<std::wstring, std::wstring>& exact,
                                 const PhraseList& phrases, std::map<std::wstring, std::wstring>& cache);
