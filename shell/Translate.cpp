/*
 * Turns Chinese UI text into English, or hands it back when English is not chosen or the text
 * can't be fully translated. Translate takes the lock, has the language chosen on the first call
 * and passes the shared tables to TranslateWithTables. That tries the cache, then the whole text,
 * then the phrase path: quoted names set aside, phrases replaced, a check for leftover Chinese,
 * names put back and the wording tidied. The order of these steps matters, since each relies on
 * the form the one before leaves.
 */
#include "shell/Translate.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <mutex>

bool gEnglishUi = false;
bool gTranslationsReady = false;
std::map<std::wstring, std::wstring> gTranslations;       // exact map, English mode only
PhraseList gTranslatePhrases;                              // phrases, longest first, English mode only
std::map<std::wstring, std::wstring> gTranslateCache;     // input text -> result
std::mutex gTranslateMutex;                                // guards all of the above

namespace {

constexpr wchar_t kPieceMark = 0x0001;     // U+0001 + (U+E000 + k) stands for quoted piece k
constexpr wchar_t kPieceBase = 0xE000;
constexpr wchar_t kPrivateUseLast = 0xF8FF;
// 6400 pieces, one for each unit of the private use area; a quoted name beyond that stays in the
// text and is translated like the rest.
constexpr std::size_t kMaxPieces = kPrivateUseLast - kPieceBase + 1;
constexpr wchar_t kOpenQuote = 0x300C;     // 「
constexpr wchar_t kCloseQuote = 0x300D;    // 」

bool IsCjk(wchar_t c) { return c >= 0x3400 && c <= 0x9FFF; }

// Texts holding U+0001 or an icon glyph of the private use area are never translated.
bool HoldsMarkOrIcon(const std::wstring& text) {
  // A U+0001 already in the text would be read by BuildOutput as a placeholder and swallow the
  // unit after it.
  for (wchar_t c : text)
    if (c == kPieceMark || (c >= 0xE000 && c <= kPrivateUseLast)) return true;
  return false;
}

// Replaces each 「name」 by 「, U+0001, U+E000 + k and 」 and keeps the names aside.
std::wstring ProtectQuotedPieces(const std::wstring& text, std::vector<std::wstring>& pieces) {
  std::wstring work;
  work.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    wchar_t c = text[i];
    if (c == kOpenQuote && pieces.size() < kMaxPieces) {
      // Without a closing bracket the opening one is copied like any other character and nothing
      // is protected.
      std::size_t close = text.find(kCloseQuote, i + 1);
      if (close != std::wstring::npos) {
        work += kOpenQuote;
        work += kPieceMark;
        work += static_cast<wchar_t>(kPieceBase + pieces.size());
        pieces.push_back(text.substr(i + 1, close - i - 1));
        i = close;  // the closing bracket is copied by the next step of the walk
        continue;
      }
    }
    work += c;
    ++i;
  }
  return work;
}

// The list must be longest first, or a short phrase would break up a longer one that contains it.
// The search goes on behind the inserted English, so a phrase can't match inside its own
// replacement. An empty phrase would match without end; BuildTranslationTables keeps those out.
void ReplacePhrases(std::wstring& work, const PhraseList& phrases) {
  for (const auto& [chinese, english] : phrases) {
    std::size_t at = work.find(chinese);
    while (at != std::wstring::npos) {
      work.replace(at, chinese.size(), english);
      at = work.find(chinese, at + english.size());
    }
  }
}

// Puts the quoted pieces back and turns Chinese punctuation into ASCII.
std::wstring BuildOutput(const std::wstring& work, const std::vector<std::wstring>& pieces) {
  std::wstring out;
  out.reserve(work.size() + 16);
  for (std::size_t i = 0; i < work.size(); ++i) {
    wchar_t c = work[i];
    if (c == kPieceMark && i + 1 < work.size()) {
      std::size_t k = static_cast<std::size_t>(work[i + 1]) - kPieceBase;
      // The name goes in past the switch below, so its own Chinese punctuation is kept. A number
      // without a piece adds nothing, but both units are still consumed.
      if (work[i + 1] >= kPieceBase && k < pieces.size()) out += pieces[k];
      ++i;
      continue;
    }
    // Several marks bring their own space, which can double one already there or end the text;
    // TidySpaces removes the surplus.
    switch (c) {
      case kOpenQuote:
      case kCloseQuote: out += L'"'; break;
      case 0xFF0C:  // ，
      case 0x3001:  // 、
        out += L", ";
        break;
      case 0x3002: out += L". "; break;  // 。
      case 0xFF1A: out += L": "; break;  // ：
      case 0xFF1B: out += L"; "; break;  // ；
      case 0xFF1F: out += L"?"; break;   // ？
      case 0xFF08: out += L" ("; break;  // （
      case 0xFF09: out += L")"; break;   // ）
      default: out += c; break;
    }
  }
  return out;
}

// "Page 3 of 10 pages" -> "Page 3 of 10".
void FixPageCount(std::wstring& out) {
  if (out.size() < 5 || out.compare(0, 5, L"Page ") != 0) return;
  std::size_t of = out.find(L" of ");
  if (of == std::wstring::npos) return;
  std::size_t p = of + 4;
  while (p < out.size() && out[p] >= L'0' && out[p] <= L'9') ++p;
  // p may equal out.size(), where compare is still valid and simply finds no match.
  if (out.compare(p, 6, L" pages") == 0) out.erase(p, 6);
}

