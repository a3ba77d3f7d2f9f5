// Tab groups on a table of pretend windows (the seam the program reads real windows through):
// the group id, the tab order and its ties, joining right of a target, which tab a switch and a
// close show, merging, moving a tab out, the group watch, the tab title; and the tab strip's
// rectangles, hover and close hits.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "shell/AppState.h"
#include "shell/TabGroupActions.h"
#include "shell/TabGroupRules.h"
#include "shell/TabGroups.h"
#include "shell/TabStrip.h"

namespace {

struct Pretend {
  UINT_PTR group = 0, order = 0;
  bool visible = false, minimised = false, maximised = false;
  std::wstring caption = L"Tessaro";
};

// The pretend desktop: windows front to back, and what was posted to them.
std::vector<HWND> gZ;
std::map<HWND, Pretend> gWin;
std::vector<HWND> gNotified;
std::vector<std::pair<HWND, HWND>> gMovedOut;

HWND H(int i) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1000 + 16 * i)); }

const TabWindows& Fake() {
  static const TabWindows fake{
      [] { return gZ; },
      [](HWND h) { return gWin.count(h) ? gWin[h].group : UINT_PTR{0}; },
      [](HWND h) { return gWin.count(h) ? gWin[h].order : UINT_PTR{0}; },
      [](HWND h, UINT_PTR g, UINT_PTR o) {
        gWin[h].group = g;
        gWin[h].order = o;
      },
      [](HWND h) { gWin[h].group = gWin[h].order = 0; },
      [](HWND h) { return gWin.count(h) > 0; },
      [](HWND h) { return gWin[h].visible; },
      [](HWND h) { return gWin[h].minimised; },
      [](HWND h) { return gWin[h].maximised; },
      [](HWND current, HWND target) {
        gWin[target].visible = true;
        gWin[target].maximised = gWin[current].maximised;
        gWin[current].visible = false;
      },
      [](HWND window, HWND target) { gWin[window].maximised = gWin[target].maximised; },
      [](HWND window, HWND shown) {
        gWin[window].visible = true;
        gWin[window].maximised = gWin[shown].maximised;
        gWin[shown].visible = false;
      },
      [](HWND window, HWND neighbour) {
        gMovedOut.push_back({window, neighbour});
        gWin[neighbour].visible = true;
        gWin[neighbour].maximised = gWin[window].maximised;
        gWin[window].maximised = false;
        gWin[window].visible = true;
      },
      [](HWND h, bool max) {
        gWin[h].visible = true;
        if (max) gWin[h].maximised = true;
      },
      [](HWND h) { gWin[h].visible = false; },
      [](HWND h) { gNotified.push_back(h); },
      [](HWND h) { return gWin[h].caption; },
  };
  return fake;
}

class TabWorld : public testing::Test {
 protected:
  void SetUp() override {
    gZ.clear();
    gWin.clear();
    gNotified.clear();
    gMovedOut.clear();
  }
  // Adds window i (front to back in the order added).
  HWND Add(int i, UINT_PTR group, UINT_PTR order, bool visible = false) {
    HWND h = H(i);
    gZ.push_back(h);
    gWin[h].group = group;
    gWin[h].order = order;
    gWin[h].visible = visible;
    return h;
  }
  static std::vector<HWND> Group(UINT_PTR g) { return ListGroupWindowsOf(Fake(), g); }
  static int VisibleCount(UINT_PTR g) {
    int n = 0;
    for (HWND h : Group(g)) n += gWin[h].visible ? 1 : 0;
    return n;
  }
};

