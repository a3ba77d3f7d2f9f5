/*
 * Ties the layout calculations, the functions whose names end in For, to the view's global state,
 * and carries out moves through the document. Page aspects and the page layout are kept between
 * calls and rebuilt only when the values they were computed from have changed, the layout building
 * on the aspects. Navigation writes scroll positions, selection and current page, and asks for a
 * repaint. LayoutViewAreas must have run for the current mode and window size before the thumbnail
 * functions are used, because it sets gThumbArea.
 */
#include "view/ViewLayout.h"

#include <algorithm>

#include "shell/AppState.h"
#include "shell/TabGroups.h"
#include "shell/UiClock.h"
#include "view/Document.h"
#include "view/FormFilling.h"
#include "view/PageCaches.h"
#include "view/ViewState.h"

namespace {

// What the shown aspect of a page depends on, besides a learned size.
struct PageShape {
  int32_t id = 0;
  float aspect = 0;
  int32_t rotation = 0, thumbTurns = 0;
};

// The aspects and the layout last computed, and what they were computed from.
struct KeptLayout {
  // One entry per page in document order, so a moved page shows up as a difference even though
  // nothing about the page itself changed.
  std::vector<PageShape> shapes;
  uint64_t learnedRevision = 0;
  size_t learnedCount = 0;
  bool aspectsMade = false;
  // Rises by one with each rebuild of the aspects, so that other code can tell whether something
  // derived from them is out of date.
  uint64_t revision = 0;
  std::vector<float> aspects;
  bool layoutMade = false;
  ViewGeometry geometry;  // its scrolls are not part of the layout
  PageLayout layout;
};
KeptLayout gKept;

// Open PagesSteadyScope objects, and whether the pages were found to match the kept shapes since
// the outermost one began.
int gSteadyDepth = 0;
bool gSteadyChecked = false;

// Runs the cheap comparisons first, then compares page by page. The learned sizes and the page
// count are tested on every call, even inside a PagesSteadyScope.
bool KeptAspectsCurrent() {
  const KeptLayout& k = gKept;
  if (!k.aspectsMade || k.learnedRevision != gPageAspectsRevision || k.learnedCount != gPageAspects.size() ||
      k.shapes.size() != gDoc.pages.size())
    return false;
  // Inside a scope the walk over the pages is done once and then trusted, which saves repeating it
  // for each call on a long document. This holds only if no page is changed while the scope is
  // open.
  if (gSteadyDepth > 0 && gSteadyChecked) return true;
  for (size_t i = 0; i < k.shapes.size(); ++i) {
    const PageShape& a = k.shapes[i];
    const PageItem& p = gDoc.pages[i];
    if (a.id != p.id || a.aspect != p.aspect || a.rotation != p.rotation || a.thumbTurns != p.thumbTurns) return false;
  }
  // Outside a scope this stores false, so the next call walks the pages again.
  gSteadyChecked = gSteadyDepth > 0;
  return true;
}

// The scroll positions are left out on purpose: scrolling then reuses the layout. Exact float
// comparison is enough, since a tiny difference costs only one recomputation.
bool SameLayoutGeometry(const ViewGeometry& a, const ViewGeometry& b) {
  return a.content.left == b.content.left && a.content.top == b.content.top && a.content.right == b.content.right &&
         a.content.bottom == b.content.bottom && a.scale == b.scale && a.zoom == b.zoom && a.twoUp == b.twoUp;
}

int ClampedCurrentPage() {
  int n = static_cast<int>(gDoc.pages.size());
  return n == 0 ? 0 : std::clamp(gCurrentPage, 0, n - 1);
}

}  // namespace

float GetTopBarHeight() { return TopBarHeightFor(gScale, gTabCount, gMarkupBar, !gDoc.pages.empty()); }

void LayoutViewAreas(double clientWidth, double clientHeight) {
  LayoutAreasFor(gViewMode, static_cast<float>(clientWidth), static_cast<float>(clientHeight),
                 GetTopBarHeight(), gScale, gContentRect, gThumbStrip, gSheetArea);
  gSidePanelRect = D2D1::RectF(gThumbStrip.left, gThumbStrip.top, gThumbStrip.right, gThumbStrip.bottom);
  // A pointer to one of two areas, each with its own scroll position, so switching between strip
  // and sheet does not overwrite the other's.
  gThumbArea = gViewMode == ViewMode::Sheet ? &gSheetArea : &gThumbStrip;
}

ViewGeometry CurrentViewGeometry() {
  ViewGeometry g;
  g.content = gContentRect;
  g.scale = gScale;
  g.zoom = gZoom;
  g.twoUp = gTwoUp;
  g.scrollX = gScrollX;
  // The shown position, not gScrollTarget: while a scroll is still gliding, hit tests and page
  // rectangles must match what is on the screen.
  g.scrollY = gScrollYShown;
  return g;
}

