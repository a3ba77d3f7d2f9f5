// The document dialogs on the window's real state: each command's dialog, and what its callback
// does with the chosen button and the typed text (go to page, watermark, password, bookmark,
// information and title); the plain rules behind them; the page choices of the export and print
// commands; and the printer of a print job whose thread cannot start.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <climits>

#include "commands/DocumentCommands.h"
#include "commands/DocumentDialogRules.h"
#include "commands/ExportRules.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "shell/Translate.h"
#include "support/HiddenMainWindow.h"
#include "view/Document.h"
#include "view/PageLayout.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

// Gives each test a hidden main window and a reset document state. A test usually calls Open, then
// a command that opens a dialog, then Answer, which runs the dialog's callback, and afterwards
// checks the globals the callback changed.
class DocumentDialogs : public testing::Test {
 protected:
  void SetUp() override {
    CreateHiddenMainWindow(L"DocumentDialogsTest");
    Reset();
  }
  void TearDown() override {
    // Reset runs while the window still exists: destroying a parent also destroys its children,
    // and gDialogEdit must not be left naming a window that is gone.
    Reset();
    DestroyHiddenMainWindow();
  }
  static void Reset() {
    if (gDialogEdit) DestroyWindow(gDialogEdit);
    // Answer writes to this handle whenever it is not null, so it must be cleared along with the
    // window.
    gDialogEdit = nullptr;
    ResetDocumentState();
  }
  // Builds the document in memory: one source with id 1 and `count` pages of 612 x 792 points.
  // Page ids start at 100, so the page shown as number 12 has index 11 and id 111.
  static void Open(int count, const std::string& password = "") {
    Source s;
    s.id = 1;
    s.pageCount = count;
    s.path = L"C:\\docs\\a.pdf";
    s.password = password;
    gDoc.sources.push_back(s);
    for (int i = 0; i < count; ++i) {
      PageItem p;
      p.id = 100 + i;
      p.sourceId = 1;
      p.pageIndex = i;
      p.widthPt = 612;
      p.heightPt = 792;
      gDoc.pages.push_back(p);
    }
    // Taken after the pages are in, so that they belong to the saved state and do not count as a
    // change.
    gSavedState = CaptureEditSnapshot();
  }
  // Chooses a button of the dialog on screen after typing into its input.
  static void Answer(int32_t button, const std::wstring& text = L"") {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(gDialogs.open && !gDialogs.closing);
    // The default text empties the input, so a test that wants to keep the offered text must pass
    // it again.
    if (gDialogEdit) SetWindowTextW(gDialogEdit, text.c_str());
    // The callback has run when this returns, and it may already have opened the next dialog, as
    // the password and title commands do.
    CloseDialog(button);
  }
  // A dialog that is still closing does not count, so true means that Answer can be used on it.
  static bool Showing(const std::wstring& title) { return gDialogs.open && !gDialogs.closing && gDialogs.spec.title == title; }
};

TEST(DocumentDialogRules, PageNumbersReadLikeWcstolAndSaturate) {
  // Leading blanks and one sign are accepted, then digits up to the first other character. "- 5"
  // gives 0 because the blank after the sign ends the number before any digit.
  std::pair<const wchar_t*, int32_t> numbers[] = {
      {L"12abc", 12}, {L"  +7", 7}, {L"\t-3", -3}, {L"abc", 0}, {L"", 0}, {L"- 5", 0},
      {L"99999999999", INT32_MAX}, {L"-99999999999", INT32_MIN}, {L"2147483647", INT32_MAX},
      {L"4294967308", INT32_MAX},  // naive 32-bit accumulation would wrap to 12
  };
  for (auto [text, value] : numbers) EXPECT_EQ(ParsePageNumber(text), value) << std::wstring(text).size();
  // The result is a zero-based index, or -1 when the text names no page from 1 to 20: "12abc"
  // reads as 12 and gives 11, while "letters" reads as 0 and gives -1.
  std::pair<const wchar_t*, int32_t> targets[] = {{L"12abc", 11}, {L"1", 0}, {L"20", 19}, {L"0", -1}, {L"-3", -1},
                                                  {L"99", -1}, {L"letters", -1}, {L"4294967308", -1}};
  for (auto [text, index] : targets) EXPECT_EQ(GoToPageTarget(text, 20), index);
}

