// The six bar menus and the toolbar's popups as data over the states that decide their labels,
// enabling and check marks; and every text they show has its English.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/CommandPopups.h"
#include "commands/CommonSource.h"
#include "commands/MenuBar.h"
#include "shell/Toast.h"
#include "shell/Translate.h"
#include "view/ContextMenu.h"

namespace {

using Labels = std::set<std::wstring>;

// Joins the menus in title order. They are built anew on each call, so the items can be moved out
// of the temporary list, and a changed context shows in the next call.
std::vector<MenuItem> AllBarItems(const MenuContext& c) {
  std::vector<MenuItem> all;
  for (int i = 0; i < kBarMenuCount; ++i)
    for (MenuItem& item : BarMenuFor(i, c)) all.push_back(std::move(item));
  return all;
}

// Separators are skipped because they count as enabled. As the result is a set, a label that
// stands in two menus appears once, and it is enough that one of them is enabled.
Labels EnabledLabels(const MenuContext& c) {
  Labels out;
  for (const MenuItem& item : AllBarItems(c))
    if (!item.separator && item.enabled) out.insert(item.label);
  return out;
}

// Separators need no filter here, as they are never checked; the shortcut test below holds them to
// that.
Labels CheckedLabels(const MenuContext& c) {
  Labels out;
  for (const MenuItem& item : AllBarItems(c))
    if (item.checked) out.insert(item.label);
  return out;
}

bool Has(const MenuContext& c, const std::wstring& label) {
  for (const MenuItem& item : AllBarItems(c))
    if (item.label == label) return true;
  return false;
}

// False both for a disabled entry and for a label that is not in the menus at all, so a misspelt
// label would pass an EXPECT_FALSE. Has tells the two apart.
bool Enabled(const MenuContext& c, const std::wstring& label) { return EnabledLabels(c).count(label) > 0; }

// A document in its plain state, with nothing selected and no history. current counts from 0, so
// the default is the third page of five.
MenuContext Pages(int count = 5, int current = 2) {
  MenuContext c;
  c.pageCount = count;
  c.currentPage = current;
  return c;
}

// Entries enabled with or without pages and also during a job. The full screen label is the one
// shown outside full screen, so this set fits only contexts that leave fullScreen unset.
const Labels kAlways = {L"关于 Tessaro", L"设为默认 PDF 软件…", L"退出 Tessaro", L"关闭窗口",
                        L"夜间模式",     L"进入全屏幕",         L"合并所有窗口"};
// These need a second tab and stay disabled in a context with the default single one.
const Labels kTabEntries = {L"显示上一个标签", L"显示下一个标签", L"把标签移到新窗口"};

Labels Union(Labels a, const Labels& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(BarMenus, TheSixMenusInTitleOrderWithTheirShortcuts) {
  const std::vector<std::wstring> titles(kBarTitleTexts, kBarTitleTexts + kBarMenuCount);
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"Tessaro", L"文件", L"编辑", L"显示", L"前往", L"工具"}));
  // The sizes include separators, so adding or removing either an entry or a line changes them.
  const size_t sizes[kBarMenuCount] = {5, 23, 14, 21, 9, 22};
  MenuContext c = Pages();
  for (int i = 0; i < kBarMenuCount; ++i) EXPECT_EQ(BarMenuFor(i, c).size(), sizes[i]) << i;
  // An index on either side of the valid range gives an empty menu.
  EXPECT_TRUE(BarMenuFor(6, c).empty());
  EXPECT_TRUE(BarMenuFor(-1, c).empty());

  std::map<std::wstring, std::wstring> shortcuts;
  for (const MenuItem& item : AllBarItems(c)) {
    if (item.separator) {
      // What a separator is: no text, no shortcut, no action, not checked, but enabled. Code that
      // counts enabled entries must therefore test for separators first.
      EXPECT_TRUE(item.label.empty() && item.shortcut.empty() && !item.action && item.enabled && !item.checked);
      continue;
    }
    // Disabled entries have an action too, so enabling decides alone whether an entry can be used.
    EXPECT_TRUE(static_cast<bool>(item.action)) << item.label;
    if (!item.shortcut.empty()) shortcuts[item.label] = item.shortcut;
  }
  const std::map<std::wstring, std::wstring> expected = {
      {L"退出 Tessaro", L"Ctrl+Q"},     {L"打开…", L"Ctrl+O"},           {L"存储", L"Ctrl+S"},
      {L"存储为…", L"Ctrl+Shift+S"},    {L"文稿信息…", L"Ctrl+I"},       {L"打印…", L"Ctrl+P"},
      {L"关闭窗口", L"Ctrl+W"},         {L"撤销", L"Ctrl+Z"},            {L"重做", L"Ctrl+Y"},
      {L"拷贝", L"Ctrl+C"},             {L"全选页面", L"Ctrl+A"},        {L"删除页面", L"Delete"},
      {L"查找…", L"Ctrl+F"},            {L"查找下一个", L"Ctrl+G"},      {L"查找上一个", L"Ctrl+Shift+G"},
      {L"仅内容", L"Ctrl+1"},           {L"缩略图", L"Ctrl+2"},          {L"目录", L"Ctrl+3"},
      {L"联系表", L"Ctrl+4"},           {L"放大", L"Ctrl+="},            {L"缩小", L"Ctrl+-"},
      {L"适合页宽", L"Ctrl+0"},         {L"进入全屏幕", L"F11"},         {L"显示上一个标签", L"Ctrl+Shift+Tab"},
      {L"显示下一个标签", L"Ctrl+Tab"}, {L"上一页", L"←"},               {L"下一页", L"→"},
      {L"第一页", L"Home"},             {L"最后一页", L"End"},           {L"前往页面…", L"Ctrl+Alt+G"},
      {L"添加书签", L"Ctrl+D"},         {L"向左旋转", L"Ctrl+L"},        {L"向右旋转", L"Ctrl+R"},
      {L"显示标记工具栏", L"Ctrl+Shift+A"}, {L"裁剪", L"Ctrl+K"},
  };
  // Comparing the whole map also catches an entry that gains a shortcut, not just one that loses
  // or changes it.
  EXPECT_EQ(shortcuts, expected);
}

