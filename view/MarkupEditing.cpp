// Marks made and changed with the mouse: the hit test, deleting, highlights over the selected
// text, strokes and shapes, image stamps, and the gestures that move, resize and draw marks and
// the crop box.
//
// A stroke keeps the document state from before its press and adds it to the undo stack only
// when the stroke leaves a mark, so that a mere click with a drawing tool touches neither the undo
// nor the redo history.
#include "view/MarkupEditing.h"

#include <algorithm>

#include "shell/AppState.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupDrawing.h"
#include "view/MarkupGeometry.h"
#include "view/PageCaches.h"
#include "view/PageScreenFrame.h"
#include "view/Panels.h"
#include "view/PointerTrail.h"
#include "view/TextSelection.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

// Kept as an id and looked up with FindMark at each move, since a pointer into gDoc.marks would
// dangle once the vector grows or loses an element.
int32_t gDrawingMark = -1;
// In page fractions. The rectangle kinds span from here to the pointer, so this corner stays put
// while the other one follows.
std::pair<float, float> gStrokeStart{0, 0};

namespace {

// The values from the press. Each move is worked out from them and not from the previous move, so
// rounding does not add up during a long drag.
POINT gMarkPressPoint{0, 0};                // where a move or resize began
D2D1_RECT_F gMarkStartScreen{0, 0, 0, 0};   // the dragged mark's box on screen at the press
FloatRect gMarkStartRect;                   // and in page fractions
std::vector<MarkPoint> gMarkStartPoints;    // its points at the press
float gMarkStartTextSize = 0;               // its text size at the press
bool gMarkUndoPushed = false;               // the running move already pushed its snapshot
int gBoxPage = -1;                          // page index of the box being drawn, -1 none
EditSnapshot gStrokeBefore;                 // the document before the running stroke
// Tells a captured snapshot from the empty EditSnapshot{} left between strokes; without it
// EndStroke could put an empty document on the undo stack.
bool gStrokeBeforeHeld = false;

// Releases the capture only while the main window holds it, so that one taken by another window
// stays where it is.
void ReleaseOurCapture() {
  if (gMainWnd && GetCapture() == gMainWnd) ReleaseCapture();
}

// An unknown id removes nothing. The undo step, the selection and the repaint are the caller's
// business.
void RemoveMark(int32_t id) {
  gDoc.marks.erase(std::remove_if(gDoc.marks.begin(), gDoc.marks.end(),
                                  [id](const MarkupObject& m) { return m.id == id; }),
                   gDoc.marks.end());
}

// Returns true even when nothing can be changed: the move belongs to the gesture and must not be
// handled as anything else.
bool MoveOrResize(POINT pt) {
  if (gBusy) return true;  // a running job holds the document as it is writing it
  MarkupObject* m = FindMark(gSelectedMark);
  if (!m || m->rects.empty()) return true;
  const int p = FindPageIndex(m->pageId);
  if (p < 0) return true;
  // One snapshot per drag, taken before its first change. A press without a move therefore leaves
  // no undo step, and a long drag is undone in one.
  if (!gMarkUndoPushed) {
    PushUndo();
    gMarkUndoPushed = true;
  }
  const float dx = static_cast<float>(pt.x - gMarkPressPoint.x), dy = static_cast<float>(pt.y - gMarkPressPoint.y);
  D2D1_RECT_F box;
  const PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), p);
  if (gMarkGesture == MarkGesture::ResizeMark) {
    // The text grows with its box: a text size of 0.02 in a box dragged from 40 to 60 pixels high
    // becomes 0.03.
    box = ResizedBox(gMarkStartScreen, dx, dy, gScale, FrameRect(frame));
    if (m->kind == MarkupKind::FreeText)
      m->textSize = ResizedTextSize(gMarkStartTextSize, gMarkStartScreen.bottom - gMarkStartScreen.top,
                                    box.bottom - box.top);
  } else {
    box = MovedBox(gMarkStartScreen, dx, dy);
  }
  // Back to page fractions, the form the document stores, so the mark keeps its place at another
  // zoom or scroll position.
  m->rects[0] = ScreenRectToPage(frame, box);
  // Maps the points of the press, not the current ones, which earlier moves have already mapped.
  // Differing counts mean the copy does not belong to these points, and they are left alone.
  if (!m->points.empty() && m->points.size() == gMarkStartPoints.size())
    m->points = MapPointsBetween(gMarkStartPoints, gMarkStartRect, m->rects[0]);
  UpdateEditedFlag();
  gNeedsRepaint = true;
  return true;
}

