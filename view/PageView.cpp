// The reading view: the pages laid out one below the other (or in pairs), each with its shadow,
// paper, bitmap, form widgets, markup, watermark, search hits and text selection; the selected
// mark's frame, the dragged box, the crop box, the scroll bar and the drop hint. While drawing it
// eases the scroll, decides the current page and asks the worker for what is missing.
#include <d2d1_1.h>

#include <algorithm>
#include <cmath>

#include "engine/DocumentNames.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/ControlPicture.h"
#include "shell/DropTarget.h"
#include "shell/Graphics.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/FrameWake.h"
#include "view/JobCompletion.h"
#include "view/MarkupDrawing.h"
#include "view/MarkupEditing.h"
#include "view/PageCaches.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/PageViewRules.h"
#include "view/RenderRequests.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"

namespace {

const D2D1_COLOR_F kBlue = {0.04f, 0.52f, 1, 0.95f};

struct DashedStroke {
  ID2D1StrokeStyle* style = nullptr;
  ~DashedStroke() {
    if (style) style->Release();
  }
};
DashedStroke gDashed;

ID2D1StrokeStyle* GetDashedStroke() {
  if (!gDashed.style && gD2DFactory) {
    const float dashes[] = {3, 2};
    D2D1_STROKE_STYLE_PROPERTIES props = D2D1::StrokeStyleProperties(
        D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_LINE_JOIN_MITER, 10.0f,
        D2D1_DASH_STYLE_CUSTOM, 0.0f);
    gD2DFactory->CreateStrokeStyle(props, dashes, 2, &gDashed.style);
  }
  return gDashed.style;
}

void Fill(const D2D1_RECT_F& r, float cr, float cg, float cb, float ca) {
  gBrush->SetColor(D2D1::ColorF(cr, cg, cb, ca));
  gD2DContext->FillRectangle(r, gBrush);
}

// Draws a bitmap into the page rectangle turned by t quarter turns about its centre.
void DrawTurnedBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F& rect, int t) {
  t &= 3;
  D2D1_POINT_2F centre = D2D1::Point2F((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Rotation(90.0f * t, centre));
  gD2DContext->DrawBitmap(bitmap, UnturnedRect(rect, t), 1.0f, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr,
                          nullptr);
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
}

void RequestPageInfo(const PageItem& page) {
  if (gPageChars.count(page.id) || gInfoRequested.count(page.id)) return;
  const Source* src = FindSource(page.sourceId);
  if (!src || src->blank) return;
  gInfoRequested.insert(page.id);
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.pageInfoQueue.push_back(PageRef{page.id, page.sourceId, page.pageIndex});
  }
  gWorkerCond.notify_all();
}

void DrawSearchHits(int j, const PageItem& page, const D2D1_RECT_F& rect, float s) {
  auto it = gSearchHits.find(page.id);
  if (it == gSearchHits.end()) return;
  std::vector<std::pair<int, int>> flat;
  if (gSearchHitIndex >= 0) flat = ListSearchHits();
  for (size_t h = 0; h < it->second.size(); ++h) {
    bool current = gSearchHitIndex >= 0 && static_cast<size_t>(gSearchHitIndex) < flat.size() &&
                   flat[gSearchHitIndex] == std::make_pair(j, static_cast<int>(h));
    for (const FloatRect& fr : it->second[h]) {
      D2D1_RECT_F r = PageRectToScreen(rect, page.rotation, fr);
      r.left -= s;
      r.right += s;
      D2D1_ROUNDED_RECT rr = D2D1::RoundedRect(r, 2 * s, 2 * s);
      gBrush->SetColor(current ? D2D1::ColorF(1, 0.62f, 0, 0.55f) : D2D1::ColorF(1, 0.86f, 0.1f, 0.42f));
      gD2DContext->FillRoundedRectangle(rr, gBrush);
      if (current) {
        gBrush->SetColor(D2D1::ColorF(0.95f, 0.5f, 0, 0.9f));
        gD2DContext->DrawRoundedRectangle(rr, gBrush, 1.5f * s);
      }
    }
  }
}