TEST(BarMenus, WithoutPagesOnlyTheEntriesThatNeedNoDocumentAreEnabled) {
  MenuContext c;  // no pages, one tab
  // Besides opening a file, the ID card copy works here because it makes its own page from photos.
  EXPECT_EQ(EnabledLabels(c), Union(kAlways, {L"打开…", L"身份证复印件…"}));
  c.tabCount = 3;
  EXPECT_EQ(EnabledLabels(c), Union(Union(kAlways, kTabEntries), {L"打开…", L"身份证复印件…"}));
  c.textSelection = true;  // copy and highlight follow the text selection alone
  EXPECT_TRUE(Enabled(c, L"拷贝"));
  EXPECT_TRUE(Enabled(c, L"高亮选中的文字"));
}

TEST(BarMenus, WithPagesEverythingButWhatNeedsASelectionHistoryOrHitsIsEnabled) {
  MenuContext c = Pages();
  // The expected set is every label minus the listed ones, so a new entry is taken to be enabled
  // with pages until it is added to the list.
  Labels all;
  for (const MenuItem& item : AllBarItems(c))
    if (!item.separator) all.insert(item.label);
  Labels disabled = {L"去掉密码…", L"把选中的页存为新 PDF…", L"撤销", L"重做", L"拷贝", L"删除页面",
                     L"查找下一个", L"查找上一个", L"高亮选中的文字"};
  disabled.insert(kTabEntries.begin(), kTabEntries.end());
  Labels expected;
  for (const std::wstring& label : all)
    if (!disabled.count(label)) expected.insert(label);
  EXPECT_EQ(EnabledLabels(c), expected);

  // Setting the three flags together is enough for undo, redo and both search steps, without any
  // other change to the context.
  c.canUndo = c.canRedo = c.searchHits = true;
  for (const wchar_t* label : {L"撤销", L"重做", L"查找下一个", L"查找上一个"}) EXPECT_TRUE(Enabled(c, label)) << label;
}

TEST(BarMenus, WhileBusyOnlyReadingViewAndGoEntriesStayEnabled) {
  MenuContext c = Pages();
  c.busy = true;
  // A selection and a history are present, so deleting, undoing and redoing would be enabled but
  // for the job; their absence from the set below is due to busy alone.
  c.selected = 1;
  c.canUndo = c.canRedo = true;
  Labels expected = {L"文稿信息…", L"全选页面", L"朗读这一页", L"查找…", L"仅内容", L"缩略图", L"目录",
                     L"联系表", L"单页", L"双页", L"放大", L"缩小", L"适合页宽", L"适合整页", L"实际大小",
                     L"上一页", L"下一页", L"第一页", L"最后一页", L"前往页面…", L"显示标记工具栏"};
  EXPECT_EQ(EnabledLabels(c), Union(kAlways, expected));
}