float GetDefaultPageWidth() { return DefaultPageWidthFor(CurrentViewGeometry()); }

float GetPageAspect(const PageItem& page) {
  auto it = gPageAspects.find(page.id);
  // 0 stands for a page whose aspect has not been learned yet; ShownAspect receives it along with
  // the page.
  return ShownAspect(page, it == gPageAspects.end() ? 0.0f : it->second);
}

// The reference points into the kept state and is refilled in place by a later rebuild, so it
// should not be held across changes to the document.
const std::vector<float>& GetPageAspects() {
  KeptLayout& k = gKept;
  if (KeptAspectsCurrent()) return k.aspects;
  const size_t n = gDoc.pages.size();
  k.shapes.resize(n);
  k.aspects.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const PageItem& p = gDoc.pages[i];
    k.shapes[i] = PageShape{p.id, p.aspect, p.rotation, p.thumbTurns};
    k.aspects[i] = GetPageAspect(p);
  }
  k.learnedRevision = gPageAspectsRevision;
  k.learnedCount = gPageAspects.size();
  k.aspectsMade = true;
  gSteadyChecked = gSteadyDepth > 0;
  ++k.revision;
  // The geometry may be unchanged although the pages differ; without this, ComputePageLayout would
  // return positions made from the old aspects.
  k.layoutMade = false;
  return k.aspects;
}

uint64_t PageAspectsRevision() {
  // Called for its effect: it brings the aspects up to date first, so that the number returned
  // reflects the present pages.
  GetPageAspects();
  return gKept.revision;
}

const PageLayout& ComputePageLayout() {
  const std::vector<float>& aspects = GetPageAspects();
  KeptLayout& k = gKept;
  const ViewGeometry g = CurrentViewGeometry();
  if (!k.layoutMade || !SameLayoutGeometry(k.geometry, g)) {
    k.layout = LayoutPagesFor(aspects, g);
    k.geometry = g;
    k.layoutMade = true;
  }
  return k.layout;
}

PagesSteadyScope::PagesSteadyScope() { ++gSteadyDepth; }

PagesSteadyScope::~PagesSteadyScope() {
  // Scopes may be nested; only the end of the outermost one discards the finding, and the pages
  // are then compared again.
  if (--gSteadyDepth == 0) gSteadyChecked = false;
}

float GetPageLeft(const PageLayout& layout, int i) { return PageLeftFor(layout, i, CurrentViewGeometry()); }

D2D1_RECT_F GetPageRect(const PageLayout& layout, int i) { return PageRectFor(layout, i, CurrentViewGeometry()); }

int PageAtPoint(const PageLayout& layout, POINT pt) {
  return PageAtPointFor(layout, CurrentViewGeometry(), static_cast<float>(pt.x), static_cast<float>(pt.y));
}

ThumbLayout ComputeThumbLayout(const ThumbArea& area) {
  return ThumbLayoutFor(area, static_cast<int>(gDoc.pages.size()), gScale);
}

// The layout must have been computed for the area gThumbArea points to now, since that area
// supplies the position and scroll here.
int ThumbPageAt(const ThumbLayout& layout, POINT pt) {
  return ThumbPageAtFor(layout, *gThumbArea, static_cast<int>(gDoc.pages.size()), static_cast<float>(pt.x),
                        static_cast<float>(pt.y));
}

int ThumbInsertIndex(const ThumbLayout& layout, POINT pt) {
  return ThumbInsertIndexFor(layout, *gThumbArea, static_cast<int>(gDoc.pages.size()), static_cast<float>(pt.x),
                             static_cast<float>(pt.y));
}

void ScrollThumbsToPage(int i) {
  if (i < 0 || static_cast<size_t>(i) >= gDoc.pages.size()) return;
  ThumbArea& area = *gThumbArea;
  area.targetScroll = ThumbScrollTargetFor(ComputeThumbLayout(area), area, i, gScale);
  gNeedsRepaint = true;
}

void ScrollToPage(int i, bool immediate) {
  // The contact sheet has no reading position, so nothing is changed there, not even the current
  // page.
  if (gViewMode == ViewMode::Sheet || i < 0 || static_cast<size_t>(i) >= gDoc.pages.size()) return;
  double target = ScrollTargetForPage(ComputePageLayout(), CurrentViewGeometry(), i);
  gScrollTarget = target;
  // Setting the shown position as well makes it a jump; with the target alone there remains a
  // distance to glide.
  if (immediate) gScrollYShown = target;
  gPendingPage = i;
  gPendingSpot = JumpSpot{};
  // Set at once rather than when the scroll arrives, so a further page step during the glide
  // counts from the page being headed for.
  gCurrentPage = i;
  gReportedPage = i;
  gLastScrollMs = GetNowMs();
  gNeedsRepaint = true;
}