TEST(DocumentDialogRules, WatermarkAfterTheDialog) {
  // `had` decides what the buttons mean: without a watermark 0 cancels and 1 adds; with one 0
  // removes, 1 cancels and 2 changes. The last row types the present text again, which is no
  // change.
  struct Case {
    bool had;
    int32_t button;
    std::wstring typed, current;
    bool changes;
    std::wstring result;
  } cases[] = {
      {false, 1, L"  仅供入职  ", L"", true, L"仅供入职"},
      {false, 1, L"   ", L"", false, L""},   // adding nothing changes nothing
      {false, 0, L"text", L"", false, L""},  // cancel
      {true, 0, L"old", L"old", true, L""},  // remove
      {true, 1, L"new", L"old", false, L""}, // cancel
      {true, 2, L" new ", L"old", true, L"new"},
      {true, 2, L"  ", L"old", true, L""},   // changing to nothing removes it
      {true, 2, L"old", L"old", false, L"old"},
  };
  for (const Case& c : cases) {
    // No row expects this mark, so a call that reports a change without writing the text fails.
    std::wstring text = L"?";
    EXPECT_EQ(WatermarkAfterDialog(c.had, c.button, c.typed, c.current, text), c.changes) << c.button << c.typed;
    // When nothing changes, the content of the output text is left open.
    if (c.changes) {
      EXPECT_EQ(text, c.result);
    }
  }
}

TEST(DocumentDialogRules, BookmarkPlaceAndOrigin) {
  // Each item is a title, a depth and a zero-based page. A bookmark for page 5 goes behind "two"
  // and both its descendants, before "nine", which is index 3.
  std::vector<OutlineItem> items = {{L"two", 0, 2}, {L"child", 1, 2}, {L"grandchild", 2, 3}, {L"nine", 0, 9}};
  EXPECT_EQ(BookmarkInsertIndex(items, 5), 3u);
  EXPECT_EQ(BookmarkInsertIndex(items, 1), 0u);
  EXPECT_EQ(BookmarkInsertIndex(items, 12), 4u);
  EXPECT_EQ(BookmarkInsertIndex({}, 0), 0u);
  // The pages here are out of order and one item has no page (-1). The place for page 4 is right
  // after "a", although "b" on page 0 comes later in the list.
  EXPECT_EQ(BookmarkInsertIndex({{L"a", 0, 1}, {L"nowhere", 0, -1}, {L"b", 0, 0}}, 4), 1u);

  Source file, crop;
  file.id = 3;
  crop.id = 8;
  crop.parentId = 3;
  // One entry per page of the crop: its page 1 came from page 6 of source 3, and that is where the
  // bookmark must point.
  crop.origins = {{3, 4}, {3, 6}};
  PageItem page;
  page.sourceId = 8;
  page.pageIndex = 1;
  int32_t sourceId = 0, pageIndex = 0;
  BookmarkOrigin(page, {file, crop}, sourceId, pageIndex);
  EXPECT_EQ(sourceId, 3);
  EXPECT_EQ(pageIndex, 6);
  page.pageIndex = 5;  // no origin recorded: the page's own source
  BookmarkOrigin(page, {file, crop}, sourceId, pageIndex);
  EXPECT_EQ(sourceId, 8);
  EXPECT_EQ(pageIndex, 5);
}

