// Links: hit testing on screen, the address rules and following a link.
#include "view/Links.h"

#include <shellapi.h>

#include "shell/AppState.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/PageCaches.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/ViewLayout.h"

// Held as a replaceable function so that OpenLink never names the shell call. An empty function is
// allowed: OpenLink then does nothing and shows no toast.
std::function<void(const std::wstring& target)> gOpenExternalLink = [](const std::wstring& target) {
  ShellExecuteW(gMainWnd, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
};

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  // A text shorter than the prefix compares unequal, so no length check is needed, and an empty
  // text is simply refused.
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

// Quotes, white space, control and direction-changing characters.
bool Unsafe(wchar_t c) {
  if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == L'"' || c == L'\'') return true;
  if (c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || c == 0x205F) return true;
  if ((c >= 0x2060 && c <= 0x206F) || c == 0x3000 || c == 0xFEFF) return true;
  return false;
}

}  // namespace

bool LinkTargetOf(const std::wstring& uri, std::wstring& target) {
  target.clear();
  // The whole address is checked before its prefix, so one bad character anywhere refuses it, with
  // `target` already emptied.
  for (wchar_t c : uri)
    if (Unsafe(c)) return false;
  std::wstring lower = uri;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  if (StartsWith(lower, L"www.")) {
    target = L"https://" + uri;
    return true;
  }
  if (StartsWith(lower, L"http://") || StartsWith(lower, L"https://") || StartsWith(lower, L"mailto:")) {
    target = uri;
    return true;
  }
  return false;
}

int InternalLinkPage(const std::vector<PageItem>& pages, int32_t sourceId, int32_t destPage) {
  // A link names a page of its source, not a place in the list, so reordered pages are still
  // found: if page 4 of source 7 now stands second, the result is 1. Of duplicates the first wins.
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].sourceId == sourceId && pages[i].pageIndex == destPage) return static_cast<int>(i);
  return -1;
}

int LinkAtPoint(const PageLayout& layout, int pageIndex, POINT pt) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= gDoc.pages.size()) return -1;
  auto it = gPageLinks.find(gDoc.pages[static_cast<size_t>(pageIndex)].id);
  if (it == gPageLinks.end()) return -1;
  PageScreenFrame frame = GetPageScreenFrame(layout, pageIndex);
  D2D1_RECT_F page = D2D1::RectF(frame.x0, frame.y0, frame.x1, frame.y1);
  float x = static_cast<float>(pt.x), y = static_cast<float>(pt.y);
  // Where links overlap, the lowest index wins. That index is what OpenLink expects, and it holds
  // only while the page's entry in gPageLinks is unchanged.
  for (size_t k = 0; k < it->second.size(); ++k) {
    for (const FloatRect& r : it->second[k].rects) {
      D2D1_RECT_F s = PageRectToScreen(page, frame.rotation, r);
      if (x >= s.left && x <= s.right && y >= s.top && y <= s.bottom) return static_cast<int>(k);
    }
  }
  return -1;
}

void OpenLink(int pageIndex, int linkIndex) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= gDoc.pages.size()) return;
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  auto it = gPageLinks.find(page.id);
  if (it == gPageLinks.end() || linkIndex < 0 || static_cast<size_t>(linkIndex) >= it->second.size()) return;
  const PageLink& link = it->second[static_cast<size_t>(linkIndex)];
  // A negative destPage marks an external link; only then is the uri read.
  if (link.destPage < 0) {
    std::wstring target;
    if (LinkTargetOf(link.uri, target)) {
      if (gOpenExternalLink) gOpenExternalLink(target);
    } else {
      ShowBusyToast(L"这个链接打不开", false);
    }
    return;
  }
  // The lookup runs at the click, so pages moved or deleted since the links were stored are
  // accounted for.
  int target = InternalLinkPage(gDoc.pages, page.sourceId, link.destPage);
  if (target >= 0) GoToPage(target);
  else ShowBusyToast(L"链接指向的那一页已经不在了", false);
}