// Ink collects points, an arrow only replaces its tip, and the other shapes recompute their
// rectangle from gStrokeStart. Like MoveOrResize it reports the move as handled even when it does
// nothing.
bool DrawStrokeTo(POINT pt) {
  if (gBusy) return true;
  MarkupObject* m = FindMark(gDrawingMark);
  const int p = m ? FindPageIndex(m->pageId) : -1;
  if (p < 0) return true;
  MarkPoint at{0, 0};
  PagePointAt(ComputePageLayout(), p, pt.x, pt.y, at.first, at.second);
  if (m->kind == MarkupKind::Ink) {
    // Points too close to the last kept one are skipped, so a slow hand does not fill the mark
    // with nearly equal points.
    if (m->points.empty() || InkPointFarEnough(m->points.back(), at)) m->points.push_back(at);
    FitRectToPoints(*m);
  } else if (m->kind == MarkupKind::Arrow) {
    // Index 1 must exist before the tip is written.
    if (m->points.size() < 2) m->points.resize(2, at);
    m->points[1] = at;
    FitRectToPoints(*m);
  } else {
    m->rects = {SpanRect(gStrokeStart, at)};
  }
  gNeedsRepaint = true;
  return true;
}

// Turns the two corners of the drag into a crop box or a highlight, depending on the tool at the
// release. It needs gBoxPage, so EndMarkGesture resets that only afterwards.
void EndBox() {
  // The page list may have become shorter since the press.
  if (gBoxPage < 0 || gBoxPage >= static_cast<int>(gDoc.pages.size())) return;
  const PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), gBoxPage);
  const FloatRect box = ClampToPage(ScreenRectToPage(frame, BoxBetween(gBoxStart, gBoxEnd)));
  if (gTool == ToolKind::Crop) {
    // Both sides must exceed the limit: at a gScale of 1.5 a crop box has to be more than 12
    // pixels wide and high. A smaller one leaves the earlier gCropRect in place.
    if (!BoxBigEnough(gBoxStart, gBoxEnd, 8 * gScale)) return;
    // Only remembers the box and its page; the document is unchanged, so no undo step is pushed
    // here.
    gCropRect = box;
    gCropPage = gDoc.pages[static_cast<size_t>(gBoxPage)].id;
    ShowBusyToast(L"按回车裁剪 · Esc 取消", false);
    return;
  }
  if (!BoxBigEnough(gBoxStart, gBoxEnd, 4 * gScale) || gBusy) return;
  PushUndo();
  MarkupObject mark;
  mark.kind = MarkupKind::Highlight;
  mark.id = gNextMarkId++;
  mark.pageId = gDoc.pages[static_cast<size_t>(gBoxPage)].id;
  std::copy(gHighlightColor, gHighlightColor + 4, mark.color);
  mark.rects = {box};
  gDoc.marks.push_back(std::move(mark));
  UpdateEditedFlag();
}

}  // namespace

int32_t MarkAtPoint(const PageLayout& layout, POINT pt, bool& onHandle) {
  onHandle = false;
  const int p = PageAtPoint(layout, pt);
  if (p < 0) return -1;
  return MarkAtScreenPoint(gDoc.marks, gDoc.pages[static_cast<size_t>(p)].id, GetPageScreenFrame(layout, p),
                           static_cast<float>(pt.x), static_cast<float>(pt.y), gSelectedMark, gScale, onHandle);
}