void DrawTextSelection(int j, const PageItem& page, const D2D1_RECT_F& rect) {
  int first = 0, last = 0;
  if (!GetSelectionOnPage(j, first, last)) return;
  auto chars = gPageChars.find(page.id);
  if (chars == gPageChars.end()) return;
  for (const FloatRect& fr : GetSelectionRects(chars->second, first, last)) {
    Fill(PageRectToScreen(rect, page.rotation, fr), 0.04f, 0.52f, 1, 0.3f);
  }
}

void DrawPage(int j, const D2D1_RECT_F& rect, float s) {
  const PageItem& page = gDoc.pages[j];
  Fill(D2D1::RectF(rect.left - s, rect.top - 0.5f * s, rect.right + s, rect.bottom + 2 * s), 0, 0, 0, 0.35f);
  Fill(rect, 1, 1, 1, 1);
  auto render = gPageRenders.find(page.id);
  if (render != gPageRenders.end()) {
    if (render->second.bitmap) DrawTurnedBitmap(render->second.bitmap, rect, page.rotation);
  } else {
    auto thumb = gDoc.thumbs.find(page.id);
    if (thumb != gDoc.thumbs.end() && thumb->second.bitmap) {
      DrawTurnedBitmap(thumb->second.bitmap, rect, page.rotation + page.thumbTurns);
    }
  }
  DrawFormWidgets(j, MakePageScreenFrame(rect, page.rotation));
  int t = page.rotation & 3;
  D2D1_POINT_2F centre = D2D1::Point2F((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Rotation(90.0f * t, centre));
  DrawPageMarks(page, UnturnedRect(rect, t), 1.0f, &gContentRect);  // the page view's clip
  DrawSelectedNoteBubble(page, UnturnedRect(rect, t));
  gD2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
  DrawWatermark(page, rect, j + 1, 1.0f);
  RequestPageInfo(page);
  DrawSearchHits(j, page, rect, s);
  DrawTextSelection(j, page, rect);
}

void DrawSelectedMarkFrame(const PageLayout& layout, int first, int last, float s) {
  const MarkupObject* mark = gSelectedMark >= 0 ? FindMark(gSelectedMark) : nullptr;
  if (!mark || mark->rects.empty()) return;
  int p = FindPageIndex(mark->pageId);
  if (p < 0 || p < first || p > last) return;
  FloatRect box = mark->rects[0];
  if (mark->kind == MarkupKind::Highlight) {
    for (const FloatRect& r : mark->rects) {
      box.x0 = std::min(box.x0, r.x0);
      box.y0 = std::min(box.y0, r.y0);
      box.x1 = std::max(box.x1, r.x1);
      box.y1 = std::max(box.y1, r.y1);
    }
  }
  D2D1_RECT_F r = PageRectToScreen(GetPageRect(layout, p), gDoc.pages[p].rotation, box);
  gBrush->SetColor(kBlue);
  gD2DContext->DrawRectangle(D2D1::RectF(r.left - 3 * s, r.top - 3 * s, r.right + 3 * s, r.bottom + 3 * s), gBrush,
                             1.5f * s, GetDashedStroke());
  if (mark->kind != MarkupKind::Highlight && mark->id != gEditingMark) {
    D2D1_ELLIPSE handle = D2D1::Ellipse(D2D1::Point2F(r.right, r.bottom), 5.5f * s, 5.5f * s);
    gBrush->SetColor(D2D1::ColorF(1, 1, 1, 1));
    gD2DContext->FillEllipse(handle, gBrush);
    gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, 1));
    gD2DContext->DrawEllipse(handle, gBrush, 2 * s);
  }
}

void DrawBoxDrag(float s) {
  if (gMarkGesture != MarkGesture::DrawBox) return;
  D2D1_RECT_F r = D2D1::RectF(static_cast<float>(std::min(gBoxStart.x, gBoxEnd.x)),
                              static_cast<float>(std::min(gBoxStart.y, gBoxEnd.y)),
                              static_cast<float>(std::max(gBoxStart.x, gBoxEnd.x)),
                              static_cast<float>(std::max(gBoxStart.y, gBoxEnd.y)));
  if (gTool == ToolKind::Crop) {
    gBrush->SetColor(kBlue);
    gD2DContext->DrawRectangle(r, gBrush, 1.5f * s);
  } else {
    Fill(r, gHighlightColor[0], gHighlightColor[1], gHighlightColor[2], 0.35f);
  }
}