// The save entry names its count from one page on. The trim entry changes its label only for
// several pages: with one selected it still reads as with none.
TEST(BarMenus, SelectedPagesNameTheirCountAndTheTrimEntry) {
  struct Case {
    int selected;
    const wchar_t* saveSelection;
    const wchar_t* trim;
    bool deleteEnabled;
  };
  const Case cases[] = {
      {0, L"把选中的页存为新 PDF…", L"裁掉白边", false},
      {1, L"把选中的 1 页存为新 PDF…", L"裁掉白边", true},
      {3, L"把选中的 3 页存为新 PDF…", L"裁掉选中页的白边", true},
  };
  for (const Case& k : cases) {
    MenuContext c = Pages();
    c.selected = k.selected;
    SCOPED_TRACE(k.selected);
    EXPECT_TRUE(Has(c, k.saveSelection));
    EXPECT_EQ(Enabled(c, k.saveSelection), k.selected >= 1);
    EXPECT_TRUE(Enabled(c, k.trim));
    EXPECT_EQ(Enabled(c, L"删除页面"), k.deleteEnabled);
  }
}

// Without a selection the sheet has no page for the rotate entries to turn, so they are disabled
// until one page is selected. Zoom, crop and redact are checked only for being off.
TEST(BarMenus, TheContactSheetDisablesZoomCropAndRedactAndRotatesOnlyASelection) {
  MenuContext c = Pages();
  c.viewMode = ViewMode::Sheet;
  c.twoUp = true;
  for (const wchar_t* label : {L"放大", L"缩小", L"适合页宽", L"适合整页", L"实际大小", L"裁剪", L"涂黑", L"向左旋转",
                               L"向右旋转"})
    EXPECT_FALSE(Enabled(c, label)) << label;
  EXPECT_EQ(CheckedLabels(c), Labels{L"联系表"});  // neither one nor two pages in the sheet
  c.selected = 1;
  EXPECT_TRUE(Enabled(c, L"向左旋转"));
  EXPECT_TRUE(Enabled(c, L"向右旋转"));

  MenuContext reading = Pages();
  reading.viewMode = ViewMode::Content;
  reading.twoUp = true;
  // The view mode and the one or two page layout are separate choices, so outside the sheet one
  // entry of each group is checked.
  EXPECT_EQ(CheckedLabels(reading), (Labels{L"仅内容", L"双页"}));
}

TEST(BarMenus, LabelsAndChecksFollowTheState) {
  // The context is changed step by step, so later checks run with the earlier flags still set.
  // Page 0 has nothing before it, and index 4 of 5 pages nothing after it.
  MenuContext c = Pages(5, 0);
  EXPECT_FALSE(Enabled(c, L"上一页"));
  EXPECT_TRUE(Enabled(c, L"下一页"));
  c.currentPage = 4;
  EXPECT_TRUE(Enabled(c, L"上一页"));
  EXPECT_FALSE(Enabled(c, L"下一页"));

  EXPECT_TRUE(Has(c, L"朗读这一页"));
  c.textSelection = true;
  EXPECT_TRUE(Has(c, L"朗读选中的文字"));
  // Speaking wins over the text selection that is still set: the entry offers to stop, not to read
  // the selection.
  c.speaking = true;
  EXPECT_TRUE(Has(c, L"停止朗读"));
  EXPECT_TRUE(Enabled(c, L"停止朗读"));

  EXPECT_TRUE(Has(c, L"设置密码…"));
  c.hasPassword = true;
  EXPECT_TRUE(Has(c, L"更改密码…"));
  EXPECT_TRUE(Enabled(c, L"去掉密码…"));

  c.markupBar = c.fullScreen = c.watermark = true;
  c.nightMode = c.ocrOnSave = c.pageNumbers = true;
  for (const wchar_t* label : {L"隐藏标记工具栏", L"退出全屏幕", L"水印…"}) EXPECT_TRUE(Has(c, label)) << label;
  // The markup bar, full screen and the watermark show their state in their labels and are missing
  // here; the other three flags set a check mark. Thumbnails and single page are checked because
  // they are the defaults.
  EXPECT_EQ(CheckedLabels(c), (Labels{L"缩略图", L"单页", L"夜间模式", L"认字：存储时让扫描页能搜索", L"页码"}));
}

