// The translation of UI text: the table, the exact and composed paths, the protection of quoted
// names, the cache bound and the choice of language.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <thread>

#include "shell/Translate.h"

namespace {

// Chinese interface texts go through the translator and are compared with the English expected.
// Most tests use this fixture, which builds the lookup tables before its first call and owns its
// cache, so they take the English path whatever the machine's language is and can inspect or alter
// the cache. The table's own rules are checked first, because the composed texts depend on the
// order and shape of its fragments. The last test calls the global Translate instead, whose
// language comes from the environment and whose state is shared by threads.
struct EnglishTables {
  std::map<std::wstring, std::wstring> exact;
  PhraseList phrases;
  std::map<std::wstring, std::wstring> cache;
  EnglishTables() { BuildTranslationTables(exact, phrases); }
  std::wstring operator()(const std::wstring& text) { return TranslateWithTables(text, exact, phrases, cache); }
};

TEST(TranslationTable, KeysAreUniqueAndPhrasesLongestFirstInTableOrder) {
  // insert reports false in second for a key already present, which names the repeated row.
  std::set<std::wstring> keys;
  for (const TranslationPair& pair : kTranslationTable) {
    EXPECT_TRUE(keys.insert(pair.chinese).second) << "twice: " << pair.chinese;
    EXPECT_NE(std::wstring(pair.english), L"") << pair.chinese;
  }
  EnglishTables t;
  // Equal sizes mean that no two rows fell together under one key in the map.
  EXPECT_EQ(t.exact.size(), kTranslationCount);
  // A single character would also match inside longer words, so those two keys serve only as whole
  // texts.
  ASSERT_EQ(t.phrases.size(), kTranslationCount - 2);  // all but the one-unit keys 好 and 底
  // Finds a key's row by a linear search. A key that is in no row gets kTranslationCount, one past
  // the last row.
  auto rowOf = [](const std::wstring& chinese) {
    for (std::size_t i = 0; i < kTranslationCount; ++i)
      if (chinese == kTranslationTable[i].chinese) return i;
    return kTranslationCount;
  };
  // Comparing neighbours is enough: if each pair is in order, the whole list is. Longest first
  // matters because a short phrase replaced early would break up a longer one that contains it.
  for (std::size_t i = 1; i < t.phrases.size(); ++i) {
    const auto& a = t.phrases[i - 1].first;
    const auto& b = t.phrases[i].first;
    ASSERT_GE(a.size(), b.size()) << i;
    if (a.size() == b.size()) {
      EXPECT_LT(rowOf(a), rowOf(b)) << "ties keep table order at " << i;
    }
  }
}

// Fragments keep the spaces and brackets that join them to the numbers and names around them,
// and whole texts translate to clean English.
TEST(TranslationTable, EnglishKeepsTheShapeOfEachFragment) {
  for (const TranslationPair& pair : kTranslationTable) {
    std::wstring zh = pair.chinese, en = pair.english;
    SCOPED_TRACE(zh);
    EXPECT_FALSE(ContainsCjk(en));
    // The skip leaves out all the shape checks below for such a row, while the check for Chinese
    // characters above still applies to it.
    if (en.rfind(L" — ", 0) == 0) continue;  // follows a quoted file name directly
    // A fragment ending in a space is followed by a number or a name. Without the space in the
    // English, "第 3 页" would become "Page3".
    if (zh.back() == L' ') {
      EXPECT_EQ(en.back(), L' ');
    }
    // " 页）" closes a page range: its English is the bare ")".
    if (zh.front() == L' ' && zh != L" 页）") {
      EXPECT_EQ(en.front(), L' ');
    }
    // Comparing the two answers demands the bracket on both sides or on neither. Composed texts
    // get straight quotes in the end, as in Saved "报告.pdf", so the fragments must still carry the
    // brackets that mark a name.
    EXPECT_EQ(zh.front() == L'」', en.front() == L'」');
    EXPECT_EQ(zh.back() == L'「', en.back() == L'「');
    EXPECT_EQ(zh.back() == L'…', en.back() == L'…');
    // Only the presence of a line break is compared, not how many there are.
    EXPECT_EQ(zh.find(L'\n') != std::wstring::npos, en.find(L'\n') != std::wstring::npos);
  }
}

TEST(Translate, ExactHitsGiveTheTableEnglishUntouched) {
  EnglishTables t;
  for (const TranslationPair& pair : kTranslationTable) {
    std::wstring zh = pair.chinese;
    // Keys without a CJK character ("Nimbrel", "Word、Excel、PPT") are never looked up.
    std::wstring expected = ContainsCjk(zh) ? pair.english : zh;
    EXPECT_EQ(t(zh), expected) << zh;
  }
  // One of the two keys left out of the phrase list; as a whole text it is still found in the
  // exact table.
  EXPECT_EQ(t(L"好"), L"OK");
  EXPECT_EQ(t(L"取消"), L"Cancel");
  EXPECT_EQ(t(L" 页"), L" pages");  // an exact hit is not tidied
}

// One input and the result wanted for it. Being wide literals, both can be compared with and
// printed beside the translator's result directly.
struct Composed {
  const wchar_t* input;
  const wchar_t* expected;
};

// None of these inputs is looked up as a whole: fragments are replaced, and numbers and Latin text
// between them pass through. "第 3 页，共 10 页" keeps its 3 and 10 and gains "Page " and " of " around
// them.
TEST(Translate, ComposedTextsTranslateWhole) {
  const Composed cases[] = {
      {L"第 3 页，共 10 页", L"Page 3 of 10"},
      {L"第 2 页，共 2 页 · 已编辑", L"Page 2 of 2 · Edited"},
      {L"（第 2–5 页）", L"(pages 2–5)"},
      {L"已合并 3 个窗口", L"Merged 3 window(s)"},
      {L"第 3 页没能导出。", L"Page 3 couldn't be exported."},
      {L"已删除 3 页 · Ctrl+Z 撤销", L"Deleted 3 page(s) · Ctrl+Z to undo"},
      {L"已裁掉 2 页的白边 · Ctrl+Z 撤销", L"Trimmed margins on 2 page(s) · Ctrl+Z to undo"},
      {L"已统一成 A4，共 4 页 · Ctrl+Z 撤销", L"Resized to A4: 4 page(s) · Ctrl+Z to undo"},
      {L"已拷贝 3 页 · 可以粘到文件夹或别的 Tessaro 窗口",
       L"Copied 3 pages · Paste them into a folder or another Tessaro window"},
      {L"新放的文字：16 点", L"New text size: 16 pt"},
      {L"选中 3 / 12 页", L"Selected 3 / 12 pages"},
      {L"把选中的 3 页存为新 PDF…", L"Save the selected 3 pages as a new PDF…"},
      {L"把选中的 3 页导出为图片…", L"Export the selected 3 pages as images…"},
      {L"report（已编辑） - Tessaro", L"report (Edited) - Tessaro"},
      {L"出了点问题，没做完（bad allocation）。", L"Something went wrong (bad allocation)."},
      {L"已更新到 1.2.0", L"Updated to version 1.2.0"},
      {L"已删除 1 张空白页 · Ctrl+Z 撤销", L"Deleted 1 blank page(s) · Ctrl+Z to undo"},
      {L"导出全部 12 页…", L"Export all 12 pages…"},
      {L"已导出 5 张图片", L"Exported 5 image(s)"},
      {L"只取出了 2 张图片，其余的没能存下，可能是磁盘满了。",
       L"Only 2 image(s) were extracted; the rest couldn't be saved. The disk may be full."},
      {L"第 4 页上签名或图片的文件读不出来，没有存储。",
       L"Page 4 has a signature or picture whose file can't be read, so nothing was saved."},
      {L"第 2 页上的标注、水印或页码画不出来，没有存储。",
       L"Page 2 has markup, a watermark or a page number that couldn't be drawn, so nothing was saved."},
      {L"页数：12\n大小：1.2 MB\n这一页大小：210 × 297 毫米\n密码：没有\n",
       L"Pages: 12\nSize: 1.2 MB\nCurrent page size: 210 × 297 mm\nPassword: None\n"},
  };
  EnglishTables t;
  for (const Composed& c : cases) EXPECT_EQ(t(c.input), c.expected) << c.input;
}

// Text between 「 and 」 is held out of the replacement, and the brackets come back as straight
// quotes. In "已存储「存储」" the same word stands outside and inside, and only the outer one is
// translated. An empty name gives two adjacent quotes.
TEST(Translate, QuotedNamesStayAsTheyAre) {
  const Composed cases[] = {
      {L"已存储「报告.pdf」", L"Saved \"报告.pdf\""},
      // The longer phrase (row 3) goes first; both bracket fragments join around the name.
      {L"表格里「姓名」这一栏填不进去（可能有字数限制，或者这个文件不许改）。",
       L"The form field \"姓名\" couldn't be filled in (there may be a length limit, or the file doesn't "
       L"allow changes)."},
      {L"「合同.docx」打开 Word 文件要电脑上装了 Microsoft Office 或 WPS。",
       L"\"合同.docx\" — opening Word files needs Microsoft Office or WPS installed."},
      {L"「合同」打开 Word、Excel、PPT 文件的功能还不能用。",
       L"\"合同\" — opening Word, Excel and PowerPoint files isn't available yet."},
      {L"要存储对「季度 报告」的修改吗？", L"Save changes to \"季度 报告\"?"},
      // A name made of table words is still not translated.
      {L"已存储「存储」", L"Saved \"存储\""},
      {L"已压缩：1.2 MB → 800 KB，存为「a.pdf」", L"Compressed: 1.2 MB → 800 KB, saved as \"a.pdf\""},
      {L"已存储「a.pdf」（合并后的文件没有密码）", L"Saved \"a.pdf\" (the combined file has no password)"},
      {L"已存储「a.pdf」（「手册」的书签超过 3000 个，只存了前 3000 个；合并后的文件没有密码）",
       L"Saved \"a.pdf\" (\"手册\" has more than 3000 bookmarks; only the first 3000 were saved; the combined file "
       L"has no password)"},
      {L"长图太长，分成了 3 张：「长.jpg」等",
       L"The long image was too long and was split into 3 images: \"长.jpg\" and others"},
      {L"已存储「」", L"Saved \"\""},
      {L"「a」「b」里一页都没有。", L"\"a\"\"b\" has no pages."},
      // The notes of files opened with less than all of them.
      {L"「地图」有 2 页太大，在这里画不出来，显示为空白。",
       L"\"地图\" has 2 page(s) too large to draw here; they are shown blank."},
      {L"「地图」有 3 页上的图片或别的部分太大，在这里画不出来，已经略去。",
       L"\"地图\" has 3 page(s) with a picture or another part too large to draw here; it was left out."},
      {L"「税表」的表格栏数太多，只能看，不能在这里填。",
       L"\"税表\" has too many form fields to fill in here; the form is shown only."},
      {L"「税表」的表格栏数太多，在这里画不出来，也不能填。", L"\"税表\" has too many form fields to draw or fill in here."},
      {L"「图纸」有的页上批注太多，在这里画不出来，这些页显示时没有批注。",
       L"\"图纸\" has pages with too many annotations to draw here; they are shown without them."},
  };
  EnglishTables t;
  for (const Composed& c : cases) EXPECT_EQ(t(c.input), c.expected) << c.input;
}

// Names and values from the user's files are shown as they are, even when they are words of the
// table; the program's own words around them are translated before the name goes in.
TEST(Translate, TextsMarkedAsIsComeBackUnmarkedAndUntranslated) {
  const wchar_t* names[] = {L"目录.pdf", L"删除", L"签名文件.pdf", L"目录", L"第 3 页，共 10 页", L"", L"  存储  ",
                            L"存储\u0001", L"\U0001F600 目录"};
  EnglishTables t;
  for (const wchar_t* name : names) {
    // Both routes must strip the marks: the tables here, and the global function in whichever
    // language it runs.
    EXPECT_EQ(t(ShowAsIs(name)), name) << name;
    EXPECT_EQ(Translate(ShowAsIs(name)), name) << name;
  }
  EXPECT_EQ(t(L"目录.pdf"), L"Outline.pdf");  // what an unmarked name would have turned into
  // The single entry belongs to the unmarked text above, so none of the marked names was put in
  // the cache.
  EXPECT_TRUE(t.cache.count(L"目录.pdf") == 1 && t.cache.size() == 1);
}

// The noun is singular only when the whole number before it is 1. 11 and 21 end in the same digit
// and stay plural, and in "选中 1 / 12 页" the number that counts is 12.
TEST(Translate, OnePageIsSingular) {
  const Composed cases[] = {
      {L"把选中的 1 页存为新 PDF…", L"Save the selected 1 page as a new PDF…"},
      {L"把选中的 11 页存为新 PDF…", L"Save the selected 11 pages as a new PDF…"},
      {L"把选中的 21 页存为新 PDF…", L"Save the selected 21 pages as a new PDF…"},
      {L"导出全部 1 页…", L"Export all 1 page…"},
      {L"第 1 页，共 1 页", L"Page 1 of 1"},
      {L"选中 1 / 12 页", L"Selected 1 / 12 pages"},
  };
  EnglishTables t;
  for (const Composed& c : cases) EXPECT_EQ(t(c.input), c.expected) << c.input;
}

// If Chinese is left over outside a quoted name, the partial result is dropped and the input comes
// back with its outer spaces removed and inner runs reduced to one. In the unclosed case 报告 counts
// as ordinary text and is such a remainder.
TEST(Translate, UntranslatableTextStaysChineseAndTidied) {
  const Composed cases[] = {
      {L"未知的文字", L"未知的文字"},
      {L"  未知   的文字 ", L"未知 的文字"},
      {L"存储 未知", L"存储 未知"},                 // never half translated
      {L"已存储「报告.pdf", L"已存储「报告.pdf"},  // no closing bracket: the name is not protected
  };
  EnglishTables t;
  for (const Composed& c : cases) EXPECT_EQ(t(c.input), c.expected) << c.input;
}

TEST(Translate, TextsWithoutCjkOrWithIconsComeBackUnchanged) {
  // Each of these either has no CJK character or contains a control or private-use character. They
  // return before any tidying, so "  12 / 30  " keeps its spaces. U+F8FF is the last code point of
  // the private-use range.
  const wchar_t* cases[] = {L"", L"Tessaro", L"Word、Excel、PPT", L"  12 / 30  ", L"\uE700 存储",
                            L"存储\u0001", L"\uF8FF取消"};
  EnglishTables t;
  for (const wchar_t* text : cases) EXPECT_EQ(t(text), text) << text;
  // Such texts take no room in the cache either.
  EXPECT_TRUE(t.cache.empty());
}

TEST(Translate, CacheIsEmptiedWhenItOutgrowsItsBound) {
  EnglishTables t;
  auto text = [](int i) { return L"第 " + std::to_wstring(i) + L" 页，共 9999 页"; };
  // Running up to and including the limit stores one text more than the limit. The size is checked
  // only when the next new text arrives, so this overshoot by one is expected.
  for (int i = 0; i <= static_cast<int>(kTranslateCacheLimit); ++i) t(text(i));
  EXPECT_EQ(t.cache.size(), kTranslateCacheLimit + 1);
  EXPECT_EQ(t(text(5000)), L"Page 5000 of 9999");  // the 4002nd distinct text
  // The whole cache was dropped and only the new text stored; no older entries are kept.
  EXPECT_EQ(t.cache.size(), 1u);
  EXPECT_EQ(t(text(5000)), L"Page 5000 of 9999");
  EXPECT_EQ(t.cache.size(), 1u);
  // A repeated text is answered from the cache.
  t.cache[L"取消"] = L"from the cache";
  // 取消 has an exact entry, "Cancel", so getting the planted value shows that the cache is asked
  // before the table.
  EXPECT_EQ(t(L"取消"), L"from the cache");
}

TEST(Translate, LanguageFollowsTessaroLangThenTheUiLanguage) {
  const LANGID zh = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  const LANGID zhTw = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL);
  const LANGID en = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  const LANGID de = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
  // set says whether the variable exists and fits whether its value could be read whole. When it
  // is set, only "en" in any letter case gives English, and the interface language is ignored:
  // "english" gives Chinese even on an English system. When it is not set, both Chinese variants
  // give Chinese and the other languages tried give English.
  struct Case {
    bool set;
    bool fits;
    const wchar_t* value;
    LANGID ui;
    bool english;
  } cases[] = {
      {true, true, L"en", zh, true},   {true, true, L"EN", zh, true},     {true, true, L"eN", zhTw, true},
      {true, true, L"zh", en, false},  {true, true, L"english", en, false}, {true, true, L"e", de, false},
      {true, false, L"", en, false},  // too long to read: not "en"
      {false, true, L"", zh, false},   {false, true, L"", zhTw, false},   {false, true, L"", en, true},
      {false, true, L"", de, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseEnglishUi(c.set, c.fits, c.value, c.ui), c.english) << c.value << " ui " << c.ui;
}

// Registered twice by CTest, with TESSARO_LANG=en and TESSARO_LANG=zh.
TEST(GlobalTranslate, FollowsTheEnvironmentAndIsSafeAcrossThreads) {
  wchar_t value[16] = {};
  // The call returns 0 for a missing variable, the length without the terminator when the value
  // fits, and otherwise the size needed including it. A value of 15 characters gives 15 and fits;
  // one of 16 gives 17, and then the buffer must not be read.
  DWORD n = GetEnvironmentVariableW(L"TESSARO_LANG", value, 16);
  bool english = ChooseEnglishUi(n > 0, n < 16, n < 16 ? value : L"", GetUserDefaultUILanguage());
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes only its own element and the vector never
  // reallocates under them.
  std::vector<std::wstring> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&results, i] {
      // All eight threads ask for the same texts in the same order, so they compete for the same
      // entries. Only the last result, for k = 199, is kept and checked.
      for (int k = 0; k < 200; ++k) results[i] = Translate(L"第 " + std::to_wstring(k) + L" 页，共 200 页");
    });
  // The threads hold a reference to results, so they must end before it is read or goes out of
  // scope.
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, english ? L"Page 199 of 200" : L"第 199 页，共 200 页");
  EXPECT_EQ(Translate(L"好"), english ? L"OK" : L"好");
  EXPECT_EQ(Translate(L"Tessaro"), L"Tessaro");
  // A marked name reads the same in both languages, while the same name unmarked changes in
  // English.
  EXPECT_EQ(Translate(ShowAsIs(L"目录.pdf")), L"目录.pdf");
  EXPECT_EQ(Translate(L"目录.pdf"), english ? L"Outline.pdf" : L"目录.pdf");
}

}  // namespace