void DrawCropBox(float s) {
  if (gCropPage < 0 || gMarkGesture == MarkGesture::DrawBox) return;
  int p = FindPageIndex(gCropPage);
  if (p < 0) {
    gCropPage = -1;
    return;
  }
  PageScreenFrame f = GetPageScreenFrame(ComputePageLayout(), p);
  D2D1_RECT_F page = D2D1::RectF(f.x0, f.y0, f.x1, f.y1);
  D2D1_RECT_F c = PageRectToScreen(page, f.rotation, gCropRect);
  Fill(D2D1::RectF(page.left, page.top, page.right, c.top), 0, 0, 0, 0.45f);
  Fill(D2D1::RectF(page.left, c.bottom, page.right, page.bottom), 0, 0, 0, 0.45f);
  Fill(D2D1::RectF(page.left, c.top, c.left, c.bottom), 0, 0, 0, 0.45f);
  Fill(D2D1::RectF(c.right, c.top, page.right, c.bottom), 0, 0, 0, 0.45f);
  gBrush->SetColor(kBlue);
  gD2DContext->DrawRectangle(c, gBrush, 1.5f * s);
}

// What the previous frame laid out: the geometry, the pages and the scroll target it ended with,
// and the page a jump put at the top (by id; -1 none) while nothing else has moved the view.
struct FrameLayoutKey {
  bool drawn = false;
  ViewGeometry geometry;
  std::vector<int32_t> pageIds;
  std::vector<float> aspects;
  uint64_t aspectsRevision = 0;  // of the kept aspects the pages and aspects above were taken from
  double scrollTarget = 0;
  int32_t jumpPageId = -1;
  JumpSpot jumpSpot;  // where the jump puts that page
};
FrameLayoutKey gLastFrameLayout;

void AutoScrollWhileSelecting(double dtMs, float s, bool* needsRepaint) {
  if (!gSelectingText) return;
  const D2D1_RECT_F& c = gContentRect;
  float edge = 36 * s;
  float y = static_cast<float>(gMousePos.y);
  double d = 0;
  if (y < c.top + edge) d = -(c.top + edge - y);
  else if (y > c.bottom - edge) d = y - (c.bottom - edge);
  if (d != 0) {
    gScrollTarget += d * dtMs / 50;
    gLastFrameLayout.jumpPageId = -1;  // the view follows the pointer now
    *needsRepaint = true;
  }
}

void UpdateCurrentPage(const PageLayout& layout) {
  double probe = ReadingProbe(CurrentViewGeometry(), gScrollYShown);
  int n = static_cast<int>(gDoc.pages.size());
  int cur = DecideCurrentPage(layout, probe, gTwoUp, gCurrentPage, gPendingPage, n);
  gCurrentPage = cur;
  if (cur != gReportedPage) {
    gReportedPage = cur;
    if (gSelection.size() <= 1 && gPress == 0) {
      SelectOnlyPage(cur);
      if (gViewMode == ViewMode::Thumbnails) ScrollThumbsToPage(cur);
    }
  }
}

void DrawScrollBar(double maxY, double dtMs, float s, bool* needsRepaint) {
  if (maxY <= 0) return;
  double since = GetNowMs() - gLastScrollMs;
  StepScrollBar(gScrollBarShown, since, dtMs);
  if (ScrollBarFading(gScrollBarShown, since)) *needsRepaint = true;
  // Shown and still for a second after the last scroll: no frames until it begins to fade.
  if (since < 1000) AskFrameAt(gLastScrollMs + 1000);
  if (gScrollBarShown <= 0) return;
  const D2D1_RECT_F& c = gContentRect;
  float y = 0, length = 0;
  ScrollBarThumb(c.top, c.bottom, maxY, gScrollYShown, s, y, length);
  gBrush->SetColor(D2D1::ColorF(1, 1, 1, static_cast<float>(0.35 * EaseInOutCubic(gScrollBarShown))));
  gD2DContext->FillRoundedRectangle(
      D2D1::RoundedRect(D2D1::RectF(c.right - 9 * s, y + 3 * s, c.right - 4 * s, y + length - 3 * s), 2.5f * s,
                        2.5f * s),
      gBrush);
}

