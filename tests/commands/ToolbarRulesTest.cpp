// The plain rules of the command frame: zoom steps, fitting the whole page, the contact sheet and
// text sizes, typing a zoom percentage, and the geometry of the menu bar, toolbar, status line
// and tooltip for a fake text measurer.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "commands/ToolbarLayout.h"
#include "commands/ZoomCommands.h"
#include "commands/ZoomTyping.h"

namespace {

// Pins the arithmetic of zooming, zoom typing and the toolbar by comparing plain functions with
// results worked out by hand. Play feeds whole message sequences to the typing hook, carrying one
// state along. The geometry tests turn ToolbarInputs and FakeMeasure's widths into buttons, and
// those buttons are then the input of the status line and hit tests. Buttons are often addressed
// by index, so a change of their order in the layout moves the expectations of several tests.
TEST(ZoomRules, StepZoomGoesToTheNextPresetBeyondHalfAPoint) {
  struct Case {
    double percent;
    int up, down;
  };
  // A preset within half a point counts as already reached: 99.7 steps up to 110, not 100, while
  // 104 is far enough from 100 to step down to it. 0 means there is no preset left in that
  // direction.
  const Case cases[] = {
      {99.7, 110, 90}, {100.2, 110, 90}, {104, 110, 100}, {100.4, 110, 90}, {100, 110, 90},
      {25, 33, 0},     {24.6, 33, 0},    {24, 25, 0},     {500, 0, 400},    {499.7, 0, 400},
      {510, 0, 500},   {118.5, 125, 110}, {33.2, 50, 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepZoomTarget(c.percent, +1), c.up) << c.percent;
    EXPECT_EQ(StepZoomTarget(c.percent, -1), c.down) << c.percent;
    // A direction of 0 is treated as a step down.
    EXPECT_EQ(StepZoomTarget(c.percent, 0), c.down) << c.percent;
  }
}

TEST(ZoomRules, FitWholePageNeverPassesFitWidthNorGoesBelowAQuarter) {
  struct Case {
    float w, h, scale;
    bool twoUp;
    float aspect;
    double fit;
    double zoom;
  };
  // The result is relative to fit width, and fit is the real zoom at fit width. For 1400 x 600 the
  // page may be 600 - 40 = 560 px high, so 560 x 0.7071 = 396 px wide, against 940 px at fit
  // width: about 0.42. The 25 % floor is divided by fit: 0.25 / 0.5 gives 0.5, and 0.25 / 0.2
  // would give 1.25 but is capped at 1.
  const Case cases[] = {
      {1000, 900, 1, false, 1.414f, 1.0, 1.0},                     // landscape page in a tall window
      {1400, 600, 1, false, 0.7071f, 1.0, 560 * 0.7071 / 940},     // portrait, wide and low: the height limits
      {1400, 600, 2, false, 0.7071f, 1.0, 520 * 0.7071 / 1288},    // scale 2: margins and caps double
      {1400, 1000, 1, true, 0.7071f, 1.0, 1.0},                    // two pages: 620 px wide each
      {1400, 500, 1, true, 0.7071f, 1.0, 460 * 0.7071 / 620},
      {1000, 100, 1, false, 0.7071f, 1.0, 0.25},                   // never below 25 %
      {1000, 100, 1, false, 0.7071f, 0.2, 1.0},                    // ... nor above fit width to reach it
      {1000, 100, 1, false, 0.7071f, 0.5, 0.5},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(FitWholePageZoom(c.w, c.h, c.scale, c.twoUp, c.aspect, c.fit), c.zoom, 1e-5) << c.w << "x" << c.h;
}

TEST(ZoomRules, ContactSheetAndTextSizesStayInTheirRanges) {
  // Cells stay between 110 and 360: 350 x 1.12 = 392 is cut to 360, and 115 x 0.8696 = 100 is
  // raised to 110.
  EXPECT_FLOAT_EQ(ScaledContactCell(176, 1.15f), 202.4f);
  EXPECT_FLOAT_EQ(ScaledContactCell(350, 1.12f), 360);
  EXPECT_FLOAT_EQ(ScaledContactCell(115, 0.86956525f), 110);
  // Each result is fed back in, so repeated steps must settle on the upper limit rather than creep
  // past it.
  float cell = 176;
  for (int i = 0; i < 100; ++i) cell = ScaledContactCell(cell, 1.12f);
  EXPECT_FLOAT_EQ(cell, 360);

  // New text sizes are rounded to whole numbers, 16.1 to 16 and 12.17 to 12, and held between 6
  // and 72.
  EXPECT_FLOAT_EQ(ScaledNewTextSize(14, 1.15f), 16);
  EXPECT_FLOAT_EQ(ScaledNewTextSize(14, 0.86956525f), 12);
  EXPECT_FLOAT_EQ(ScaledNewTextSize(72, 1.15f), 72);
  EXPECT_FLOAT_EQ(ScaledNewTextSize(6, 0.86956525f), 6);
  // Mark sizes are small fractions held between 0.004 and 0.2. They are not rounded: 0.0166
  // shrinks to exactly its product with the factor.
  EXPECT_FLOAT_EQ(ScaledMarkTextSize(0.19f, 1.15f), 0.2f);
  EXPECT_FLOAT_EQ(ScaledMarkTextSize(0.0166f, 0.86956525f), 0.0166f * 0.86956525f);
  EXPECT_FLOAT_EQ(ScaledMarkTextSize(0.0042f, 0.86956525f), 0.004f);
}

// The typing hook over a sequence of messages: what the popup shows and what Enter does.
struct Typed {
  std::wstring text;
  // True until a digit or backspace touches the value the popup opened with; that first key
  // replaces or clears the whole text instead of editing its end.
  bool fresh;
  bool closed;
  // 0 when no key asked for a zoom.
  int zoom;
};

// The close and zoom results are kept once seen, so a later key that asks for neither does not
// erase them; text and fresh are read only after the last key.
Typed Play(std::vector<std::pair<UINT, WPARAM>> keys) {
  ZoomTypingState state{true, true, L"118"};
  Typed out{L"", true, false, 0};
  for (auto [message, key] : keys) {
    ZoomKeyOutcome o = ZoomTypingKey(state, message, key);
    if (o.closeMenu) out.closed = true;
    if (o.zoomTo) out.zoom = o.zoomTo;
  }
  out.text = state.text;
  out.fresh = state.fresh;
  return out;
}

// Digits and backspace (character 8) reach the hook as WM_CHAR, while Enter is recognised from its
// WM_KEYDOWN.
std::pair<UINT, WPARAM> Char(wchar_t c) { return {WM_CHAR, c}; }
const std::pair<UINT, WPARAM> kEnter = {WM_KEYDOWN, VK_RETURN};

TEST(ZoomTyping, DigitsReplaceTheShownValueAndEnterApplies) {
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, WPARAM>> keys;
    Typed expected;
  };
  // Typed values are brought into 25 to 500 when Enter applies them, so 9 zooms to 25 and 999 to
  // 500. Zero and an empty text are not raised to 25: they close the popup without zooming.
  const Case cases[] = {
      {"four digits keep three", {Char('1'), Char('2'), Char('3'), Char('4')}, {L"123", false, false, 0}},
      {"enter applies", {Char('1'), Char('2'), Char('3'), kEnter}, {L"123", false, true, 123}},
      {"below the range", {Char('9'), kEnter}, {L"9", false, true, 25}},
      {"above the range", {Char('9'), Char('9'), Char('9'), kEnter}, {L"999", false, true, 500}},
      {"zero closes without zooming", {Char('0'), kEnter}, {L"0", false, true, 0}},
      {"backspace first clears the shown value", {Char(8)}, {L"", false, false, 0}},
      {"backspace then enter", {Char(8), kEnter}, {L"", false, true, 0}},
      {"backspace removes one digit", {Char('4'), Char('5'), Char(8), kEnter}, {L"4", false, true, 25}},
      {"other characters do nothing", {Char('a'), Char('%')}, {L"118", true, false, 0}},
      {"enter on the untouched popup is the menu's", {kEnter}, {L"118", true, false, 0}},
  };
  for (const Case& c : cases) {
    Typed got = Play(c.keys);
    EXPECT_EQ(got.text, c.expected.text) << c.name;
    EXPECT_EQ(got.fresh, c.expected.fresh) << c.name;
    EXPECT_EQ(got.closed, c.expected.closed) << c.name;
    EXPECT_EQ(got.zoom, c.expected.zoom) << c.name;
  }
}

TEST(ZoomTyping, WhatTheHookConsumes) {
  // One state runs through all the calls, so their order matters: the first Enter meets an
  // untouched popup and is passed on, and the one after the typed 5 is consumed.
  ZoomTypingState state{true, true, L"100"};
  EXPECT_FALSE(ZoomTypingKey(state, WM_KEYDOWN, VK_RETURN).consumed);  // the menu chooses its item
  EXPECT_FALSE(ZoomTypingKey(state, WM_KEYDOWN, VK_DOWN).consumed);
  EXPECT_FALSE(ZoomTypingKey(state, WM_KEYDOWN, VK_ESCAPE).consumed);
  EXPECT_FALSE(ZoomTypingKey(state, WM_KEYDOWN, '5').consumed);      // the digit arrives as WM_CHAR
  // A character that changes nothing is still swallowed, so it does not go on to the menu.
  EXPECT_TRUE(ZoomTypingKey(state, WM_CHAR, 'x').consumed);
  EXPECT_TRUE(ZoomTypingKey(state, WM_CHAR, '5').consumed);
  EXPECT_TRUE(state.typing);
  ZoomKeyOutcome enter = ZoomTypingKey(state, WM_KEYDOWN, VK_RETURN);
  EXPECT_TRUE(enter.consumed && enter.closeMenu && enter.repaint);
  EXPECT_FALSE(state.typing);
  // The typed 5 lies below the range and is raised to 25.
  EXPECT_EQ(enter.zoomTo, 25);
}

// Every text is 10 px per character in format 4 and 12 px in the others; "存储" is 26 px.
float FakeMeasure(const std::wstring& text, int format) {
  return static_cast<float>(text.size()) * (format == 4 ? 10.0f : 12.0f) + (text == L"存储" ? 2 : 0);
}

// The parts of a ToolButton that the geometry tests compare, in an order that lets a whole row be
// written as a brace list.
struct Box {
  Cmd cmd;
  float l, t, r, b;
  bool enabled;
};

std::vector<Box> Boxes(const ToolbarLayout& layout) {
  std::vector<Box> out;
  for (const ToolButton& b : layout.buttons) out.push_back({b.cmd, b.l, b.t, b.r, b.b, b.enabled});
  return out;
}

// The size check comes first because the loop indexes got by want's length. A failed ASSERT leaves
// only this helper; the calling test goes on.
void ExpectBoxes(const std::vector<Box>& got, const std::vector<Box>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].cmd, want[i].cmd);
    EXPECT_FLOAT_EQ(got[i].l, want[i].l);
    EXPECT_FLOAT_EQ(got[i].t, want[i].t);
    EXPECT_FLOAT_EQ(got[i].r, want[i].r);
    EXPECT_FLOAT_EQ(got[i].b, want[i].b);
    EXPECT_EQ(got[i].enabled, want[i].enabled);
  }
}