// "Save the selected N pages as images…" is the export of the selected pages: the shared opening
// "把选中的 " reads "Save the selected " for both of the page menu's labels.
void FixExportVerb(std::wstring& out) {
  const std::wstring opening = L"Save the selected ", ending = L" pages as images…";
  // The strict comparison of sizes demands something between opening and ending, and keeps the two
  // from overlapping.
  if (out.size() > opening.size() + ending.size() && out.compare(0, opening.size(), opening) == 0 &&
      out.compare(out.size() - ending.size(), ending.size(), ending) == 0)
    out.replace(0, 4, L"Export");
}

// "1 pages" -> "1 page" where the 1 is a whole number.
void FixSingularPage(std::wstring& out) {
  const std::wstring plural = L"1 pages";
  std::size_t at = out.find(plural);
  while (at != std::wstring::npos) {
    const std::size_t end = at + plural.size();
    // Leaves "11 pages", "0.1 pages" and "2,001 pages" alone, where the 1 is only the last digit.
    const bool wholeNumber = at == 0 || !(std::iswdigit(out[at - 1]) || out[at - 1] == L'.' || out[at - 1] == L',');
    const bool wordEnds = end == out.size() || !std::iswalpha(out[end]);
    if (wholeNumber && wordEnds) out.erase(end - 1, 1);
    at = out.find(plural, at + 1);
  }
}

// Runs while the names are still placeholders, so a Chinese file name in 「」 doesn't count as
// untranslated.
bool StillHoldsCjk(const std::wstring& work) {
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i] == kPieceMark) {
      ++i;  // skip the placeholder's number
      continue;
    }
    if (IsCjk(work[i])) return true;
  }
  return false;
}

// Runs of spaces become one space; spaces at both ends go.
std::wstring TidySpaces(const std::wstring& s) {
  std::wstring out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    if (c == L' ' && (out.empty() || out.back() == L' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == L' ') out.pop_back();
  return out;
}

}  // namespace

std::wstring ShowAsIs(const std::wstring& text) { return kShowAsIsMark + text; }

bool ContainsCjk(const std::wstring& text) {
  for (wchar_t c : text)
    if (IsCjk(c)) return true;
  return false;
}

bool ChooseEnglishUi(bool langSet, bool valueFits, const std::wstring& langValue, unsigned short uiLanguage) {
  if (langSet) {
    // The size is checked before the two letters are read; "EN" passes, "en-US" with its five
    // units chooses Chinese.
    if (!valueFits || langValue.size() != 2) return false;
    return std::towlower(langValue[0]) == L'e' && std::towlower(langValue[1]) == L'n';
  }
  return PRIMARYLANGID(uiLanguage) != LANG_CHINESE;
}

void BuildTranslationTables(std::map<std::wstring, std::wstring>& exact, PhraseList& phrases) {
  exact.clear();
  phrases.clear();
  for (const TranslationPair& pair : kTranslationTable) {
    // emplace keeps the first of two pairs with the same Chinese. The phrase list holds both, but
    // the stable sort leaves the earlier one in front, so it wins there too.
    exact.emplace(pair.chinese, pair.english);
    std::wstring chinese = pair.chinese;
    // A single character counts only as a whole text; as a phrase it would be replaced inside
    // unrelated words.
    if (chinese.size() > 1) phrases.emplace_back(std::move(chinese), pair.english);
  }
  std::stable_sort(phrases.begin(), phrases.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::wstring TranslateWithTables(const std::wstring& text, const std::map<std::wstring, std::wstring>& exact,
                                 const PhraseList& phrases, std::map<std::wstring, std::wstring>& cache) {
  if (!text.empty() && text[0] == kShowAsIsMark) return text.substr(1);
  if (text.empty() || !ContainsCjk(text) || HoldsMarkOrIcon(text)) return text;
  auto cached = cache.find(text);
  if (cached != cache.end()) return cached->second;

  std::wstring result;
  auto hit = exact.find(text);
  if (hit != exact.end()) {
    result = hit->second;
  } else {
    std::vector<std::wstring> pieces;
    std::wstring work = ProtectQuotedPieces(text, pieces);
    ReplacePhrases(work, phrases);
    if (StillHoldsCjk(work)) {
      // Starts again from the original text, as work may already be partly English.
      result = TidySpaces(text);
    } else {
      std::wstring out = BuildOutput(work, pieces);
      // Both of these look for the plural " pages", so they must run before FixSingularPage:
      // otherwise "Page 1 of 1 pages" would end up as "Page 1 of 1 page".
      FixPageCount(out);
      FixExportVerb(out);
      FixSingularPage(out);
      result = TidySpaces(out);
    }
  }
  // Tested before the insert, so the cache can reach 4001 entries; the next new text then empties
  // it first.
  if (cache.size() > kTranslateCacheLimit) cache.clear();
  cache[text] = result;
  return result;
}

// Takes no lock itself: the caller must hold gTranslateMutex, as Translate does.
void InitTranslations() {
  if (gTranslationsReady) return;
  gTranslationsReady = true;
  wchar_t value[16] = {};
  DWORD length = GetEnvironmentVariableW(L"TESSARO_LANG", value, 16);
  // When the buffer is too small the call returns the size it needs, which is more than 15, and
  // value must not be read.
  bool fits = length < 16;
  gEnglishUi = ChooseEnglishUi(length > 0, fits, fits ? std::wstring(value, length) : std::wstring(),
                               GetUserDefaultUILanguage());
  if (gEnglishUi) BuildTranslationTables(gTranslations, gTranslatePhrases);
}

std::wstring Translate(const std::wstring& text) {
  if (!text.empty() && text[0] == kShowAsIsMark) return text.substr(1);
  // Held through the lookup as well, because each miss writes to the shared cache.
  std::lock_guard<std::mutex> lock(gTranslateMutex);
  InitTranslations();
  if (!gEnglishUi) return text;
  return TranslateWithTables(text, gTranslations, gTranslatePhrases, gTranslateCache);
}