// With the mode left alone, the pages must all come from one file that has a password. The derived
// source leads through its parentId to source 1, so pages a and c count as one file, while a and b
// are two. No pages give false. Set and Remove decide by themselves, whatever the sources hold.
TEST(BarMenus, DocumentPasswordFollowsTheModeOrTheOneSource) {
  Source locked, open;
  locked.id = 1;
  locked.password = "pw";
  open.id = 2;
  Source derived;
  derived.id = 3;
  derived.parentId = 1;
  PageItem a, b, c;
  a.sourceId = 1;
  b.sourceId = 2;
  c.sourceId = 3;
  const std::vector<Source> sources = {locked, open, derived};
  SaveSettings keep, set, removed;
  set.passwordMode = PasswordMode::Set;
  removed.passwordMode = PasswordMode::Remove;
  EXPECT_TRUE(DocumentHasPasswordFor(keep, {a, c}, sources));  // a crop result counts as its file
  EXPECT_FALSE(DocumentHasPasswordFor(keep, {a, b}, sources));
  EXPECT_FALSE(DocumentHasPasswordFor(keep, {b}, sources));
  EXPECT_FALSE(DocumentHasPasswordFor(keep, {}, sources));
  EXPECT_TRUE(DocumentHasPasswordFor(set, {b}, sources));
  EXPECT_FALSE(DocumentHasPasswordFor(removed, {a}, sources));
}

TEST(ToolbarPopups, ItemsLabelsAndEnabling) {
  // Turns a popup into plain texts, with "-" for a separator and " (off)" after a disabled entry,
  // so one comparison covers order, labels and enabling.
  auto labels = [](const std::vector<MenuItem>& items) {
    std::vector<std::wstring> out;
    for (const MenuItem& i : items) out.push_back(i.separator ? L"-" : i.label + (i.enabled ? L"" : L" (off)"));
    return out;
  };
  using V = std::vector<std::wstring>;
  EXPECT_EQ(labels(SaveSelectionMenuItems(0, false)), (V{L"把选中的页存为新 PDF… (off)", L"每一页存成单独的 PDF…"}));
  EXPECT_EQ(labels(SaveSelectionMenuItems(3, false)), (V{L"把选中的 3 页存为新 PDF…", L"每一页存成单独的 PDF…"}));
  EXPECT_EQ(labels(SaveSelectionMenuItems(3, true)),
            (V{L"把选中的 3 页存为新 PDF… (off)", L"每一页存成单独的 PDF… (off)"}));
  EXPECT_EQ(labels(ExportMenuItems(2, 12, false)), (V{L"导出全部 12 页…", L"只导出选中的 2 页…"}));
  // The share popup names a selection only when it is partial.
  EXPECT_EQ(labels(ShareMenuItems(12, 12, false)),
            (V{L"压缩…", L"导出为图片…", L"导出为长图…", L"取出全部图片…", L"导出为 Word…", L"导出为 Excel…", L"-",
               L"把选中的页存为新 PDF… (off)", L"每一页存成单独的 PDF…", L"-", L"添加文件…"}));
  // Index 7 is the save entry, after six export entries and a separator. With 2 of 12 pages it
  // names the count even while busy, when it is disabled.
  EXPECT_EQ(labels(ShareMenuItems(2, 12, true))[7], L"把选中的 2 页存为新 PDF… (off)");
  EXPECT_EQ(labels(ShareMenuItems(2, 12, false))[7], L"把选中的 2 页存为新 PDF…");
  EXPECT_EQ(labels(ViewMenuItems(ViewMode::Sheet, false)), (V{L"仅内容", L"缩略图", L"目录", L"联系表", L"-", L"单页", L"双页"}));

  // The first argument is the zoom in percent, the second its relation to the page width, where
  // 1.0 checks the fit entry. Index 6 is 125 %, after two fit entries, a separator and three
  // smaller steps; both marks can be set at once.
  std::vector<MenuItem> zoom = ZoomMenuItems(125, 1.0);
  EXPECT_EQ(labels(zoom), (V{L"适合页宽", L"适合整页", L"-", L"50%", L"75%", L"100%", L"125%", L"150%", L"200%",
                             L"300%", L"400%"}));
  EXPECT_EQ(zoom[0].shortcut, L"Ctrl+0");
  EXPECT_TRUE(zoom[0].checked);
  EXPECT_TRUE(zoom[6].checked);
  EXPECT_FALSE(zoom[5].checked);
  // A difference of 0.0000015 already counts as not fitting, so the tolerance is smaller than
  // that.
  EXPECT_FALSE(ZoomMenuItems(118, 1.0000015)[0].checked);

  std::vector<MenuItem> shapes = ShapesMenuItems(ToolKind::Box);
  EXPECT_EQ(labels(shapes), (V{L"箭头", L"方框", L"椭圆"}));
  EXPECT_TRUE(shapes[1].checked && !shapes[0].checked && !shapes[2].checked);
}