TEST(DocumentDialogRules, InformationTextAndButtons) {
  std::vector<std::pair<std::wstring, std::wstring>> rows = {{L"标题", L"Old"}, {L"作者", L"Ann"}, {L"主题", L""}};
  SaveSettings settings;
  // The size is converted from points: 612 / 72 x 25.4 = 215.9, shown as 216, and 792 gives 279.
  // The -1 leaves out the file size line, and the empty subject gets no line either.
  DocInfoDialog info = BuildDocInfoDialog(rows, settings, 12, -1, 612, 792, false);
  EXPECT_EQ(info.text, L"标题：Old\n作者：Ann\n页数：12\n这一页大小：216 × 279 毫米");
  EXPECT_EQ(info.buttons, (std::vector<std::wstring>{L"清掉作者等信息", L"改标题…", L"好"}));

  // With clearing already chosen, the button for it disappears, and even the empty subject is
  // listed as due to be cleared.
  settings.clearInfo = true;
  settings.title = L"New";
  info = BuildDocInfoDialog(rows, settings, 12, -1, 612, 792, false);
  EXPECT_EQ(info.text, L"标题：New\n作者：（存储时清掉）\n主题：（存储时清掉）\n页数：12\n这一页大小：216 × 279 毫米");
  EXPECT_EQ(info.buttons, (std::vector<std::wstring>{L"改标题…", L"好"}));

  // A title alone is nothing to clear, so that button is missing here too.
  info = BuildDocInfoDialog({{L"标题", L"T"}}, SaveSettings{}, 1, 2048, 595, 842, false);
  EXPECT_NE(info.text.find(L"大小："), std::wstring::npos);
  EXPECT_EQ(info.buttons, (std::vector<std::wstring>{L"改标题…", L"好"}));
  // The last argument, true, leaves only the closing button, although these rows hold an author
  // that could be cleared.
  EXPECT_EQ(BuildDocInfoDialog(rows, SaveSettings{}, 1, -1, 595, 842, true).buttons, std::vector<std::wstring>{L"好"});
}

// In English the labels and the program's own values are translated and the document's values
// are shown as they are, however Chinese they are; a huge value is cut.
TEST(DocumentDialogRules, InformationInEnglishKeepsTheDocumentsValues) {
  std::map<std::wstring, std::wstring> exact, cache;
  PhraseList phrases;
  BuildTranslationTables(exact, phrases);
  // Handed to BuildDocInfoDialog as its translator, so the English result is tested whatever
  // language the program is set to.
  auto english = [&](const std::wstring& text) { return TranslateWithTables(text, exact, phrases, cache); };
  // The values imitate the program's own wording, such as a keyword that reads like the page count
  // line. Translating a document's value by mistake would therefore show. Only the password row
  // holds a value that is the program's own.
  const std::vector<std::pair<std::wstring, std::wstring>> rows = {
      {L"标题", L"目录"},          {L"作者", L"删除"},          {L"主题", L"存储"},
      {L"关键词", L"页数：3"},     {L"制作软件", L"打印"},      {L"创建时间", L"2024-01-02 03:04"},
      {L"PDF 版本", L"1.7"},       {L"密码", L"有权限限制"}};
  DocInfoDialog info = BuildDocInfoDialog(rows, SaveSettings{}, 12, 2048, 612, 792, false, english);
  EXPECT_EQ(info.text, L"Title: 目录\nAuthor: 删除\nSubject: 存储\nKeywords: 页数：3\nCreator: 打印\n"
                       L"Created: 2024-01-02 03:04\nPDF version: 1.7\nPassword: " +
                           english(L"有权限限制") + L"\nPages: 12\nSize: 2 KB\nCurrent page size: 216 × 279 mm");
  EXPECT_FALSE(ContainsCjk(english(L"有权限限制")));

  SaveSettings cleared;
  cleared.clearInfo = true;
  cleared.title = std::wstring(100000, L'\u76EE');
  info = BuildDocInfoDialog(rows, cleared, 1, -1, 595, 842, false, english);
  // Exactly kDocInfoValueLimit characters survive from the 100000, followed by the ellipsis and
  // the line break.
  const std::wstring title = L"Title: " + std::wstring(kDocInfoValueLimit, L'\u76EE') + L"\u2026\n";
  EXPECT_EQ(info.text.compare(0, title.size(), title), 0);
  EXPECT_NE(info.text.find(L"Author: " + english(L"（存储时清掉）") + L"\n"), std::wstring::npos);
  // Once the information is to be cleared, the author's old value must not appear any more.
  EXPECT_EQ(info.text.find(L"删除"), std::wstring::npos);
}