void DrawDropHint(float s) {
  if (!gDropActive || gFileDropOnThumbs) return;
  const D2D1_RECT_F& c = gContentRect;
  gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, 0.8f));
  gD2DContext->DrawRoundedRectangle(
      D2D1::RoundedRect(D2D1::RectF(c.left + 6 * s, c.top + 6 * s, c.right - 6 * s, c.bottom - 6 * s), 10 * s, 10 * s),
      gBrush, 2 * s);
  bool withPanel = gViewMode == ViewMode::Thumbnails || gViewMode == ViewMode::Toc;
  std::wstring text = withPanel ? L"松手在新窗口打开 · 要合并就拖到左边缩略图里" : L"松手在新窗口打开";
  float w = MeasureUiText(text, 7) + 28 * s;
  float cx = (c.left + 6 * s + c.right - 6 * s) / 2;
  float top = c.top + 6 * s + 16 * s;
  D2D1_RECT_F pill = D2D1::RectF(cx - w / 2, top, cx + w / 2, top + 30 * s);
  gBrush->SetColor(kBlue);
  gD2DContext->FillRoundedRectangle(D2D1::RoundedRect(pill, 15 * s, 15 * s), gBrush);
  DrawUiText(text, 8, pill.left, pill.top, pill.right, pill.bottom, 1, 1, 1, 1);
}

// The pages laid out anew under the reader since the last frame (a resized window, a new scale
// or two-page setting, a page size learned from a bitmap) keep the reader where they were. A
// page a jump went to, or is going to, stays where the jump puts it (its top, or the spot of a
// search hit on it); otherwise the reader stays on the page being read instead of on the same
// scroll offset. A scroll made since the last frame is left as it is.
void KeepReadingPlace(const std::vector<float>& aspects) {
  FrameLayoutKey& last = gLastFrameLayout;
  const ViewGeometry now = CurrentViewGeometry();
  const int n = static_cast<int>(gDoc.pages.size());
  const int32_t pendingId = gPendingPage >= 0 && gPendingPage < n ? gDoc.pages[gPendingPage].id : -1;
  last.jumpPageId = KeptJumpPage(pendingId, last.jumpPageId, gScrollTarget, last.scrollTarget,
                                 last.drawn && last.geometry.zoom != now.zoom);
  if (pendingId >= 0) last.jumpSpot = gPendingSpot;
  const int jumped = last.jumpPageId >= 0 ? FindPageIndex(last.jumpPageId) : -1;
  const bool moved = last.drawn && LayoutMovedUnderTheReader(last.geometry, now);
  if (jumped >= 0) {
    // Laid out as this frame draws the pages (the jump may have been computed for another size
    // or before page sizes arrived).
    const double target = ScrollTargetForSpot(ComputePageLayout(), now, jumped, last.jumpSpot);
    if (target != gScrollTarget) {
      gScrollTarget = target;
      if (gPendingPage < 0) gScrollYShown = target;  // arrived: the page stays put
    }
    if (moved && gViewMode == ViewMode::Thumbnails) ScrollThumbsToPage(jumped);
    return;
  }
  if (!last.drawn) return;
  // The kept aspects not made again since: the same pages with the same aspects.
  const bool unchanged = last.aspectsRevision == PageAspectsRevision();
  const bool sameIds = unchanged || (last.pageIds.size() == gDoc.pages.size() &&
                                     std::equal(last.pageIds.begin(), last.pageIds.end(), gDoc.pages.begin(),
                                                [](int32_t id, const PageItem& p) { return id == p.id; }));
  const bool sameSizes = unchanged || (sameIds && last.aspects == aspects);
  if (sameSizes && !moved) return;
  if (sameIds && gScrollTarget == last.scrollTarget && last.scrollTarget > 0) {
    // (The top of the document stays at the top: a bar that opens never pushes it under itself.)
    ViewGeometry before = last.geometry;
    before.scrollY = last.scrollTarget;
    gScrollTarget = gScrollYShown = ScrollKeepingPlace(last.aspects, aspects, before, now, gCurrentPage);
  }
  // The strip beside it keeps that page in view too.
  if (moved && gViewMode == ViewMode::Thumbnails) ScrollThumbsToPage(gCurrentPage);
}