TEST(TabRules, GroupIdFormula) {
  struct Case {
    uint32_t pid;
    uint64_t tick, counter, id;
  } cases[] = {
      {0, 0, 0, 0x0001000000000001ull},               // the first id of a process uses 1 << 48
      {0x1234, 0x5678, 0, 0x0001123400005679ull},     // pid in the high half, bit 0 set
      {0x1234, 0x5678, 1, 0x0002123400005679ull},     // the counter moves the id
      {0x1234, 0x1000000000000ull, 0, 0x0000123400000001ull},  // the tick may cancel the counter bit
      {0xFFFFFFFF, 0, 0, 0xFFFEFFFF00000001ull},      // the counter bit flips a pid bit
      {7, 0x123456789Aull, 2, 0x000300153456789Bull},  // the tick mixes into the pid bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeGroupIdFrom(c.pid, c.tick, c.counter), c.id) << c.pid << " " << c.tick << " " << c.counter;
  // Ids made one after another in a process differ, even within one tick, and are odd.
  UINT_PTR a = MakeGroupId(), b = MakeGroupId();
  EXPECT_NE(a, b);
  EXPECT_EQ(a & 1, 1u);
  EXPECT_EQ(b & 1, 1u);
}

TEST(TabRules, TabTitles) {
  struct Case {
    const wchar_t* caption;
    const wchar_t* title;
  } cases[] = {
      {L"报告.pdf - Tessaro", L"报告.pdf"},
      {L" - Tessaro", L" - Tessaro"},  // exactly the suffix: kept
      {L"Tessaro", L"Tessaro"},
      {L"a - Tessaro - Tessaro", L"a - Tessaro"},  // only one suffix goes
      {L"a - tessaro", L"a - tessaro"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(TabTitleFromCaption(c.caption), c.title) << c.caption;
  EXPECT_EQ(DescribeTabList({{L"a.pdf", false, false}, {L"b.pdf", true, true}, {L"c", true, false}}),
            L"a.pdf | b.pdf*(me) | c* | ");
}

TEST(TabRules, SwitchWrapsAndNeighbours) {
  struct Switch {
    int n, p, delta, to;
  } switches[] = {
      {3, 0, +1, 1}, {3, 2, +1, 0}, {3, 0, -1, 2}, {3, 1, -1, 0}, {2, 1, +1, 0},
      {3, 3, +1, 1},  // not listed (p = n): the next is index 1, as the wrap formula gives
      {3, 3, -1, 2}, {1, 0, +1, -1}, {0, 0, +1, -1},
  };
  for (const Switch& s : switches)
    EXPECT_EQ(SwitchTarget(s.n, s.p, s.delta), s.to) << s.n << " " << s.p << " " << s.delta;
  struct Neighbour {
    int n, p, close, moveOut;
  } neighbours[] = {
      {3, 0, 1, 1}, {3, 1, 2, 2}, {3, 2, 1, 1}, {2, 0, 1, 1}, {2, 1, 0, 0}, {4, 3, 2, 2}, {1, 0, -1, -1},
  };
  for (const Neighbour& c : neighbours) {
    EXPECT_EQ(NeighbourOnClose(c.n, c.p), c.close) << c.n << " " << c.p;
    EXPECT_EQ(NeighbourOnMoveOut(c.n, c.p), c.moveOut) << c.n << " " << c.p;
  }
}

TEST_F(TabWorld, OrderIsTheSameFromEveryEnumeration) {
  // Equal orders (a join torn by a crash) sort by handle: the same in any front-to-back order.
  Add(3, 7, 2);
  Add(1, 7, 2);
  Add(2, 7, 1);
  Add(4, 9, 1);
  std::vector<HWND> first = Group(7);
  std::reverse(gZ.begin(), gZ.end());
  EXPECT_EQ(Group(7), first);
  EXPECT_EQ(first, (std::vector<HWND>{H(2), H(1), H(3)}));
  // Orders compare as unsigned numbers.
  Add(5, 7, static_cast<UINT_PTR>(-1));
  EXPECT_EQ(Group(7).back(), H(5));
}

TEST_F(TabWorld, JoiningRightOfTheTarget) {
  HWND a = Add(1, 5, 1), b = Add(2, 5, 2, true), c = Add(3, 5, 3);
  Add(9, 8, 3);  // another group's order 3 is not moved
  HWND n = H(7);
  gZ.insert(gZ.begin(), n);
  gWin[n] = Pretend{};
  JoinGroup(Fake(), n, b, 0x99);
  EXPECT_EQ(gWin[a].order, 1u);
  EXPECT_EQ(gWin[b].order, 2u);
  EXPECT_EQ(gWin[n].order, 3u);
  EXPECT_EQ(gWin[c].order, 4u);
  EXPECT_EQ(gWin[H(9)].order, 3u);
  EXPECT_EQ(gWin[n].group, 5u);
  EXPECT_EQ(Group(5), (std::vector<HWND>{a, b, n, c}));

  // Shown, the new window hides the target: one visible window.
  gWin[n].visible = true;
  FinishJoin(Fake(), n, b);
  EXPECT_FALSE(gWin[b].visible);
  EXPECT_EQ(VisibleCount(5), 1);
}

TEST_F(TabWorld, TwoJoinsOfOneTargetLeaveOneWindowShown) {
  HWND a = Add(1, 5, 1, true);
  HWND n1 = H(2), n2 = H(3);
  gWin[n1] = gWin[n2] = Pretend{};
  gZ.insert(gZ.begin(), n1);
  JoinGroup(Fake(), n1, a, 0x11);
  gWin[n1].visible = true;
  FinishJoin(Fake(), n1, a);
  gZ.insert(gZ.begin(), n2);
  JoinGroup(Fake(), n2, a, 0x13);  // both started with --tab-of a
  gWin[n2].visible = true;
  FinishJoin(Fake(), n2, a);
  EXPECT_EQ(Group(5), (std::vector<HWND>{a, n2, n1}));
  EXPECT_EQ(gWin[n1].order, 3u);
  EXPECT_EQ(VisibleCount(5), 1);
  EXPECT_TRUE(gWin[n2].visible);
}

TEST_F(TabWorld, JoiningWithoutAUsableTargetMakesAGroup) {
  HWND loose = Add(1, 0, 0, true);  // a main window without a group
  HWND n = H(5);
  gWin[n] = Pretend{};
  JoinGroup(Fake(), n, loose, 0x41);
  EXPECT_EQ(gWin[n].group, 0x41u);
  EXPECT_EQ(gWin[n].order, 1u);
  JoinGroup(Fake(), n, nullptr, 0x43);
  EXPECT_EQ(gWin[n].group, 0x43u);
  JoinGroup(Fake(), n, H(77), 0x45);  // gone
  EXPECT_EQ(gWin[n].group, 0x45u);
  FinishJoin(Fake(), n, loose);
  EXPECT_TRUE(gWin[loose].visible);
}

TEST_F(TabWorld, FrontmostShownGroupedWindowIsJoined) {
  Add(1, 0, 0, true);   // no group
  Add(2, 5, 1, false);  // hidden
  Add(3, 5, 2, true);
  gWin[H(3)].minimised = true;
  EXPECT_EQ(FindJoinable(Fake()), nullptr);
  Add(4, 6, 1, true);
  EXPECT_EQ(FindJoinable(Fake()), H(4));
}

TEST_F(TabWorld, SwitchingWrapsAround) {
  HWND a = Add(1, 5, 1), b = Add(2, 5, 2), c = Add(3, 5, 3, true);
  SwitchBy(Fake(), c, +1);
  EXPECT_TRUE(gWin[a].visible);
  EXPECT_FALSE(gWin[c].visible);
  SwitchBy(Fake(), a, -1);
  EXPECT_TRUE(gWin[c].visible);
  SwitchBy(Fake(), c, -1);
  EXPECT_TRUE(gWin[b].visible);
  EXPECT_EQ(VisibleCount(5), 1);
  SwitchTo(Fake(), b, 0);
  EXPECT_TRUE(gWin[a].visible);
  SwitchTo(Fake(), a, 3);  // out of range
  EXPECT_TRUE(gWin[a].visible);
  // Alone in its group, a switch does nothing.
  HWND solo = Add(4, 9, 1, true);
  SwitchBy(Fake(), solo, +1);
  EXPECT_TRUE(gWin[solo].visible);
}

TEST_F(TabWorld, ClosingShowsTheNeighbour) {
  struct Case {
    int n, closing, shown;
  } cases[] = {{3, 1, 2}, {3, 2, 1}, {3, 0, 1}, {2, 0, 1}, {2, 1, 0}};
  for (const Case& c : cases) {
    SetUp();
    std::vector<HWND> tabs;
    for (int i = 0; i < c.n; ++i) tabs.push_back(Add(i, 5, static_cast<UINT_PTR>(i + 1), i == c.closing));
    ShowNeighbourOf(Fake(), tabs[c.closing]);
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(gWin[tabs[i]].visible, i == c.shown) << c.n << " tabs, closing " << c.closing << ", tab " << i;
  }
  // A hidden tab that closes, or a window without a group, shows nothing.
  SetUp();
  HWND a = Add(1, 5, 1, true), b = Add(2, 5, 2);
  ShowNeighbourOf(Fake(), b);
  EXPECT_TRUE(gWin[a].visible);
  EXPECT_FALSE(gWin[b].visible);
  HWND loose = Add(3, 0, 0, true);
  ShowNeighbourOf(Fake(), loose);
  EXPECT_TRUE(gWin[loose].visible);
}

TEST_F(TabWorld, LeavingTellsTheOthers) {
  HWND a = Add(1, 5, 1, true), b = Add(2, 5, 2), c = Add(3, 5, 3);
  Add(4, 6, 1);
  LeaveGroup(Fake(), a);
  EXPECT_EQ(gWin[a].group, 0u);
  EXPECT_EQ(gNotified, (std::vector<HWND>{b, c}));
}

TEST_F(TabWorld, MergingAppendsWholeGroupsInTheirOrder) {
  HWND a = Add(1, 0x50, 1, true), b = Add(2, 0x50, 4);
  // Group 0x31 (two windows, listed against their order), group 0x71 (one), a loose window.
  HWND x2 = Add(3, 0x31, 2), x1 = Add(4, 0x31, 1, true), z = Add(5, 0x71, 9, true);
  HWND loose = Add(6, 0, 0, true);
  EXPECT_EQ(MergeInto(Fake(), a), 3);
  EXPECT_EQ(Group(0x50), (std::vector<HWND>{a, b, x1, x2, z}));
  EXPECT_EQ(gWin[x1].order, 5u);
  EXPECT_EQ(gWin[x2].order, 6u);
  EXPECT_EQ(gWin[z].order, 7u);
  EXPECT_EQ(VisibleCount(0x50), 1);
  EXPECT_TRUE(gWin[a].visible);
  EXPECT_EQ(gWin[loose].group, 0u);
  EXPECT_EQ(gNotified, (std::vector<HWND>{b, x1, x2, z}));
  // Nothing left to merge.
  gNotified.clear();
  EXPECT_EQ(MergeInto(Fake(), a), 0);
  EXPECT_EQ(Group(0x50).size(), 5u);
}

TEST_F(TabWorld, MovingATabOut) {
  HWND a = Add(1, 5, 1), b = Add(2, 5, 2, true), c = Add(3, 5, 3);
  gWin[b].maximised = true;
  ASSERT_TRUE(MoveOutOfGroup(Fake(), b, 0x21));
  EXPECT_EQ(gWin[b].group, 0x21u);
  EXPECT_EQ(gWin[b].order, 1u);
  ASSERT_EQ(gMovedOut.size(), 1u);
  EXPECT_EQ(gMovedOut[0].second, c);  // the right-hand neighbour takes its place
  EXPECT_TRUE(gWin[c].visible);
  EXPECT_TRUE(gWin[c].maximised);
  EXPECT_EQ(Group(5), (std::vector<HWND>{a, c}));
  EXPECT_EQ(gNotified, (std::vector<HWND>{a, c}));
  // The last tab hands over to its left; a group of one stays as it is.
  ASSERT_TRUE(MoveOutOfGroup(Fake(), c, 0x23));
  EXPECT_EQ(gMovedOut[1].second, a);
  EXPECT_FALSE(MoveOutOfGroup(Fake(), a, 0x25));
  EXPECT_EQ(gWin[a].group, 5u);
}

TEST_F(TabWorld, GroupWatchShowsOnlyTheFirstTab) {
  HWND a = Add(1, 5, 1), b = Add(2, 5, 2);
  EXPECT_FALSE(EnsureVisible(Fake(), b));
  EXPECT_TRUE(EnsureVisible(Fake(), a));
  EXPECT_TRUE(gWin[a].visible);
  EXPECT_FALSE(EnsureVisible(Fake(), a));  // already shown
  EXPECT_FALSE(EnsureVisible(Fake(), b));  // a is shown
  EXPECT_EQ(VisibleCount(5), 1);
}

TEST_F(TabWorld, TakingOverTheShownPlace) {
  HWND a = Add(1, 5, 1), b = Add(2, 5, 2, true), c = Add(3, 5, 3);
  gWin[b].maximised = true;
  TakeOverVisible(Fake(), c);
  EXPECT_TRUE(gWin[c].visible);
  EXPECT_TRUE(gWin[c].maximised);
  EXPECT_FALSE(gWin[b].visible);
  EXPECT_EQ(VisibleCount(5), 1);
  (void)a;
}

TEST_F(TabWorld, DescribingTheGroup) {
  HWND a = Add(1, 5, 1), b = Add(2, 5, 2, true);
  gWin[a].caption = L"报告.pdf - Tessaro";
  gWin[b].caption = L"b.pdf - Tessaro";
  EXPECT_EQ(DescribeGroup(Fake(), a), L"报告.pdf(me) | b.pdf* | ");
}

TEST(TabStripLayout, RectanglesAtSeveralWidthsAndScales) {
  struct Case {
    int n;
    double width;
    float scale, top;
    float left0, right0, left1, closeTop;
  } cases[] = {
      // 3 tabs in 960 px: slots of 316, tabs of 312.
      {3, 960, 1.0f, 76, 8, 320, 324, 83},  // tab y 80..104, box of 18 centred
      {2, 1440, 1.5f, 114, 12, 717, 723, 124.5f},
      {4, 900, 2.0f, 152, 16, 227, 235, 152 + 8 + 6},
      {2, 300, 1.0f, 76, 8, 148, 152, 83},
  };
  for (const Case& c : cases) {
    std::vector<HWND> windows;
    for (int i = 0; i < c.n; ++i) windows.push_back(H(i));
    std::vector<TabHit> hits = LayoutTabStrip(windows, c.top, c.width, c.scale);
    ASSERT_EQ(hits.size(), static_cast<size_t>(c.n));
    const float s = c.scale;
    EXPECT_FLOAT_EQ(hits[0].tab.left, c.left0) << c.width;
    EXPECT_FLOAT_EQ(hits[0].tab.right, c.right0) << c.width;
    EXPECT_FLOAT_EQ(hits[1].tab.left, c.left1) << c.width;
    EXPECT_FLOAT_EQ(hits[0].tab.top, c.top + 4 * s);
    EXPECT_FLOAT_EQ(hits[0].tab.bottom, c.top + 28 * s);
    EXPECT_FLOAT_EQ(hits[1].close.left, c.left1 + 6 * s);
    EXPECT_FLOAT_EQ(hits[1].close.right, c.left1 + 24 * s);
    EXPECT_FLOAT_EQ(hits[1].close.top, c.closeTop);
    EXPECT_FLOAT_EQ(hits[1].close.bottom - hits[1].close.top, 18 * s);
    // The last tab ends 2s inside the right margin of 6s.
    EXPECT_NEAR(hits.back().tab.right, c.width - 8 * s, 1e-3);
    EXPECT_EQ(hits[1].window, H(1));
  }
  EXPECT_TRUE(LayoutTabStrip({}, 76, 960, 1).empty());
}

TEST(TabStripLayout, HoverAndCloseHits) {
  std::vector<TabHit> hits = LayoutTabStrip({H(0), H(1), H(2)}, 76, 960, 1);
  // Tab 1: x 324..636, y 80..104; its close box x 330..348, y 83..101.
  struct Case {
    float x, y;
    int hover, close;
  } cases[] = {
      {400, 90, 1, -1}, {335, 90, 1, 1}, {330, 83, 1, 1}, {348, 90, 1, -1},  // half-open close box
      {324, 80, 1, -1}, {636, 90, -1, -1},  // the tab's right edge is outside, as is the gap
      {322, 90, -1, -1}, {400, 104, -1, -1}, {400, 79.5f, -1, -1}, {20, 90, 0, 0}, {900, 100, 2, -1},
      {3, 90, -1, -1},  // the strip's margin
  };
  for (const Case& c : cases) {
    int hover = -7, close = -7;
    TrackTabHover(hits, c.x, c.y, hover, close);
    EXPECT_EQ(hover, c.hover) << c.x << "," << c.y;
    EXPECT_EQ(close, c.close) << c.x << "," << c.y;
    EXPECT_EQ(HoveredTab(hits, c.x, c.y), c.hover);
  }
  // Only a change asks for a frame.
  int hover = -1, close = -1;
  EXPECT_TRUE(TrackTabHover(hits, 400, 90, hover, close));
  EXPECT_FALSE(TrackTabHover(hits, 410, 92, hover, close));
  EXPECT_TRUE(TrackTabHover(hits, 335, 90, hover, close));
  EXPECT_TRUE(TrackTabHover(hits, 3, 90, hover, close));
  EXPECT_FALSE(TrackTabHover(hits, 5, 200, hover, close));
}

TEST(TabStripMouse, MovesPassThroughAndPressesOnATabStop) {
  HWND self = H(1);
  gMainWnd = self;
  gTabHits = LayoutTabStrip({H(0), self, H(2)}, 76, 960, 1);
  gTabHover = gTabCloseHover = -1;
  gNeedsRepaint = false;
  EXPECT_FALSE(HandleTabStripMouse(WM_MOUSEMOVE, 400, 90));
  EXPECT_EQ(gTabHover, 1);
  EXPECT_TRUE(gNeedsRepaint);
  EXPECT_TRUE(HandleTabStripMouse(WM_LBUTTONDOWN, 400, 90));  // own tab: taken, nothing happens
  EXPECT_FALSE(HandleTabStripMouse(WM_LBUTTONDOWN, 400, 300));
  EXPECT_FALSE(HandleTabStripMouse(WM_RBUTTONDOWN, 400, 90));
  gNeedsRepaint = false;
  EXPECT_FALSE(HandleTabStripMouse(WM_MOUSELEAVE, 0, 0));
  EXPECT_EQ(gTabHover, -1);
  EXPECT_TRUE(gNeedsRepaint);
  gTabHits.clear();
  gMainWnd = nullptr;
}

}  // namespace