// A window with pages at scale 1 and nothing busy. The default of 100 % lies inside the zoom
// range, so both zoom buttons start enabled.
ToolbarInputs Document(double width, double percent = 100) {
  ToolbarInputs in;
  in.width = width;
  in.height = 700;
  in.hasPages = true;
  in.zoomPercent = percent;
  return in;
}

TEST(ToolbarGeometry, MenuBarTitlesTouchFromTenPixels) {
  std::vector<BarTitle> titles = LayoutMenuBarTitles(1, FakeMeasure);
  ASSERT_EQ(titles.size(), 6u);
  // "Tessaro" is 7 characters in format 6 (84 px), the others 2 characters in format 4 (20 px).
  const float rights[6] = {114, 154, 194, 234, 274, 314};
  // Each title is its text plus 20 px and starts where the last one ended: 10 + 84 + 20 = 114,
  // then 114 + 20 + 20 = 154.
  float left = 10;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(titles[i].text, kBarTitleTexts[i]);
    EXPECT_FLOAT_EQ(titles[i].l, left);
    EXPECT_FLOAT_EQ(titles[i].r, rights[i]);
    EXPECT_FLOAT_EQ(titles[i].t, 3);
    EXPECT_FLOAT_EQ(titles[i].b, 27);
    left = rights[i];
  }
  // Only margins and padding grow with the scale, 10 to 15 and 20 to 30; the text stays 84 px
  // because FakeMeasure knows no scale.
  std::vector<BarTitle> scaled = LayoutMenuBarTitles(1.5f, FakeMeasure);
  EXPECT_FLOAT_EQ(scaled[0].l, 15);
  EXPECT_FLOAT_EQ(scaled[0].r, 15 + 84 + 30);
  EXPECT_FLOAT_EQ(scaled[5].b, 40.5f);
}