TEST(ExportRules, PagesOfExportsAndPrinting) {
  std::vector<PageItem> pages(10);
  // Ids run from 1 to 10, so in the lists below an id equals the page number a user sees.
  for (int i = 0; i < 10; ++i) pages[i].id = i + 1;
  auto ids = [](const std::vector<PageItem>& list) {
    std::vector<int32_t> out;
    for (const PageItem& p : list) out.push_back(p.id);
    return out;
  };
  using V = std::vector<int32_t>;
  // A single selected page still exports the whole document; from two on, only the selection goes
  // out.
  EXPECT_EQ(ids(PagesForOfficeExport(pages, {pages[2]})), ids(pages));
  EXPECT_EQ(ids(PagesForOfficeExport(pages, {pages[2], pages[4]})), (V{3, 5}));

  std::vector<PageItem> selected = {pages[1], pages[3]};
  // Ranges count from 1 and are clipped to the ten pages, so {8, 12} prints 8 to 10. A reversed
  // range prints nothing, and overlapping ranges print the shared pages twice. `current` counts
  // from 0; 99 falls back to the last page.
  struct Case {
    DWORD flags;
    std::vector<PRINTPAGERANGE> ranges;
    int current;
    V expected;
  } cases[] = {
      {PD_PAGENUMS, {{8, 12}}, 0, {8, 9, 10}},
      {PD_PAGENUMS, {{5, 3}}, 0, {}},
      {PD_PAGENUMS, {{5, 3}, {1, 2}}, 0, {1, 2}},
      {PD_PAGENUMS, {{1, 3}, {2, 4}}, 0, {1, 2, 3, 2, 3, 4}},
      {PD_PAGENUMS, {}, 0, {}},
      {PD_SELECTION, {}, 0, {2, 4}},
      {PD_CURRENTPAGE, {}, 4, {5}},
      {PD_CURRENTPAGE, {}, 99, {10}},
      {PD_ALLPAGES, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(PagesToPrint(c.flags, c.ranges, pages, selected, c.current)), c.expected);
  EXPECT_EQ(ClampCopies(150), 99);
  EXPECT_EQ(ClampCopies(0), 1);
  EXPECT_EQ(ClampCopies(3), 3);
  // A selection is worth offering only when it holds some of the pages but not all of them.
  EXPECT_TRUE(OfferPrintSelection(3, 10));
  EXPECT_FALSE(OfferPrintSelection(0, 10));
  EXPECT_FALSE(OfferPrintSelection(10, 10));
}

TEST_F(DocumentDialogs, GoToPageGoesOnlyToPagesOfTheDocument) {
  Open(20);
  // Each of these texts leads to no page, and the selection must stay empty rather than move to
  // the nearest one.
  for (const wchar_t* text : {L"0", L"-3", L"99", L"letters"}) {
    CmdGoToPage();
    ASSERT_TRUE(Showing(L"前往页面"));
    EXPECT_EQ(gDialogs.spec.message, L"共 20 页");
    Answer(1, text);
    EXPECT_EQ(gSelection, std::set<int32_t>{}) << text;
  }
  CmdGoToPage();
  Answer(0, L"5");  // cancelled
  EXPECT_TRUE(gSelection.empty());
  CmdGoToPage();
  Answer(1, L"12abc");
  // "12abc" reads as page 12, which has index 11 and so id 111.
  EXPECT_EQ(gSelection, std::set<int32_t>{111});
}

TEST_F(DocumentDialogs, WatermarkIsTrimmedUndoableAndRemovable) {
  Open(2);
  CmdWatermark();
  ASSERT_TRUE(Showing(L"加水印"));
  EXPECT_EQ(gDialogs.spec.buttons, (std::vector<std::wstring>{L"取消", L"添加"}));
  Answer(1, L"  仅供办理入职使用 ");
  EXPECT_EQ(gDoc.settings.watermarkText, L"仅供办理入职使用");
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_TRUE(gDoc.edited);

  CmdWatermark();
  ASSERT_TRUE(Showing(L"加水印"));
  EXPECT_EQ(gDialogs.spec.editText, L"仅供办理入职使用");
  EXPECT_EQ(gDialogs.spec.buttons, (std::vector<std::wstring>{L"去掉水印", L"取消", L"更改"}));
  // With a watermark present the removing button comes first, which moves cancel from index 0 to
  // 1.
  EXPECT_EQ(gDialogs.spec.cancelIndex, 1);
  // Blank text counts as removal and makes an undo step of its own; undoing it brings back the
  // first text.
  Answer(2, L"   ");
  EXPECT_EQ(gDoc.settings.watermarkText, L"");
  EXPECT_EQ(gUndo.size(), 2u);
  UndoRedo(false);
  EXPECT_EQ(gDoc.settings.watermarkText, L"仅供办理入职使用");

  gBusy = true;
  // Clears the dialog answered above, so that gDialogs.open tells only whether the busy command
  // opened one.
  gDialogs = DialogState{};
  CmdWatermark();
  EXPECT_FALSE(gDialogs.open);
}

TEST_F(DocumentDialogs, PasswordIsSetOnlyWhenBothEntriesMatch) {
  Open(2);
  CmdSetPassword();
  ASSERT_TRUE(Showing(L"设置密码"));
  EXPECT_TRUE(gDialogs.spec.password);
  Answer(1, L"");
  EXPECT_TRUE(Showing(L"没有设置密码"));
  EXPECT_EQ(gDialogs.spec.message, L"密码不能是空的。");
  Answer(0);

  CmdSetPassword();
  Answer(1, L"Secret 1");
  ASSERT_TRUE(Showing(L"再输一次密码"));
  // Differs from the first entry in one capital letter, which must be enough to refuse it and
  // leave both the mode and the undo list alone.
  Answer(1, L"secret 1");
  EXPECT_TRUE(Showing(L"两次输的不一样"));
  EXPECT_EQ(gDoc.settings.passwordMode, PasswordMode::Keep);
  EXPECT_TRUE(gUndo.empty());
  Answer(0);

  CmdSetPassword();
  Answer(1, L"Geheim \x4E2D");
  Answer(1, L"Geheim \x4E2D");
  EXPECT_EQ(gDoc.settings.passwordMode, PasswordMode::Set);
  // The password is kept as UTF-8, where U+4E2D becomes the bytes E4 B8 AD.
  EXPECT_EQ(gDoc.settings.newPassword, "Geheim \xE4\xB8\xAD");
  EXPECT_EQ(gToast.text, L"存储后就要密码才能打开 · Ctrl+S 存储");
  EXPECT_TRUE(gDialogs.input.empty());  // the typed password is not kept in the dialog state

  CmdSetPassword();
  EXPECT_TRUE(Showing(L"更改密码"));
  Answer(0);
  CmdRemovePassword();
  ASSERT_TRUE(Showing(L"去掉密码？"));
  Answer(1);
  // The removed password was only set in this session and the source has none, so the mode returns
  // to Keep instead of Remove.
  EXPECT_EQ(gDoc.settings.passwordMode, PasswordMode::Keep);
  EXPECT_EQ(gToast.text, L"已去掉刚设的密码");
  gDialogs = DialogState{};
  CmdRemovePassword();  // nothing left to remove
  EXPECT_FALSE(gDialogs.open);
}

TEST_F(DocumentDialogs, RemovingTheSourcePasswordSetsRemove) {
  Open(2, "open sesame");
  ASSERT_TRUE(DocumentHasPassword());
  CmdRemovePassword();
  Answer(1);
  EXPECT_EQ(gDoc.settings.passwordMode, PasswordMode::Remove);
  EXPECT_EQ(gToast.text, L"存储后打开就不用密码了 · Ctrl+S 存储");
  // The source still holds its password, but the pending removal already counts.
  EXPECT_FALSE(DocumentHasPassword());
}

TEST_F(DocumentDialogs, BookmarkGoesAfterTheChildrenOfEarlierPages) {
  Open(12);
  // The outline is keyed by source id. For index 5 the new entry belongs between "child" on page 3
  // and "nine" on page 9, at position 2.
  gDoc.outline[1] = {{L"two", 0, 2}, {L"child", 1, 3}, {L"nine", 0, 9}};
  gCurrentPage = 5;
  CmdAddBookmark();
  ASSERT_TRUE(Showing(L"添加书签"));
  EXPECT_EQ(gDialogs.spec.editText, L"第 6 页");
  Answer(1, L"");  // an empty title adds nothing
  EXPECT_EQ(gDoc.outline[1].size(), 3u);
  CmdAddBookmark();
  Answer(1, L" Mine ");
  ASSERT_EQ(gDoc.outline[1].size(), 4u);
  // Unlike the watermark text, the title keeps its outer blanks.
  EXPECT_EQ(gDoc.outline[1][2].title, L" Mine ");
  EXPECT_EQ(gDoc.outline[1][2].page, 5);
  EXPECT_EQ(gDoc.outline[1][2].depth, 0);
  EXPECT_EQ(gViewMode, ViewMode::Toc);
  EXPECT_EQ(gToast.text, L"已添加书签");
  UndoRedo(false);
  EXPECT_EQ(gDoc.outline[1].size(), 3u);

  // The page went away while the dialog was open: nothing happens.
  CmdAddBookmark();
  // Index 5 is still valid after this, but it now names the following page, so the callback cannot
  // rely on the index alone.
  gDoc.pages.erase(gDoc.pages.begin() + 5);
  Answer(1, L"Gone");
  EXPECT_EQ(gDoc.outline[1].size(), 3u);
}

TEST_F(DocumentDialogs, InformationChangesTheTitleAndOffersOnlyOkWhileBusy) {
  Open(3);
  CmdDocInfo();
  ASSERT_TRUE(Showing(L"文稿信息"));
  // Both sides go through Translate, so the check holds in either language.
  EXPECT_NE(Translate(gDialogs.spec.message).find(Translate(L"页数：") + L"3\n"), std::wstring::npos);
  EXPECT_EQ(gDialogs.spec.buttons, (std::vector<std::wstring>{L"改标题…", L"好"}));
  Answer(0);
  ASSERT_TRUE(Showing(L"改标题"));
  Answer(1, L"Quarterly report");
  EXPECT_EQ(gDoc.settings.title, L"Quarterly report");
  EXPECT_EQ(gUndo.size(), 1u);

  CmdDocInfo();
  Answer(0);
  EXPECT_EQ(gDialogs.spec.editText, L"Quarterly report");
  Answer(1, L"Quarterly report");  // unchanged: no undo step
  EXPECT_EQ(gUndo.size(), 1u);

  // Looking at the information stays possible during a job; only the buttons that would change the
  // document go.
  gBusy = true;
  CmdDocInfo();
  ASSERT_TRUE(Showing(L"文稿信息"));
  EXPECT_EQ(gDialogs.spec.buttons, std::vector<std::wstring>{L"好"});
}

TEST_F(DocumentDialogs, PrinterIsReleasedWhenTheJobThreadCannotStart) {
  Open(2);
  auto saved = gLaunchJobThread;
  // Reports a failed start, so StartJob takes its error path at once and no thread touches the
  // job.
  gLaunchJobThread = [](Job*) { return false; };
  // A memory device context takes the printer's place, so the test needs no printer. The local
  // copy of the handle stays usable for checks after the job is moved away.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(GetObjectType(dc), 0u);
  Job job;
  job.kind = JobKind::Print;
  job.pages = gDoc.pages;
  job.printerDc = dc;
  StartJob(std::move(job), L"正在打印…");
  gLaunchJobThread = saved;
  // GetObjectType returns 0 for a handle that no longer exists, which shows that the context was
  // deleted.
  EXPECT_EQ(GetObjectType(dc), 0u);
  EXPECT_FALSE(gBusy);
  EXPECT_TRUE(Showing(L"没能打印"));
}

// Without any printer the print command says so in the window instead of doing nothing.
TEST_F(DocumentDialogs, PrintingWithoutAPrinterSaysSo) {
  DWORD needed = 0, count = 0;
  // Without a buffer the call only reports the bytes it would need; more than 0 means that a
  // printer exists.
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed > 0 || count > 0) GTEST_SKIP() << "a printer is installed: the system's print dialog would open";
  Open(2);
  PrintDocument();
  ASSERT_TRUE(Showing(L"没能打印"));
  EXPECT_NE(gDialogs.spec.message.find(L"打印机"), std::wstring::npos);
  EXPECT_FALSE(gBusy);
}

