/*
 * Turns what was typed or clicked in a document dialog into a page index, a watermark text, an
 * outline position or the information text. The functions keep no state and never touch the open
 * document: the caller passes in pages, sources and settings and applies the answer itself. A
 * typed number passes through ParsePageNumber into GoToPageTarget. A bookmark goes through
 * BookmarkOrigin first, because BookmarkInsertIndex compares pages in the numbering of the source
 * that owns the outline.
 */
#include "commands/DocumentDialogRules.h"

#include <cstdio>
#include <cwctype>
#include <limits>

#include "engine/FileHelpers.h"
#include "shell/UiText.h"

int32_t ParsePageNumber(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  int64_t value = 0;
  // The negative range reaches one further: 2147483648 is allowed after a minus, 2147483647
  // otherwise. Counting in 64 bits leaves room for one more digit before the comparison.
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > limit) {
      value = limit;  // saturate, and keep reading digits without growing
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t GoToPageTarget(const std::wstring& text, int32_t pageCount) {
  int32_t n = ParsePageNumber(text);
  // With 10 pages, 3 gives index 2, while 0, 11 and text without digits (parsed as 0) give -1.
  return n >= 1 && n <= pageCount ? n - 1 : -1;
}

std::wstring TrimWhite(const std::wstring& text) {
  // The end is cut first, so text of nothing but white space leaves end at 0 and yields an empty
  // string.
  size_t end = text.size();
  while (end > 0 && std::iswspace(text[end - 1])) --end;
  size_t start = 0;
  while (start < end && std::iswspace(text[start])) ++start;
  return text.substr(start, end - start);
}

bool WatermarkAfterDialog(bool hadWatermark, int32_t button, const std::wstring& typed, const std::wstring& current,
                          std::wstring& newText) {
  if (hadWatermark) {
    if (button == 0)
      newText.clear();
    else if (button == 2)
      newText = TrimWhite(typed);
    else
      return false;
  } else {
    if (button != 1) return false;
    newText = TrimWhite(typed);
  }
  // newText is already filled when equal text makes this false, so callers may use it only after
  // true.
  return newText != current;
}

// Example: for page 2 and entries A (depth 0, page 0), A1 (depth 1, page 5), B (depth 0, page 7),
// the first loop stops at A1 and the second steps over it, giving 2. Inserting at 1 would make A1
// a child of the new bookmark.
size_t BookmarkInsertIndex(const std::vector<OutlineItem>& items, int32_t page) {
  size_t i = 0;
  while (i < items.size() && !(items[i].page < 0 || items[i].page > page)) ++i;
  while (i < items.size() && items[i].depth > 0) ++i;
  return i;
}

void BookmarkOrigin(const PageItem& page, const std::vector<Source>& sources, int32_t& sourceId, int32_t& pageIndex) {
  sourceId = page.sourceId;
  pageIndex = page.pageIndex;
  const Source* source = FindSourceIn(sources, page.sourceId);
  // Without a parent, or with an index outside origins, the page keeps its own source and index
  // set above.
  if (source && source->parentId != 0 && page.pageIndex >= 0 &&
      static_cast<size_t>(page.pageIndex) < source->origins.size()) {
    sourceId = source->origins[static_cast<size_t>(page.pageIndex)].first;
    pageIndex = source->origins[static_cast<size_t>(page.pageIndex)].second;
  }
}

DocInfoDialog BuildDocInfoDialog(const std::vector<std::pair<std::wstring, std::wstring>>& rows,
                                 const SaveSettings& settings, size_t pageCount, int64_t fileBytes,
                                 float pageWidthPt, float pageHeightPt, bool busy,
                                 const std::function<std::wstring(const std::wstring&)>& translate) {
  static const wchar_t* const kClearable[] = {L"作者", L"制作软件", L"生成软件", L"创建时间", L"修改时间", L"主题", L"关键词"};
  auto own = [&translate](const std::wstring& text) { return translate ? translate(text) : text; };
  DocInfoDialog dialog;
  for (const auto& [label, original] : rows) {
    std::wstring value = CutUiText(original, kDocInfoValueLimit);
    if (label == L"标题" && !settings.title.empty()) value = CutUiText(settings.title, kDocInfoValueLimit);
    bool programText = label == L"密码";  // the protection is told in the program's words
    for (const wchar_t* name : kClearable) {
      if (label != name) continue;
      // Judged from the file's own value, before the notice below replaces it; an empty field
      // gives nothing to clear.
      if (!value.empty()) dialog.clearable = true;
      if (settings.clearInfo) {
        value = L"（存储时清掉）";
        programText = true;
      }
    }
    if (!value.empty()) dialog.text += own(label + L"：") + (programText ? own(value) : value) + L"\n";
  }
  dialog.text += own(L"页数：") + std::to_wstring(pageCount) + L"\n";
  if (fileBytes >= 0) dialog.text += own(L"大小：") + FormatFileSize(fileBytes) + L"\n";
  wchar_t size[64];
  // A point is 1/72 inch and an inch 25.4 mm, so 595 x 842 points show as 210 × 297.
  swprintf(size, 64, L"%.0f × %.0f", pageWidthPt / 72.0 * 25.4, pageHeightPt / 72.0 * 25.4);
  dialog.text += own(L"这一页大小：") + size + own(L" 毫米");
  // CmdDocInfo tells the three cases apart by the number of buttons and takes the last one as
  // cancel, so a change to these lists has to be made there too.
  if (busy)
    dialog.buttons = {L"好"};
  else if (!dialog.clearable || settings.clearInfo)
    dialog.buttons = {L"改标题…", L"好"};
  else
    dialog.buttons = {L"清掉作者等信息", L"改标题…", L"好"};
  return dialog;
}
