// What the setup window shows and enables in each state, and where everything sits at 100 % and
// 150 %.
#include <gtest/gtest.h>

#include "setup/SetupLook.h"

namespace {

// Expected subtitle of the four Ready and Installing rows, written out with its version number, so
// a change of the shown version must be made here too.
const std::wstring kTagline = L"看 PDF，合并、拆分、压缩、转图片。免费、不联网、没有广告 · 版本 0.1.0";

// One row: state, previouslyInstalled and status go in, and the rest is the expected view. Rows
// are filled by position, so reordering the neighbouring bool fields would swap expectations
// without a compile error.
struct StateCase {
  SetupState state;
  bool previouslyInstalled;
  std::wstring status;
  std::wstring title, subtitle, primary, secondary;
  bool error, primaryEnabled, secondaryEnabled, boxesShown, boxesEnabled, targetLine, statusLine;
};

TEST(SetupStateTable, TextsAndEnabling) {
  const std::wstring failure = L"写入程序文件失败。如果 Tessaro 还开着，请关掉它再试。";
  // Pairs of rows pin what depends on more than the state. Installing shows the status line when
  // the status has text and hides it when empty; Done puts a non-empty status in place of its
  // default hint; a previous install changes the title in Ready and Installing but not in Done.
  const StateCase cases[] = {
      {SetupState::Ready, false, L"", L"Tessaro", kTagline, L"安装", L"取消", false, true, true, true, true, true, false},
      {SetupState::Ready, true, L"", L"更新 Tessaro", kTagline, L"更新", L"取消", false, true, true, true, true, true,
       false},
      {SetupState::Installing, false, L"正在安装…", L"Tessaro", kTagline, L"正在安装…", L"关闭", false, false, false,
       true, false, true, true},
      {SetupState::Installing, true, L"", L"更新 Tessaro", kTagline, L"正在安装…", L"关闭", false, false, false, true,
       false, true, false},
      {SetupState::Done, false, L"", L"安装完成", L"开始菜单里也能找到它。把 PDF 拖到窗口里就能看、能改。",
       L"开始使用", L"关闭", false, true, true, false, false, false, false},
      {SetupState::Done, true, L"另有说明", L"安装完成", L"另有说明", L"开始使用", L"关闭", false, true, true, false,
       false, false, false},
      {SetupState::Failed, true, failure, L"安装没成功", failure, L"重试", L"关闭", true, true, true, false, false,
       false, false},
  };
  for (const StateCase& c : cases) {
    // No two rows share both values, so this pair names the failing row.
    SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << " before " << c.previouslyInstalled);
    SetupStateView v = DescribeSetupState(c.state, c.previouslyInstalled, c.status);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.subtitle, c.subtitle);
    EXPECT_EQ(v.primary, c.primary);
    EXPECT_EQ(v.secondary, c.secondary);
    EXPECT_EQ(v.subtitleIsError, c.error);
    EXPECT_EQ(v.primaryEnabled, c.primaryEnabled);
    EXPECT_EQ(v.secondaryEnabled, c.secondaryEnabled);
    EXPECT_EQ(v.checkboxesShown, c.boxesShown);
    EXPECT_EQ(v.checkboxesEnabled, c.boxesEnabled);
    EXPECT_EQ(v.targetLineShown, c.targetLine);
    EXPECT_EQ(v.statusLineShown, c.statusLine);
  }
  EXPECT_EQ(TargetLineText(L"C:\\Users\\A\\AppData\\Local\\Programs\\Tessaro"),
            L"安装到：C:\\Users\\A\\AppData\\Local\\Programs\\Tessaro");
}

void ExpectRect(const RECT& r, int x, int y, int w, int h) {
  EXPECT_EQ(r.left, x);
  EXPECT_EQ(r.top, y);
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
}

TEST(SetupLayout, At100And150Percent) {
  SIZE c = SetupClientSize(1.0f);
  EXPECT_EQ(c.cx, 560);
  EXPECT_EQ(c.cy, 380);
  SetupLayout l = LayoutSetupWindow(560, 380, 1.0f);
  // The primary button ends 32 from the right edge and 28 from the bottom: 560 - 32 - 124 = 404
  // and 380 - 28 - 38 = 314. The secondary one ends 12 before it: 404 - 12 - 96 = 296.
  ExpectRect(l.primary, 404, 314, 124, 38);
  ExpectRect(l.secondary, 296, 314, 96, 38);
  ExpectRect(l.checkbox[0], 40, 176, 480, 26);
  ExpectRect(l.checkbox[1], 40, 206, 480, 26);
  ExpectRect(l.checkbox[2], 40, 236, 480, 26);
  ExpectRect(l.icon, 36, 36, 72, 72);
  ExpectRect(l.title, 128, 40, 400, 40);
  ExpectRect(l.subtitle, 128, 82, 400, 48);
  ExpectRect(l.rule, 40, 140, 480, 1);
  ExpectRect(l.targetLine, 40, 148, 480, 24);
  ExpectRect(l.statusLine, 40, 272, 480, 28);

  c = SetupClientSize(1.5f);
  EXPECT_EQ(c.cx, 840);
  EXPECT_EQ(c.cy, 570);
  l = LayoutSetupWindow(840, 570, 1.5f);
  ExpectRect(l.primary, 606, 471, 186, 57);
  ExpectRect(l.secondary, 444, 471, 144, 57);  // 12 x 1.5 = 18 apart
  ExpectRect(l.checkbox[0], 60, 264, 720, 39);
  ExpectRect(l.checkbox[1], 60, 309, 720, 39);
  ExpectRect(l.checkbox[2], 60, 354, 720, 39);
  ExpectRect(l.icon, 54, 54, 108, 108);
  ExpectRect(l.rule, 60, 210, 720, 2);  // 141 x 1.5 = 211.5 rounds up
  ExpectRect(l.statusLine, 60, 408, 720, 42);
}

TEST(SetupLayout, LengthsRoundHalfAwayFromZeroEachOnItsOwn) {
  EXPECT_EQ(ScaledLength(1, 1.25f), 1);
  // Rounding halves to even would give 2 here, while 37.5 becomes 38 under either rule, so this is
  // the line that tells them apart.
  EXPECT_EQ(ScaledLength(2, 1.25f), 3);  // 2.5
  EXPECT_EQ(ScaledLength(30, 1.25f), 38);  // 37.5
  SetupLayout l = LayoutSetupWindow(700, 475, 1.25f);
  // Margin and width are scaled separately before they are subtracted: 32 x 1.25 = 40 and 124 x
  // 1.25 = 155, which puts the left edge at 505.
  EXPECT_EQ(l.primary.left, 700 - 40 - 155);
  // The two terms of a box's y are rounded apart: at 99 dpi 181.5 + 30.9 gives 182 + 31, not
  // lround(212.4) = 212.
  l = LayoutSetupWindow(578, 392, 1.03125f);
  EXPECT_EQ(l.checkbox[1].top, 213);
}

}  // namespace