void SelectOnlyPage(int i) {
  if (i < 0 || static_cast<size_t>(i) >= gDoc.pages.size()) return;
  gSelection.clear();
  gSelection.insert(gDoc.pages[i].id);
  // The anchor is kept as an id, like the selection, so it still means the same page after pages
  // are reordered.
  gAnchorPageId = gDoc.pages[i].id;
}

void SetViewMode(ViewMode mode) {
  if (mode == gViewMode) return;
  EndFormEdit(false, 0);
  // The page to keep in view is the first selected one, else the current one: with pages 3 and 6
  // selected it is 3.
  int p = gCurrentPage;
  if (!gSelection.empty()) {
    for (size_t i = 0; i < gDoc.pages.size(); ++i) {
      if (gSelection.count(gDoc.pages[i].id)) {
        p = static_cast<int>(i);
        break;
      }
    }
  }
  gViewMode = mode;
  if (mode != ViewMode::Sheet) gModeBeforeSheet = mode;
  gSnapScroll = true;
  RECT rc{0, 0, 0, 0};
  if (gMainWnd) GetClientRect(gMainWnd, &rc);
  // Must come after the new mode is stored and before the scrolling: it points gThumbArea at the
  // new mode's area and sizes the content area that the scroll target is computed from.
  LayoutViewAreas(rc.right - rc.left, rc.bottom - rc.top);
  if (mode != ViewMode::Sheet) ScrollToPage(p, true);
  ScrollThumbsToPage(p);
  gThumbArea->shownScroll = gThumbArea->targetScroll;
  gNeedsRepaint = true;
}

double GetZoomPercent() {
  if (gDoc.pages.empty()) return 100.0 * gZoom;
  const PageItem& p = gDoc.pages[ClampedCurrentPage()];
  // The base factor relates the default page width to the page itself: a base of 0.8 with gZoom at
  // 1.25 shows as 100 percent.
  return ZoomBaseFor(&p, GetPageAspect(p), GetDefaultPageWidth(), gScale) * gZoom * 100.0;
}

void ZoomAt(double factor, POINT pt) {
  const PageItem* current = gDoc.pages.empty() ? nullptr : &gDoc.pages[ClampedCurrentPage()];
  double base = ZoomBaseFor(current, current ? GetPageAspect(*current) : 1.0f, GetDefaultPageWidth(), gScale);
  ViewGeometry g = CurrentViewGeometry();
  // Works on a copy of the geometry, so a refused zoom leaves the view untouched.
  if (!ZoomAtFor(GetPageAspects(), base, factor, static_cast<float>(pt.x), static_cast<float>(pt.y), g)) return;
  gZoom = g.zoom;
  // Shown and target positions are set together; a glide towards the target would let the point
  // under the pointer drift after the zoom.
  gScrollYShown = gScrollTarget = g.scrollY;
  gScrollX = gScrollXTarget = g.scrollX;
  gLastScrollMs = GetNowMs();
  gNeedsRepaint = true;
}

void GoToPage(int index) {
  if (gDoc.pages.empty()) return;
  // Out-of-range numbers go to the nearest end: index 98 in a ten-page document becomes 9.
  index = std::clamp(index, 0, static_cast<int>(gDoc.pages.size()) - 1);
  SelectOnlyPage(index);
  ScrollToPage(index, false);
  if (gViewMode == ViewMode::Thumbnails) ScrollThumbsToPage(index);
}

void MoveSheetSelection(int delta, bool extend) {
  int n = static_cast<int>(gDoc.pages.size());
  if (n == 0) return;
  int d = gAnchorPageId >= 0 ? FindPageIndex(gAnchorPageId) : -1;
  int e = d;
  if (!gSelection.empty() && !extend) {
    int lo = -1, hi = -1;
    for (int i = 0; i < n; ++i) {
      if (gSelection.count(gDoc.pages[i].id)) {
        if (lo < 0) lo = i;
        hi = i;
      }
    }
    // A plain move starts from the edge of the selection that lies in its direction: with pages 2,
    // 3 and 5 selected, +1 goes to 6 and -1 goes to 1.
    e = delta > 0 ? hi : lo;
  }
  // With neither an anchor nor a selection to start from, page 0 is taken whatever the delta;
  // otherwise the move stops at the first or last page.
  int f = e < 0 ? 0 : std::clamp(e + delta, 0, n - 1);
  if (extend && d >= 0) {
    gSelection.clear();
    for (int i = std::min(d, f); i <= std::max(d, f); ++i) gSelection.insert(gDoc.pages[i].id);
  } else {
    SelectOnlyPage(f);
  }
  ScrollThumbsToPage(f);
  gNeedsRepaint = true;
}