void DeleteSelectedMark() {
  if (gSelectedMark < 0 || gBusy) return;
  PushUndo();
  RemoveMark(gSelectedMark);
  // Cleared so that the selection does not go on naming a mark that is gone.
  gSelectedMark = -1;
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

// Makes one mark per page with a rectangle per line of text. A single snapshot before the loop
// lets one undo take back the highlights of all pages.
void HighlightSelection() {
  TextPos a = gTextSelAnchor, b = gTextSelFocus;
  if (a.page < 0 || b.page < 0 || (a.page == b.page && a.ch == b.ch) || gBusy) return;
  // A selection dragged backwards has its focus before its anchor; the loop needs the earlier end
  // first. Anchor on page 3 and focus on page 2 are swapped, and pages 2 to 3 are visited.
  if (b.page < a.page || (b.page == a.page && b.ch < a.ch)) std::swap(a, b);
  PushUndo();
  for (int p = a.page; p <= b.page && p < static_cast<int>(gDoc.pages.size()); ++p) {
    int first = 0, last = 0;
    if (!GetSelectionOnPage(p, first, last)) continue;
    const PageItem& page = gDoc.pages[static_cast<size_t>(p)];
    auto chars = gPageChars.find(page.id);
    if (chars == gPageChars.end()) continue;
    std::vector<FloatRect> lines = HighlightLines(chars->second, first, last);
    if (lines.empty()) continue;
    MarkupObject mark;
    mark.kind = MarkupKind::Highlight;
    mark.id = gNextMarkId++;
    mark.pageId = page.id;
    std::copy(gHighlightColor, gHighlightColor + 4, mark.color);
    mark.rects = std::move(lines);
    gDoc.marks.push_back(std::move(mark));
  }
  ClearTextSelection();
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

void BeginStroke(const PageLayout& layout, int pageIndex, POINT pt) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(gDoc.pages.size())) return;
  // Taken before the mark is added, as the mark is in the document from the press on. It reaches
  // the undo stack only in EndStroke.
  gStrokeBefore = CaptureEditSnapshot();
  gStrokeBeforeHeld = true;
  const PageItem& page = gDoc.pages[static_cast<size_t>(pageIndex)];
  MarkupObject mark;
  mark.kind = KindForTool(gTool);
  mark.id = gNextMarkId++;
  mark.pageId = page.id;
  if (mark.kind == MarkupKind::Redaction) {
    const float black[4] = {0, 0, 0, 1};
    std::copy(black, black + 4, mark.color);
  } else {
    std::copy(gPenColor, gPenColor + 4, mark.color);
  }
  // A width of 2 in the units of heightPt, stored as a fraction of the page height: about 0.0024
  // on a page 842 high. The lower bound avoids a division by zero.
  mark.strokeWidth = 2 / std::max(page.heightPt, 1.0f);
  MarkPoint at{0, 0};
  PagePointAt(layout, pageIndex, pt.x, pt.y, at.first, at.second);
  gStrokeStart = at;
  mark.points = {at};
  // An arrow has two points from the start, tail and tip, both at the press.
  if (mark.kind == MarkupKind::Arrow) mark.points.push_back(at);
  mark.rects = {FloatRect{at.first, at.second, at.first, at.second}};
  gDrawingMark = mark.id;
  gDoc.marks.push_back(std::move(mark));
  gSelectedMark = -1;
  gMarkGesture = MarkGesture::DrawStroke;
  StartPointerTrail(gMainWnd, pt, static_cast<DWORD>(GetMessageTime()));
  if (gMainWnd) SetCapture(gMainWnd);
  gNeedsRepaint = true;
}

void FitRectToPoints(MarkupObject& mark) {
  if (mark.points.empty()) return;
  mark.rects = {PointsBox(mark.points, mark.strokeWidth)};
}

// Ends the gesture before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once,
// and an AbandonMarkGesture called from there must find no gesture running.
void EndStroke() {
  const int32_t id = gDrawingMark;
  gDrawingMark = -1;
  gMarkGesture = MarkGesture::NoGesture;
  ReleaseOurCapture();
  EditSnapshot before = std::move(gStrokeBefore);
  const bool held = gStrokeBeforeHeld;
  gStrokeBefore = EditSnapshot{};
  gStrokeBeforeHeld = false;
  gNeedsRepaint = true;
  MarkupObject* m = FindMark(id);
  if (!m) return;
  // While a job runs the document stays as it is, a stroke too small included.
  if (IsStrokeTooSmall(*m) && !gBusy) {
    RemoveMark(id);
  } else {
    if (held) PushSnapshot(gUndo, gRedo, std::move(before));
    // The pen stays in hand for the next stroke; the other tools give way to Select with the new
    // shape selected, ready to be moved or resized.
    if (gTool != ToolKind::Pen) {
      gTool = ToolKind::Select;
      gSelectedMark = id;
    }
  }
  UpdateEditedFlag();
}

