/*
 * Turns the setup state, status text and client size into texts, flags and rectangles, without
 * touching the window or gSetup. Lengths are given for 96 dpi and pass through ScaledLength one by
 * one before they are added up, so edges built from the same terms meet exactly.
 */
#include "setup/SetupLook.h"

#include <cmath>

namespace {

const wchar_t kVersion[] = L"0.1.0";

// Text without "{0}" comes back unchanged, and a "{0}" inside the value is not replaced in turn.
std::wstring ReplaceFirst(std::wstring text, const std::wstring& value) {
  size_t at = text.find(L"{0}");
  if (at != std::wstring::npos) text.replace(at, 3, value);
  return text;
}

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

}  // namespace

SetupStateView DescribeSetupState(SetupState state, bool previouslyInstalled, const std::wstring& status) {
  SetupStateView v;
  bool working = state == SetupState::Ready || state == SetupState::Installing;
  switch (state) {
    case SetupState::Ready:
    case SetupState::Installing:
      v.title = previouslyInstalled ? L"更新 Tessaro" : L"Tessaro";
      v.subtitle = ReplaceFirst(L"看 PDF，合并、拆分、压缩、转图片。免费、不联网、没有广告 · 版本 {0}", kVersion);
      break;
    case SetupState::Done:
      v.title = L"安装完成";
      // Any status text displaces the standard sentence, so progress texts must be cleared before
      // Done.
      v.subtitle = status.empty() ? L"开始菜单里也能找到它。把 PDF 拖到窗口里就能看、能改。" : status;
      break;
    case SetupState::Failed:
      v.title = L"安装没成功";
      v.subtitle = status;
      v.subtitleIsError = true;
      break;
  }
  switch (state) {
    case SetupState::Ready: v.primary = previouslyInstalled ? L"更新" : L"安装"; break;
    case SetupState::Installing: v.primary = L"正在安装…"; break;
    case SetupState::Done: v.primary = L"开始使用"; break;
    case SetupState::Failed: v.primary = L"重试"; break;
  }
  v.secondary = state == SetupState::Ready ? L"取消" : L"关闭";
  v.primaryEnabled = v.secondaryEnabled = state != SetupState::Installing;
  v.checkboxesShown = working;
  v.checkboxesEnabled = state == SetupState::Ready;
  v.targetLineShown = working;
  // Done and Failed show the status as their subtitle instead, so it never appears twice.
  v.statusLineShown = state == SetupState::Installing && !status.empty();
  return v;
}

std::wstring TargetLineText(const std::wstring& folder) { return ReplaceFirst(L"安装到：{0}", folder); }

// For example, 38 at scale 1.25 is 47.5 and becomes 48.
int ScaledLength(float length, float scale) { return static_cast<int>(std::lround(length * scale)); }

SIZE SetupClientSize(float scale) { return SIZE{ScaledLength(560, scale), ScaledLength(380, scale)}; }

SetupLayout LayoutSetupWindow(int w, int h, float scale) {
  auto s = [scale](float n) { return ScaledLength(n, scale); };
  SetupLayout l{};
  for (int i = 0; i < 3; ++i) {
    // The offset is scaled as a whole, so rounding does not add up from row to row: at 1.25 the
    // rows start at 220, 258 and 295.
    int y = s(176) + s(30.0f * i);
    l.checkbox[i] = Rect(s(40), y, s(40) + (w - s(80)), y + s(26));
  }
  // The buttons hang from the bottom right corner. For 560 x 380 at scale 1 the top is 314, the
  // primary button spans 404 to 528 and the secondary 296 to 392, which leaves the gap of 12.
  int buttonTop = h - s(28) - s(38);
  int primaryLeft = w - s(32) - s(124);
  l.primary = Rect(primaryLeft, buttonTop, primaryLeft + s(124), buttonTop + s(38));
  int secondaryLeft = w - s(32) - s(12) - s(96) - s(124);
  l.secondary = Rect(secondaryLeft, buttonTop, secondaryLeft + s(96), buttonTop + s(38));
  l.icon = Rect(s(36), s(36), s(36) + s(72), s(36) + s(72));
  l.title = Rect(s(128), s(40), w - s(32), s(80));
  l.subtitle = Rect(s(128), s(82), w - s(32), s(130));
  l.rule = Rect(s(40), s(140), w - s(40), s(141));
  l.targetLine = Rect(s(40), s(148), w - s(40), s(172));
  // At scale 1 this lies between the last check box, ending at 262, and the buttons at 314.
  l.statusLine = Rect(s(40), s(272), w - s(40), s(300));
  return l;
}