TEST(ToolbarGeometry, MainRowAt900And1600PixelsWide) {
  // At 900 px the search box is 0.16 x 900 = 144 px; at 1600 px 256 is capped to 220.
  ExpectBoxes(Boxes(LayoutToolbarFor(Document(900), FakeMeasure)),
              {{Cmd::ViewMenu, 12, 38, 48, 68, true},     {Cmd::Save, 826, 38, 886, 68, true},
               {Cmd::Search, 668, 38, 812, 68, true},     {Cmd::MarkupBar, 618, 38, 654, 68, true},
               {Cmd::ShareMenu, 576, 38, 612, 68, true},  {Cmd::Print, 534, 38, 570, 68, true},
               {Cmd::RotateRight, 484, 38, 520, 68, true}, {Cmd::RotateLeft, 442, 38, 478, 68, true},
               {Cmd::ZoomIn, 392, 38, 428, 68, true},     {Cmd::ZoomMenu, 336, 38, 390, 68, true},
               {Cmd::ZoomOut, 298, 38, 334, 68, true}});
  // Apart from the view menu, the row is laid out leftwards from the right edge. Save ends at 1600
  // - 14 = 1586 and is 60 px wide, so the search box ends at 1526 - 14 = 1512 and starts 220 px
  // before that.
  ExpectBoxes(Boxes(LayoutToolbarFor(Document(1600), FakeMeasure)),
              {{Cmd::ViewMenu, 12, 38, 48, 68, true},      {Cmd::Save, 1526, 38, 1586, 68, true},
               {Cmd::Search, 1292, 38, 1512, 68, true},    {Cmd::MarkupBar, 1242, 38, 1278, 68, true},
               {Cmd::ShareMenu, 1200, 38, 1236, 68, true}, {Cmd::Print, 1158, 38, 1194, 68, true},
               {Cmd::RotateRight, 1108, 38, 1144, 68, true}, {Cmd::RotateLeft, 1066, 38, 1102, 68, true},
               {Cmd::ZoomIn, 1016, 38, 1052, 68, true},    {Cmd::ZoomMenu, 960, 38, 1014, 68, true},
               {Cmd::ZoomOut, 922, 38, 958, 68, true}});
  // 0.16 x 800 = 128 is raised to the smallest width of 140: Save starts at 726, the box ends at
  // 712 and starts at 572.
  EXPECT_FLOAT_EQ(LayoutToolbarFor(Document(800), FakeMeasure).buttons[2].l, 572);  // 140 px wide

  // A long label widens the save button: its text + 28 px.
  TextMeasure wide = [](const std::wstring& t, int f) { return t == L"存储" ? 50.0f : FakeMeasure(t, f); };
  // 50 + 28 = 78. The usual label needs only 26 + 28 = 54 px, which is why the button is 60 px
  // wide in the other cases: that is its smallest width.
  EXPECT_FLOAT_EQ(LayoutToolbarFor(Document(900), wide).buttons[1].l, 886 - 78);
}