void RememberFrameLayout(const std::vector<float>& aspects) {
  FrameLayoutKey& last = gLastFrameLayout;
  last.drawn = true;
  last.geometry = CurrentViewGeometry();
  last.scrollTarget = gScrollTarget;
  const uint64_t revision = PageAspectsRevision();
  if (revision == last.aspectsRevision) return;  // the same pages and aspects as kept already
  last.aspectsRevision = revision;
  last.aspects = aspects;
  last.pageIds.resize(gDoc.pages.size());
  for (size_t i = 0; i < gDoc.pages.size(); ++i) last.pageIds[i] = gDoc.pages[i].id;
}

}  // namespace

bool IsInPageView(POINT pt) {
  if (gViewMode == ViewMode::Sheet) return false;
  const D2D1_RECT_F& c = gContentRect;
  return pt.x >= c.left && pt.x < c.right && pt.y >= c.top && pt.y < c.bottom;
}

void PaintPageView(double dtMs, bool snap, bool* needsRepaint) {
  if (!gD2DContext || !gBrush) return;
  const PagesSteadyScope steady;
  const float s = gScale;
  const D2D1_RECT_F& c = gContentRect;
  // Both kept between frames: laid out again only when a page or the geometry changed.
  const std::vector<float>& aspects = GetPageAspects();
  KeepReadingPlace(aspects);
  const PageLayout& layout = ComputePageLayout();
  double maxY = std::max(static_cast<double>(layout.totalHeight) - c.bottom, 0.0);
  gScrollTarget = std::clamp(gScrollTarget, 0.0, maxY);
  double maxX = std::max(static_cast<double>(layout.totalWidth) - (c.right - c.left), 0.0);
  gScrollXTarget = std::clamp(gScrollXTarget, 0.0, maxX);
  if (StepScroll(gScrollYShown, gScrollTarget, dtMs, snap)) *needsRepaint = true;
  if (StepScroll(gScrollX, gScrollXTarget, dtMs, snap)) *needsRepaint = true;
  if (gPendingPage >= 0 && std::fabs(gScrollYShown - gScrollTarget) < 1) gPendingPage = -1;

  gD2DContext->PushAxisAlignedClip(c, D2D1_ANTIALIAS_MODE_ALIASED);
  const double viewTop = c.top + gScrollYShown, viewBottom = c.bottom + gScrollYShown;
  int first = -1, last = -1;
  for (size_t j = static_cast<size_t>(FirstPageReaching(layout, viewTop));
       j < layout.tops.size() && j < gDoc.pages.size(); ++j) {
    if (viewTop > layout.tops[j] + layout.heights[j]) continue;
    if (layout.tops[j] > viewBottom) break;
    if (first < 0) first = static_cast<int>(j);
    DrawPage(static_cast<int>(j), GetPageRect(layout, static_cast<int>(j)), s);
    last = static_cast<int>(j);
  }
  DrawSelectedMarkFrame(layout, first, last, s);
  DrawBoxDrag(s);
  DrawCropBox(s);
  if (gNoteEdit) {
    PlaceAnnotEditor();
    const MarkupObject* editing = FindMark(gEditingMark);
    DrawControlPicture(gNoteEdit, 1, NoteEditTextColor(editing));
  }
  if (gFieldEdit) {
    PlaceFormEditor();
    DrawControlPicture(gFieldEdit, 1, RGB(0, 0, 0));
  }
  AutoScrollWhileSelecting(dtMs, s, needsRepaint);
  if (!gDoc.pages.empty()) UpdateCurrentPage(layout);
  DrawScrollBar(maxY, dtMs, s, needsRepaint);
  DrawDropHint(s);
  gD2DContext->PopAxisAlignedClip();

  RememberFrameLayout(aspects);

  if (first >= 0) RequestPageRenders(layout, first, last);
  if (gViewMode == ViewMode::Content || gViewMode == ViewMode::Toc) RequestThumbnails(first, last);
}