// Every text that the menus, popups, toolbar and status line show translates completely.
TEST(CommandTexts, EveryShownTextHasItsEnglish) {
  // One cache serves all the texts, as it does not depend on which menu a text comes from.
  std::map<std::wstring, std::wstring> exact;
  PhraseList phrases;
  std::map<std::wstring, std::wstring> cache;
  BuildTranslationTables(exact, phrases);
  // Texts that no menu holds, among them the pieces around the page number field, which have to
  // translate on their own as well as within a whole sentence.
  std::vector<std::wstring> texts = {kNotAvailableText, L"新放的文字：16 点", L"在页面上点一下，就在那里打字",
                                     L"设好了：以后双击 PDF 就用 Tessaro 打开", L"搜索", L"选择文件…", L"存储",
                                     L"没找到", L"第 ", L" 页，共 12 页", L"第 3 页，共 12 页 · 已编辑",
                                     L"选中 3 / 12 页 · 已编辑", FormatPageCount(12)};
  // Goes through the command numbers 0 to 26; a command without a tooltip gives null and is left
  // out. A command numbered 27 or higher needs this limit raised.
  for (int cmd = 0; cmd < 27; ++cmd)
    if (const wchar_t* tip = GetCmdTooltip(static_cast<Cmd>(cmd))) texts.push_back(tip);
  // Four states that together bring out the alternative labels: plain, several pages with the
  // switches on, selected text, and one page, whose wording may differ from that for several.
  std::vector<MenuContext> states(4, Pages());
  states[1].selected = 3;
  states[1].speaking = states[1].hasPassword = states[1].markupBar = states[1].watermark = true;
  states[1].fullScreen = true;
  states[2].textSelection = true;
  states[3].selected = 1;
  for (const MenuContext& c : states)
    for (const MenuItem& item : AllBarItems(c)) texts.insert(texts.end(), {item.label, item.shortcut});
  // Popups are asked for with one page as well as several for the same reason, and the mark menu
  // for a text mark and for ink.
  for (const auto& items : {SaveSelectionMenuItems(2, false), ExportMenuItems(2, 12, false), ViewMenuItems(ViewMode::Thumbnails, false),
                            ZoomMenuItems(100, 1), ShareMenuItems(2, 12, false), ShapesMenuItems(ToolKind::Pen),
                            SaveSelectionMenuItems(1, false), ExportMenuItems(1, 12, false),
                            ShareMenuItems(1, 12, false),
                            EmptySpaceMenuItems(true, false), PageMenuItems(1, false), PageMenuItems(3, false),
                            OutlineMenuItems(true, false, 3, 0), TextSelectionMenuItems(false),
                            MarkMenuItems(5, MarkupKind::FreeText, false), MarkMenuItems(5, MarkupKind::Ink, false)})
    for (const MenuItem& item : items) texts.insert(texts.end(), {item.label, item.shortcut});
  for (const std::wstring& text : texts) {
    // Separators and entries without a shortcut add empty texts, which need no translation.
    if (text.empty()) continue;
    std::wstring english = TranslateWithTables(text, exact, phrases, cache);
    // Only leftover Chinese characters are looked for, so a text translated in part fails, while
    // the wording of the English is not judged.
    EXPECT_FALSE(ContainsCjk(english)) << "no English for: " << text;
  }
}

}  // namespace