TEST(ToolbarGeometry, StateDecidesButtonsAndEnabling) {
  ToolbarInputs none = Document(900);
  none.hasPages = false;
  none.height = 600;
  // Without pages the only button is the file chooser, 150 px wide and centred: 450 - 75 = 375.
  ExpectBoxes(Boxes(LayoutToolbarFor(none, FakeMeasure)), {{Cmd::ChooseFiles, 375, 348, 525, 384, true}});
  none.busy = true;
  EXPECT_FALSE(LayoutToolbarFor(none, FakeMeasure).buttons[0].enabled);

  ToolbarInputs sheet = Document(900);
  sheet.viewMode = ViewMode::Sheet;
  std::vector<ToolButton> b = LayoutToolbarFor(sheet, FakeMeasure).buttons;
  ASSERT_EQ(b.size(), 8u);  // no zoom buttons in the contact sheet
  // Indexes 6 and 7 are the rotate buttons. In the contact sheet they act on a selection, so they
  // stay off until something is selected.
  EXPECT_FALSE(b[6].enabled);
  EXPECT_FALSE(b[7].enabled);
  sheet.selected = 2;
  EXPECT_TRUE(LayoutToolbarFor(sheet, FakeMeasure).buttons[7].enabled);

  // Indexes 8, 9 and 10 are zoom in, the zoom menu and zoom out; at either end of the range only
  // the button leading past it is off.
  b = LayoutToolbarFor(Document(900, 500), FakeMeasure).buttons;
  EXPECT_FALSE(b[8].enabled);  // zoom in at 500 %
  EXPECT_TRUE(b[9].enabled);
  EXPECT_TRUE(b[10].enabled);
  b = LayoutToolbarFor(Document(900, 25), FakeMeasure).buttons;
  EXPECT_TRUE(b[8].enabled);
  EXPECT_FALSE(b[10].enabled);  // zoom out at 25 %

  ToolbarInputs busy = Document(900);
  busy.busy = true;
  // While a job runs, only looking around stays possible: view, search and zoom. Saving, printing,
  // sharing, rotating and the markup bar are off.
  for (const ToolButton& button : LayoutToolbarFor(busy, FakeMeasure).buttons) {
    bool stays = button.cmd == Cmd::ViewMenu || button.cmd == Cmd::Search || button.cmd == Cmd::ZoomIn ||
                 button.cmd == Cmd::ZoomMenu || button.cmd == Cmd::ZoomOut;
    EXPECT_EQ(button.enabled, stays) << static_cast<int>(button.cmd);
  }
}