TEST_F(DocumentDialogs, AboutShowsTheVersion) {
  CmdAbout();
  ASSERT_TRUE(Showing(L"关于 Tessaro"));
  EXPECT_NE(gDialogs.spec.message.find(L"版本 "), std::wstring::npos);
}

// Every text the dialogs of these commands show translates completely.
TEST_F(DocumentDialogs, EveryDialogTextHasItsEnglish) {
  Open(3);
  std::vector<std::wstring> texts;
  auto collect = [&] {
    ASSERT_TRUE(gDialogs.open);
    const DialogSpec& spec = gDialogs.spec;
    texts.insert(texts.end(), {spec.title, spec.message, spec.placeholder});
    texts.insert(texts.end(), spec.buttons.begin(), spec.buttons.end());
  };
  auto closeWith = [&](int32_t button, const std::wstring& text) {
    // Collected before the answer, because answering may replace the dialog's texts with those of
    // the next one.
    collect();
    Answer(button, text);
  };
  CmdAbout();
  closeWith(0, L"");
  CmdGoToPage();
  closeWith(0, L"");
  CmdWatermark();
  // Sets a watermark so that the next call shows the other form of the dialog, where button 1
  // cancels.
  closeWith(1, L"x");
  CmdWatermark();
  closeWith(1, L"");
  CmdSetPassword();
  closeWith(1, L"");
  closeWith(0, L"");  // empty password message
  CmdSetPassword();
  closeWith(1, L"a");
  closeWith(1, L"b");
  closeWith(0, L"");  // mismatch message
  CmdRemovePassword();  // nothing to remove: no dialog
  // Set directly, without the two password dialogs, so that the removal dialog has something to
  // ask about.
  gDoc.settings.passwordMode = PasswordMode::Set;
  CmdRemovePassword();
  closeWith(0, L"");
  CmdAddBookmark();
  closeWith(0, L"");
  CmdDocInfo();
  // Button 0 is the one for changing the title, which opens the dialog closed on the next line.
  closeWith(0, L"");
  closeWith(0, L"");  // change title
  texts.push_back(BuildDocInfoDialog({{L"作者", L"A"}}, SaveSettings{}, 3, 4096, 612, 792, false).text);
  // Texts the calls above do not collect, such as toasts, progress lines and file dialog titles,
  // are copied here by hand. When one changes in the program, its copy must change too.
  texts.insert(texts.end(), {L"清掉作者等信息", L"（存储时清掉）", L"存储后就要密码才能打开 · Ctrl+S 存储",
                             L"存储后打开就不用密码了 · Ctrl+S 存储", L"已去掉刚设的密码", L"已添加书签",
                             L"存储时会清掉作者、软件、时间这些信息 · Ctrl+S 存储", L"第 2 页没能导出。",
                             L"没有要转的页。", L"文件写不进去。可能这个文件正被别的软件（比如 Word）打开着，或者这个文件夹不让写入。",
                             L"文件写不进去。可能这个文件正被别的软件（比如 Excel）打开着，或者这个文件夹不让写入。",
                             L"这几页上没有认得出的字，没有可以放进表格的内容。", L"第 3 页", L"导出为 Word", L"导出为 Excel",
                             L"Word 文档", L"Excel 表格", L"正在转成 Word…", L"正在转成 Excel…", L"导出为长图", L"JPEG 图片",
                             L"正在拼长图…", L"图片放在哪里", L"图片放在哪里（会新建一个文件夹）", L"正在导出图片…",
                             L"取出的图片放在哪里（会新建一个文件夹）", L"正在取出图片…", L"正在打印…",
                             L"这台电脑上还没有装打印机。先在 Windows 设置里添加一台打印机，再来打印。"});
  std::map<std::wstring, std::wstring> exact;
  PhraseList phrases;
  std::map<std::wstring, std::wstring> cache;
  // The tables are used directly, so missing English is found even when the program runs in
  // Chinese.
  BuildTranslationTables(exact, phrases);
  for (const std::wstring& text : texts) {
    if (text.empty()) continue;
    EXPECT_FALSE(ContainsCjk(TranslateWithTables(text, exact, phrases, cache))) << "no English for a text of "
                                                                                << text.size() << " characters";
  }
}

}  // namespace