void PlaceImageMarkup(const std::wstring& imagePath) {
  if (gDoc.pages.empty() || gBusy) return;
  const int i = std::clamp(gCurrentPage, 0, static_cast<int>(gDoc.pages.size()) - 1);
  // Loaded before anything changes, so a picture that fails leaves the view mode, the undo stack
  // and the document alone.
  ID2D1Bitmap* bitmap = LoadCachedBitmap(imagePath);
  if (!bitmap) return;
  const D2D1_SIZE_U size = bitmap->GetPixelSize();
  // Left before the layout is computed, because the frame and the stamp's box must belong to the
  // view the user ends up in.
  if (gViewMode == ViewMode::Sheet) SetViewMode(gModeBeforeSheet);
  const PageScreenFrame frame = GetPageScreenFrame(ComputePageLayout(), i);
  const D2D1_RECT_F box =
      ImageStampBox(FrameRect(frame), gContentRect, static_cast<float>(size.width), static_cast<float>(size.height));
  PushUndo();
  MarkupObject mark;
  mark.kind = MarkupKind::ImageStamp;
  mark.id = gNextMarkId++;
  mark.pageId = gDoc.pages[static_cast<size_t>(i)].id;
  // Counters the page's turn so that the picture stands upright as shown: a page rotation of 1
  // gives 3, and together they make a full turn.
  mark.rotation = (-gDoc.pages[static_cast<size_t>(i)].rotation) & 3;
  mark.imagePath = imagePath;
  mark.rects = {ScreenRectToPage(frame, box)};
  gSelectedMark = mark.id;
  gDoc.marks.push_back(std::move(mark));
  UpdateEditedFlag();
  gNeedsRepaint = true;
}

// Only records the state at the press. The document changes, and the undo snapshot is taken, with
// the first move.
void BeginMarkDrag(int32_t markId, bool resize, POINT pt) {
  const MarkupObject* m = FindMark(markId);
  const int p = m ? FindPageIndex(m->pageId) : -1;
  if (p < 0 || m->rects.empty()) return;
  gMarkGesture = resize ? MarkGesture::ResizeMark : MarkGesture::MoveMark;
  gMarkPressPoint = pt;
  gMarkStartScreen = MarkBoxOnScreen(GetPageScreenFrame(ComputePageLayout(), p), *m);
  gMarkStartRect = m->rects[0];
  gMarkStartPoints = m->points;
  gMarkStartTextSize = m->textSize;
  gMarkUndoPushed = false;
  if (gMainWnd) SetCapture(gMainWnd);
}

void BeginBoxGesture(int pageIndex, POINT pt) {
  gMarkGesture = MarkGesture::DrawBox;
  gBoxPage = pageIndex;
  // Both corners start at the press, so without a move the box has no size and EndBox refuses it.
  gBoxStart = gBoxEnd = pt;
  if (gMainWnd) SetCapture(gMainWnd);
}

bool HandleMarkGestureMove(POINT pt) {
  switch (gMarkGesture) {
    case MarkGesture::MoveMark:
    case MarkGesture::ResizeMark: return MoveOrResize(pt);
    case MarkGesture::DrawStroke: {
      // Every point the pointer passed, also those of moves the system merged into this one.
      bool handled = true;
      for (POINT p : TakePointerTrail(gMainWnd, pt, static_cast<DWORD>(GetMessageTime()))) handled = DrawStrokeTo(p);
      return handled;
    }
    case MarkGesture::DrawBox:
      gBoxEnd = pt;
      gNeedsRepaint = true;
      return true;
    default: return false;
  }
}

bool EndMarkGesture(POINT release) {
  // The last moves of a quick hand may reach the window only as the release: a shape being drawn
  // first goes on to where the button came up.
  if (gMarkGesture == MarkGesture::DrawStroke || gMarkGesture == MarkGesture::DrawBox) HandleMarkGestureMove(release);
  switch (gMarkGesture) {
    case MarkGesture::NoGesture: return false;
    // EndStroke has already cleared the gesture and released the capture, hence the early return.
    // A move or resize needs no finishing step, since each move wrote its result into the mark.
    case MarkGesture::DrawStroke: EndStroke(); return true;
    case MarkGesture::DrawBox: EndBox(); break;
    default: break;
  }
  gMarkGesture = MarkGesture::NoGesture;
  gBoxPage = -1;
  ReleaseOurCapture();
  gNeedsRepaint = true;
  return true;
}

// Drops a box by never calling EndBox, and leaves the capture alone, as it already belongs to
// another window.
void AbandonMarkGesture() {
  if (gMarkGesture == MarkGesture::DrawStroke) {
    EndStroke();
    return;
  }
  if (gMarkGesture == MarkGesture::NoGesture) return;
  gMarkGesture = MarkGesture::NoGesture;
  gBoxPage = -1;
  gNeedsRepaint = true;
}