TEST(ToolbarGeometry, MarkupRowBelowTheToolbarAndTheTabStrip) {
  ToolbarInputs in = Document(1600);
  in.markupBar = true;
  std::vector<ToolButton> b = LayoutToolbarFor(in, FakeMeasure).buttons;
  // The 11 buttons of the main row come first, so the markup row starts at index 11.
  ASSERT_EQ(b.size(), 21u);
  const Cmd order[] = {Cmd::SelectTool, Cmd::HighlightTool, Cmd::PenTool,   Cmd::ShapesPopup,
                       Cmd::TextTool,   Cmd::NoteTool,      Cmd::SignaturePopup, Cmd::ColorPopup,
                       Cmd::TextSmaller, Cmd::TextLarger};
  // Neighbours are 40 px apart, 36 for the button and 4 between; a step of 54 marks the start of a
  // new group, as from 54 to 108.
  const float lefts[] = {14, 54, 108, 148, 188, 228, 268, 322, 376, 416};
  for (int i = 0; i < 10; ++i) {
    const ToolButton& t = b[11 + i];
    EXPECT_EQ(t.cmd, order[i]) << i;
    EXPECT_FLOAT_EQ(t.l, lefts[i]) << i;
    EXPECT_FLOAT_EQ(t.r - t.l, 36);
    EXPECT_FLOAT_EQ(t.t, 82);
    EXPECT_FLOAT_EQ(t.b, 112);
    EXPECT_TRUE(t.icon);
  }
  // With tabs the row moves down by the strip, 32 px at scale 1 and 48 at 1.5. Without them it
  // starts at 76 + 6 = 82.
  in.tabCount = 3;
  in.scale = 1.5f;
  b = LayoutToolbarFor(in, FakeMeasure).buttons;
  EXPECT_FLOAT_EQ(b[11].t, 171);  // round(114 + 48 + 9)
  EXPECT_FLOAT_EQ(b[0].t, 57);    // round(38 x 1.5)
}

TEST(ToolbarGeometry, StatusLineStopsBeforeTheButtonsAndGivesThePageLabel) {
  StatusLineInputs in;
  in.width = 900;
  in.pageCount = 12;
  // Counted from zero, so the label reads page 3.
  in.currentPage = 2;
  in.edited = true;
  std::vector<ToolButton> buttons = LayoutToolbarFor(Document(900), FakeMeasure).buttons;
  StatusLineLayout s = LayoutStatusLine(in, buttons, FakeMeasure);
  // Zoom out at 298 is the leftmost button of the row: texts end 16 px before it.
  EXPECT_FLOAT_EQ(s.title.left, 58);
  EXPECT_FLOAT_EQ(s.title.right, 282);
  EXPECT_FLOAT_EQ(s.title.top, 35);
  EXPECT_FLOAT_EQ(s.title.bottom, 55);
  EXPECT_FLOAT_EQ(s.box.top, 53);
  EXPECT_FLOAT_EQ(s.box.bottom, 72);
  EXPECT_EQ(s.status, L"第 3 页，共 12 页 · 已编辑");
  EXPECT_EQ(s.label, L"第 3 页，共 12 页");
  // The label without the edited mark is 12 characters in format 7: 144 px, with 4 px each side.
  EXPECT_FLOAT_EQ(s.pageLabel.left, 54);
  EXPECT_FLOAT_EQ(s.pageLabel.right, 58 + 144 + 4);
  EXPECT_FLOAT_EQ(s.pageLabel.top, 53);
  EXPECT_FLOAT_EQ(s.pageLabel.bottom, 72);

  in.width = 1600;
  s = LayoutStatusLine(in, LayoutToolbarFor(Document(1600), FakeMeasure).buttons, FakeMeasure);
  EXPECT_FLOAT_EQ(s.title.right, 922 - 16);

  // A narrow window: the text box shrinks to nothing and the label with it.
  in.width = 300;
  s = LayoutStatusLine(in, LayoutToolbarFor(Document(300), FakeMeasure).buttons, FakeMeasure);
  // No room is left before the buttons, so the right end is held at the left one, 58, instead of
  // crossing it; the label keeps only its 4 px margin.
  EXPECT_FLOAT_EQ(s.title.right, 58);
  EXPECT_FLOAT_EQ(s.pageLabel.right, 62);

  in.width = 900;
  in.viewMode = ViewMode::Sheet;
  in.selected = 3;
  in.edited = false;
  s = LayoutStatusLine(in, buttons, FakeMeasure);
  EXPECT_EQ(s.status, L"选中 3 / 12 页");
  EXPECT_FLOAT_EQ(s.pageLabel.right, 0);  // no page label in the contact sheet
  // With nothing selected the contact sheet's status falls back to the plain page count.
  in.selected = 0;
  EXPECT_EQ(LayoutStatusLine(in, buttons, FakeMeasure).status, L"12 页");

  in.viewMode = ViewMode::Thumbnails;
  // While go-to is active the page label has no area, even outside the contact sheet.
  in.gotoActive = true;
  EXPECT_FLOAT_EQ(LayoutStatusLine(in, buttons, FakeMeasure).pageLabel.right, 0);
  in.pageCount = 0;
  EXPECT_TRUE(LayoutStatusLine(in, buttons, FakeMeasure).status.empty());
}

TEST(ToolbarGeometry, TooltipBubbleStaysInsideBothEdges) {
  ToolButton b;
  b.l = 12, b.r = 48, b.t = 38, b.b = 68;
  // The bubble is the text plus 20 px, 120 in all. Centred on the button's middle at 30 it would
  // start at -30, so it is moved to 8 and keeps its width.
  D2D1_RECT_F r = TooltipBubbleRect(b, 100, 900, 1);
  EXPECT_FLOAT_EQ(r.left, 8);  // pushed right: starts 8 px from the left edge
  EXPECT_FLOAT_EQ(r.right, 128);
  EXPECT_FLOAT_EQ(r.top, 76);
  EXPECT_FLOAT_EQ(r.bottom, 102);
  b.l = 400, b.r = 436;
  r = TooltipBubbleRect(b, 100, 900, 1);
  EXPECT_FLOAT_EQ((r.left + r.right) / 2, 418);  // centred under the button
  b.l = 850, b.r = 886;
  r = TooltipBubbleRect(b, 100, 900, 1);
  EXPECT_FLOAT_EQ(r.right, 892);  // pulled left: ends 8 px from the right edge
  // Scale 2 doubles the edge margin to 16 and the height to 52; the text width is passed in
  // already measured.
  r = TooltipBubbleRect(b, 100, 900, 2);
  EXPECT_FLOAT_EQ(r.right, 884);
  EXPECT_FLOAT_EQ(r.bottom - r.top, 52);
}

TEST(ToolbarGeometry, HitTestTakesLeftAndTopEdges) {
  std::vector<ToolButton> b = LayoutToolbarFor(Document(900), FakeMeasure).buttons;
  EXPECT_EQ(HitTestButtons(b, 12, 38), 0);
  EXPECT_EQ(HitTestButtons(b, 47.9f, 67.9f), 0);
  // Right and bottom edges belong to no button: x 47.9 still hits the first one, x 48 gives -1,
  // the answer for a miss.
  EXPECT_EQ(HitTestButtons(b, 48, 50), -1);
  EXPECT_EQ(HitTestButtons(b, 20, 68), -1);
  EXPECT_EQ(HitTestButtons(b, 410, 50), 8);
  EXPECT_EQ(HitTestButtons(b, 391, 50), -1);  // the 2 px gap of the zoom group
}

}  // namespace
