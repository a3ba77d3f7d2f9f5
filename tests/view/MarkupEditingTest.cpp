// Marks made and changed with the mouse in the process, on a hidden window with a three-page
// document: strokes and their undo steps (a click leaves undo and redo as they were), losing the
// capture in the middle of a gesture, moving and resizing through the reading view's press,
// nothing changing while a job runs, crop and highlight boxes, highlights over selected text on
// several pages, the in-place text editor's commit and cancel, turned text and notes in their
// dialogs, and the right-click menus as data.
#include <gtest/gtest.h>

#include <windows.h>

#include "commands/DocumentCommands.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Menus.h"
#include "view/ContextMenu.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupEditing.h"
#include "view/PageCaches.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/Panels.h"
#include "view/PointerTrail.h"
#include "view/TextSelection.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

class MarkupEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    gScale = 1;
    gMainWnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1200, 800, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(gMainWnd);
    gDoc = Document{};
    gUndo.clear();
    gRedo.clear();
    for (int i = 0; i < 3; ++i) {
      PageItem p;
      p.id = 10 + i;
      p.sourceId = 1;
      p.pageIndex = i;
      p.widthPt = 612;
      p.heightPt = 792;
      p.aspect = 612.0f / 792;
      gDoc.pages.push_back(p);
    }
    gSavedState = CaptureEditSnapshot();
    gViewMode = ViewMode::Content;
    gZoom = 0.3;  // all three pages in view
    gScrollYShown = gScrollTarget = gScrollX = gScrollXTarget = 0;
    gBusy = false;
    gTool = ToolKind::Select;
    gSelectedMark = gEditingMark = gDrawingMark = -1;
    gMarkGesture = MarkGesture::NoGesture;
    gCropPage = -1;
    gPageChars.clear();
    ClearTextSelection();
    LayoutViewAreas(1200, 1400);
  }
  void TearDown() override {
    EndAnnotEdit(true);
    gBusy = false;
    gDialogs = DialogState();
    gMenu = MenuState();
    gMarkGesture = MarkGesture::NoGesture;
    DestroyWindow(gMainWnd);
    gMainWnd = nullptr;
    gDoc = Document{};
    gUndo.clear();
    gRedo.clear();
    gPageChars.clear();
  }
  // The client point of a page point of page p.
  static POINT On(int p, float u, float v) {
    PageScreenFrame f = GetPageScreenFrame(ComputePageLayout(), p);
    float x = 0, y = 0;
    PagePointToScreen(D2D1::RectF(f.x0, f.y0, f.x1, f.y1), f.rotation, u, v, x, y);
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
  }
  static POINT Plus(POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }
  static void Press(POINT p, UINT message = WM_LBUTTONDOWN) {
    HandleReadingMouse(message, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  }
  static void Release(POINT p) { HandleReadingMouse(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
  static int32_t AddRect(FloatRect r, int page = 0) {
    MarkupObject m;
    m.kind = MarkupKind::Rectangle;
    m.id = gNextMarkId++;
    m.pageId = gDoc.pages[static_cast<size_t>(page)].id;
    m.rects = {r};
    gDoc.marks.push_back(m);
    return m.id;
  }
  // One edit undone, so that both stacks hold something.
  static void MakeHistory() {
    PushUndo();
    gDoc.settings.pageNumbers = true;
    PushUndo();
    gDoc.settings.watermarkText = L"W";
    UpdateEditedFlag();
    UndoRedo(false);
    ASSERT_EQ(gUndo.size(), 1u);
    ASSERT_EQ(gRedo.size(), 1u);
  }
  static std::wstring EditorText() {
    wchar_t text[256] = {};
    GetWindowTextW(gNoteEdit, text, 256);
    return text;
  }
};

TEST_F(MarkupEditing, AClickWithADrawingToolLeavesUndoAndRedoAsTheyWere) {
  MakeHistory();
  gTool = ToolKind::Box;
  const POINT at = On(0, 0.3f, 0.3f);
  Press(at);
  EXPECT_EQ(gMarkGesture, MarkGesture::DrawStroke);
  EXPECT_EQ(gDoc.marks.size(), 1u);  // the shape is there while it is drawn
  Release(at);
  EXPECT_TRUE(gDoc.marks.empty());
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_EQ(gRedo.size(), 1u);  // the redo history survives the click
  EXPECT_EQ(gTool, ToolKind::Box);
  EXPECT_EQ(gMarkGesture, MarkGesture::NoGesture);

  // A drag leaves a selected rectangle as one undo step, and the tool goes back to selecting.
  Press(at);
  HandleMarkGestureMove(Plus(at, 60, 40));
  HandleMarkGestureMove(Plus(at, 80, 50));
  Release(Plus(at, 80, 50));
  ASSERT_EQ(gDoc.marks.size(), 1u);
  const MarkupObject& box = gDoc.marks[0];
  EXPECT_EQ(box.kind, MarkupKind::Rectangle);
  EXPECT_NEAR(box.rects[0].x0, 0.3f, 0.005f);
  EXPECT_NEAR((box.rects[0].x1 - box.rects[0].x0) * (On(0, 1, 0).x - On(0, 0, 0).x), 80, 1.5);
  EXPECT_EQ(gUndo.size(), 2u);
  EXPECT_TRUE(gRedo.empty());
  EXPECT_EQ(gTool, ToolKind::Select);
  EXPECT_EQ(gSelectedMark, box.id);
  EXPECT_TRUE(gDoc.edited);
  UndoRedo(false);
  EXPECT_TRUE(gDoc.marks.empty());

  // The pen keeps drawing: its tool stays and nothing is selected.
  gTool = ToolKind::Pen;
  gSelectedMark = -1;
  Press(at);
  for (int i = 1; i <= 5; ++i) HandleMarkGestureMove(Plus(at, 10 * i, 3 * i));
  Release(Plus(at, 50, 15));
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].kind, MarkupKind::Ink);
  EXPECT_EQ(gDoc.marks[0].points.size(), 6u);
  EXPECT_EQ(gTool, ToolKind::Pen);
  EXPECT_EQ(gSelectedMark, -1);
}

// A quick hand's last moves may reach the window only as the release: the shape still ends where
// the button came up.
TEST_F(MarkupEditing, AShapeEndsWhereTheButtonIsReleased) {
  const POINT at = On(0, 0.3f, 0.3f);
  gTool = ToolKind::Pen;
  Press(at);
  HandleMarkGestureMove(Plus(at, 10, 3));
  Release(Plus(at, 60, 20));
  ASSERT_EQ(gDoc.marks.size(), 1u);
  ASSERT_FALSE(gDoc.marks[0].points.empty());
  float endX = 0, endY = 0;
  PagePointAt(ComputePageLayout(), 0, at.x + 60, at.y + 20, endX, endY);
  EXPECT_NEAR(gDoc.marks[0].points.back().first, endX, 0.005f);
  EXPECT_NEAR(gDoc.marks[0].points.back().second, endY, 0.005f);

  gDoc.marks.clear();
  gTool = ToolKind::Box;
  Press(at);
  HandleMarkGestureMove(Plus(at, 20, 10));
  Release(Plus(at, 80, 50));
  ASSERT_EQ(gDoc.marks.size(), 1u);
  const MarkupObject& box = gDoc.marks[0];
  EXPECT_NEAR((box.rects[0].x1 - box.rects[0].x0) * (On(0, 1, 0).x - On(0, 0, 0).x), 80, 1.5);
}

TEST_F(MarkupEditing, LosingTheCaptureEndsAStrokeCleanly) {
  gTool = ToolKind::Arrow;
  const POINT at = On(1, 0.5f, 0.5f);
  Press(at);
  HandleMarkGestureMove(Plus(at, 70, -20));
  AbandonMarkGesture();  // another window took the mouse
  EXPECT_EQ(gMarkGesture, MarkGesture::NoGesture);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].points.size(), 2u);
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_TRUE(gDoc.edited);
  const std::pair<float, float> end = gDoc.marks[0].points[1];
  EXPECT_GT(end.first, 0.6f);
  HandleMarkGestureMove(Plus(at, 200, 200));  // later moves no longer draw
  EXPECT_EQ(gDoc.marks[0].points[1], end);

  // A stroke of one point is removed, without a trace in the history.
  gTool = ToolKind::Pen;
  Press(at);
  AbandonMarkGesture();
  EXPECT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gUndo.size(), 1u);
}

TEST_F(MarkupEditing, MovingAndResizingAMarkIsOneUndoStep) {
  const int32_t id = AddRect({0.2f, 0.2f, 0.4f, 0.3f});
  gSavedState = CaptureEditSnapshot();
  UpdateEditedFlag();
  const POINT inside = On(0, 0.3f, 0.25f);
  const float pageWidth = static_cast<float>(On(0, 1, 0).x - On(0, 0, 0).x);

  // A press and release without moving selects and changes nothing.
  Press(inside);
  EXPECT_EQ(gSelectedMark, id);
  EXPECT_EQ(gMarkGesture, MarkGesture::MoveMark);
  Release(inside);
  EXPECT_TRUE(gUndo.empty());
  EXPECT_FALSE(gDoc.edited);

  Press(inside);
  HandleMarkGestureMove(Plus(inside, 20, 0));
  HandleMarkGestureMove(Plus(inside, 40, 10));
  Release(Plus(inside, 40, 10));
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_NEAR(FindMark(id)->rects[0].x0, 0.2f + 40 / pageWidth, 0.005f);
  EXPECT_TRUE(gDoc.edited);

  // The handle at the bottom-right corner resizes with the aspect kept.
  const FloatRect before = FindMark(id)->rects[0];
  const POINT corner = On(0, before.x1, before.y1);
  Press(Plus(corner, 3, 3));
  EXPECT_EQ(gMarkGesture, MarkGesture::ResizeMark);
  HandleMarkGestureMove(Plus(corner, 63, 3));
  Release(Plus(corner, 63, 3));
  const FloatRect after = FindMark(id)->rects[0];
  EXPECT_NEAR(after.x0, before.x0, 1e-5);
  EXPECT_NEAR(after.y0, before.y0, 1e-5);
  const float w0 = before.x1 - before.x0, w1 = after.x1 - after.x0;
  EXPECT_NEAR(w1 * pageWidth, w0 * pageWidth + 60, 1.5);
  EXPECT_NEAR((after.y1 - after.y0) / (before.y1 - before.y0), w1 / w0, 0.01);
  EXPECT_EQ(gUndo.size(), 2u);

  // While a job runs a drag moves nothing; losing the capture ends it.
  Press(inside);
  gBusy = true;
  const FloatRect held = FindMark(id)->rects[0];
  HandleMarkGestureMove(Plus(inside, 100, 100));
  EXPECT_EQ(FindMark(id)->rects[0], held);
  gBusy = false;
  AbandonMarkGesture();
  EXPECT_EQ(gMarkGesture, MarkGesture::NoGesture);
  HandleMarkGestureMove(Plus(inside, 100, 100));
  EXPECT_EQ(FindMark(id)->rects[0], held);
  EXPECT_EQ(gUndo.size(), 2u);

  // No new stroke starts while a job runs: the press selects text instead.
  gBusy = true;
  gSelectedMark = -1;
  gTool = ToolKind::Box;
  Press(On(1, 0.5f, 0.5f));
  EXPECT_EQ(gMarkGesture, MarkGesture::NoGesture);
  EXPECT_EQ(gDoc.marks.size(), 1u);
}

TEST_F(MarkupEditing, CropAndHighlightBoxes) {
  gTool = ToolKind::Crop;
  const POINT at = On(0, 0.1f, 0.1f);
  Press(at);
  HandleMarkGestureMove(Plus(at, 8, 100));
  Release(Plus(at, 8, 100));
  EXPECT_EQ(gCropPage, -1);  // 8 px wide is dropped
  Press(at);
  HandleMarkGestureMove(Plus(at, -2000, 100));  // far out to the left: clamped to the page
  Release(Plus(at, -2000, 100));
  EXPECT_EQ(gCropPage, gDoc.pages[0].id);
  EXPECT_EQ(gCropRect.x0, 0);
  EXPECT_NEAR(gCropRect.x1, 0.1f, 0.005f);
  EXPECT_TRUE(gDoc.marks.empty());

  // The highlight tool on a page without text draws a highlight box.
  gTool = ToolKind::Highlight;
  Press(at);
  EXPECT_EQ(gMarkGesture, MarkGesture::DrawBox);
  HandleMarkGestureMove(Plus(at, 4, 50));
  Release(Plus(at, 4, 50));
  EXPECT_TRUE(gDoc.marks.empty());
  Press(at);
  HandleMarkGestureMove(Plus(at, 60, 20));
  Release(Plus(at, 60, 20));
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].kind, MarkupKind::Highlight);
  EXPECT_EQ(gUndo.size(), 1u);
}

TEST_F(MarkupEditing, HighlightingASelectionOverThreePagesIsOneUndoStep) {
  for (const PageItem& p : gDoc.pages) {
    std::vector<TextChar> chars;
    for (int i = 0; i < 4; ++i)
      chars.push_back(TextChar{L'x', FloatRect{0.1f + 0.02f * i, 0.1f, 0.12f + 0.02f * i, 0.12f}});
    gPageChars[p.id] = chars;
  }
  gPageChars[gDoc.pages[1].id].push_back(TextChar{L' ', FloatRect{-1, -1, -1, -1}});
  gTextSelAnchor = TextPos{2, 2};  // backwards: from the third page to the first
  gTextSelFocus = TextPos{0, 1};
  HighlightSelection();
  ASSERT_EQ(gDoc.marks.size(), 3u);
  EXPECT_EQ(gUndo.size(), 1u);
  for (const MarkupObject& m : gDoc.marks) EXPECT_EQ(m.rects.size(), 1u);
  EXPECT_NEAR(gDoc.marks[0].rects[0].x0, 0.12f, 1e-6);  // from character 1 of the first page
  EXPECT_FALSE(HasTextSelection());

  gSelectedMark = gDoc.marks[1].id;
  gBusy = true;
  DeleteSelectedMark();
  EXPECT_EQ(gDoc.marks.size(), 3u);
  gBusy = false;
  DeleteSelectedMark();
  EXPECT_EQ(gDoc.marks.size(), 2u);
  EXPECT_EQ(gSelectedMark, -1);
  UndoRedo(false);
  EXPECT_EQ(gDoc.marks.size(), 3u);
}

TEST_F(MarkupEditing, EscOnAnEmptyNewTextBoxLeavesTheHistoryAsItWas) {
  MakeHistory();
  gTool = ToolKind::Text;
  Press(On(0, 0.2f, 0.2f));
  ASSERT_TRUE(gNoteEdit);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].kind, MarkupKind::FreeText);
  EXPECT_EQ(gEditingMark, gDoc.marks[0].id);
  EXPECT_EQ(gTool, ToolKind::Select);
  SetWindowTextW(gNoteEdit, L"  ");
  SendMessageW(gNoteEdit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(gNoteEdit);
  EXPECT_TRUE(gDoc.marks.empty());
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_EQ(gRedo.size(), 1u);
  EXPECT_EQ(gEditingMark, -1);

  // Esc with the colour palette open closes it alone; with text typed, Esc keeps the box as one
  // undo step.
  AddTextMarkAt(0, On(0, 0.2f, 0.2f));
  ASSERT_TRUE(gNoteEdit);
  SetWindowTextW(gNoteEdit, L"typed");
  gPopup = 2;
  SendMessageW(gNoteEdit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(gPopup, 0);
  ASSERT_TRUE(gNoteEdit) << "Esc to close the palette ended the edit";
  SendMessageW(gNoteEdit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(gNoteEdit);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].text, L"typed");
  EXPECT_EQ(gUndo.size(), 2u);
  EXPECT_TRUE(gRedo.empty());
  UndoRedo(false);
  EXPECT_TRUE(gDoc.marks.empty());
  UndoRedo(true);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  UndoRedo(false);

  // Enter commits the text as one undo step, with the box fitted to it.
  AddTextMarkAt(0, On(0, 0.2f, 0.2f));
  ASSERT_TRUE(gNoteEdit);
  SetWindowTextW(gNoteEdit, L"Hello  ");
  SendMessageW(gNoteEdit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(gNoteEdit);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].text, L"Hello");
  EXPECT_EQ(gUndo.size(), 2u);
  EXPECT_TRUE(gRedo.empty());
  UndoRedo(false);
  EXPECT_TRUE(gDoc.marks.empty());
}

TEST_F(MarkupEditing, ClearingAnExistingBoxRemovesItAndUndoBringsItBack) {
  AddTextMarkAt(0, On(0, 0.3f, 0.3f));
  SetWindowTextW(gNoteEdit, L"old");
  EndAnnotEdit(false);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  const int32_t id = gDoc.marks[0].id;
  const FloatRect box = gDoc.marks[0].rects[0];
  ASSERT_EQ(gUndo.size(), 1u);

  // The same text again, or a cancel: no undo step; typing changes only the box until the end.
  BeginAnnotEdit(id, false);
  ASSERT_TRUE(gNoteEdit);
  EXPECT_EQ(EditorText(), L"old");
  EndAnnotEdit(false);
  EXPECT_EQ(gUndo.size(), 1u);
  BeginAnnotEdit(id, false);
  SetWindowTextW(gNoteEdit, L"a much longer text");
  FitTextMarkToText(*FindMark(id), L"a much longer text\nand a second line");
  EXPECT_GT(FindMark(id)->rects[0].y1, box.y1);
  EndAnnotEdit(true);
  EXPECT_EQ(FindMark(id)->rects[0], box);
  EXPECT_EQ(FindMark(id)->text, L"old");
  EXPECT_EQ(gUndo.size(), 1u);

  BeginAnnotEdit(id, false);
  SetWindowTextW(gNoteEdit, L"");
  EndAnnotEdit(false);
  EXPECT_EQ(FindMark(id), nullptr);
  EXPECT_EQ(gUndo.size(), 2u);
  UndoRedo(false);
  ASSERT_TRUE(FindMark(id));
  EXPECT_EQ(FindMark(id)->text, L"old");

  // Esc after clearing removes it too; a new text is one undo step.
  BeginAnnotEdit(id, false);
  SetWindowTextW(gNoteEdit, L" ");
  EndAnnotEdit(true);
  EXPECT_EQ(FindMark(id), nullptr);
  UndoRedo(false);
  const size_t undo = gUndo.size();
  BeginAnnotEdit(id, false);
  SetWindowTextW(gNoteEdit, L"new");
  EndAnnotEdit(false);
  EXPECT_EQ(FindMark(id)->text, L"new");
  EXPECT_EQ(gUndo.size(), undo + 1);
}

TEST_F(MarkupEditing, TurnedTextIsEditedInItsDialog) {
  // A new box on a page turned a quarter stands upright on screen and is edited in place.
  gDoc.pages[1].rotation = 1;
  AddTextMarkAt(1, On(1, 0.5f, 0.5f));
  ASSERT_TRUE(gNoteEdit);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].rotation, 3);
  SetWindowTextW(gNoteEdit, L"up");
  EndAnnotEdit(false);

  // A box made on an upright page that was turned afterwards asks in a dialog.
  AddTextMarkAt(0, On(0, 0.5f, 0.5f));
  SetWindowTextW(gNoteEdit, L"before");
  EndAnnotEdit(false);
  const int32_t id = gDoc.marks.back().id;
  gDoc.pages[0].rotation = 1;
  const size_t undo = gUndo.size();
  BeginAnnotEdit(id, false);
  EXPECT_FALSE(gNoteEdit);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"编辑文字");
  EXPECT_EQ(gDialogs.spec.editText, L"before");
  gDialogs.input = L"   ";
  gDialogs.spec.onClose(1);  // empty: the text stays
  EXPECT_EQ(FindMark(id)->text, L"before");
  EXPECT_EQ(gUndo.size(), undo);
  gDialogs.input = L"after ";
  gDialogs.spec.onClose(0);  // cancel
  EXPECT_EQ(FindMark(id)->text, L"before");
  gDialogs.spec.onClose(1);
  EXPECT_EQ(FindMark(id)->text, L"after");
  EXPECT_EQ(gUndo.size(), undo + 1);
}

TEST_F(MarkupEditing, NotesAskForTheirTextAndACancelledNewNoteLeavesNoTrace) {
  MakeHistory();
  gTool = ToolKind::Note;
  Press(On(2, 0.5f, 0.5f));
  ASSERT_EQ(gDoc.marks.size(), 1u);
  EXPECT_EQ(gDoc.marks[0].kind, MarkupKind::Note);
  EXPECT_EQ(gTool, ToolKind::Select);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"便签");
  gDialogs.input = L"ignored";
  gDialogs.spec.onClose(0);
  EXPECT_TRUE(gDoc.marks.empty());
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_EQ(gRedo.size(), 1u);

  gDialogs = DialogState();
  AddNoteAt(ComputePageLayout(), 2, On(2, 0.5f, 0.5f));
  gDialogs.input = L"remember this\n";
  gDialogs.spec.onClose(1);
  ASSERT_EQ(gDoc.marks.size(), 1u);
  const int32_t id = gDoc.marks[0].id;
  EXPECT_EQ(gDoc.marks[0].text, L"remember this");
  EXPECT_EQ(gSelectedMark, id);
  EXPECT_EQ(gUndo.size(), 2u);

  // An existing note keeps its text on an empty answer; a new text is one undo step.
  gDialogs = DialogState();
  EditNote(id, false);
  EXPECT_EQ(gDialogs.spec.editText, L"remember this");
  gDialogs.input = L"";
  gDialogs.spec.onClose(1);
  EXPECT_EQ(FindMark(id)->text, L"remember this");
  EXPECT_EQ(gUndo.size(), 2u);
  gDialogs.input = L"changed";
  gDialogs.spec.onClose(1);
  EXPECT_EQ(FindMark(id)->text, L"changed");
  EXPECT_EQ(gUndo.size(), 3u);
}

TEST_F(MarkupEditing, RightClickMenus) {
  std::vector<MenuItem> text = MarkMenuItems(5, MarkupKind::FreeText, false);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].label, L"编辑文字");
  EXPECT_EQ(text[1].label, L"删除标记");
  EXPECT_EQ(text[1].shortcut, L"Delete");
  std::vector<MenuItem> ink = MarkMenuItems(5, MarkupKind::Ink, true);
  ASSERT_EQ(ink.size(), 1u);
  EXPECT_FALSE(ink[0].enabled);
  std::vector<MenuItem> selection = TextSelectionMenuItems(true);
  ASSERT_EQ(selection.size(), 2u);
  EXPECT_TRUE(selection[0].enabled);  // copying is always possible
  EXPECT_FALSE(selection[1].enabled);
  EXPECT_EQ(OutlineMenuItems(true, false, -1, -1).size(), 1u);  // a file row: only "add"
  std::vector<MenuItem> entry = OutlineMenuItems(true, false, 3, 0);
  ASSERT_EQ(entry.size(), 3u);
  EXPECT_EQ(entry[1].label, L"改名…");
  EXPECT_FALSE(OutlineMenuItems(false, false, 3, 0)[0].enabled);

  // A right click on a mark selects it, whatever the tool.
  const int32_t id = AddRect({0.2f, 0.2f, 0.4f, 0.3f});
  gTool = ToolKind::Pen;
  const POINT at = On(0, 0.3f, 0.25f);
  HandleReadingMouse(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(gSelectedMark, id);
}


// The pointer's record (newest first) gives the points passed since the one taken before, oldest
// first; older moves and the taken point itself stay out.
TEST(PointerTrail, PointsSinceTheLastTaken) {
  const TrailPoint last{10, 10, 1000};
  struct Case {
    const char* what;
    std::vector<TrailPoint> record;
    std::vector<int> xs;  // the x of each point given, in order
    TrailPoint from;      // the point taken before
  };
  const Case cases[] = {
      {"merged moves", {{40, 40, 1030}, {30, 20, 1020}, {20, 30, 1010}, {10, 10, 1000}, {5, 5, 990}}, {20, 30, 40}, last},
      {"moves of the same millisecond", {{40, 40, 1000}, {30, 20, 1000}, {10, 10, 1000}, {1, 1, 1000}}, {30, 40}, last},
      {"back at the taken point later", {{20, 20, 1020}, {10, 10, 1010}, {15, 15, 1005}, {10, 10, 1000}}, {15, 10, 20}, last},
      {"a record older than the point", {{8, 8, 990}, {7, 7, 980}}, {}, last},
      {"an empty record", {}, {}, last},
      {"unfilled entries", {{40, 40, 1030}, {0, 0, 0}, {0, 0, 0}}, {40}, last},
      {"the clock wrapped", {{40, 40, 5}, {30, 30, 0xFFFFFFF0u}}, {40}, {10, 10, 0xFFFFFFF5u}},
      // Late echoes of earlier moves, stamped with about their first times, between later moves.
      {"an older echo among later moves", {{50, 50, 1040}, {5, 5, 995}, {40, 40, 1030}, {30, 30, 1020}, {10, 10, 1000}},
       {30, 40, 50}, last},
      {"echoes out of order", {{40, 40, 1031}, {30, 30, 1021}, {40, 40, 1030}, {30, 30, 1020}, {10, 10, 1000}},
       {30, 40}, last},
  };
  for (const Case& c : cases) {
    std::vector<int> xs;
    for (const TrailPoint& p : PointsSince(c.record, c.from)) xs.push_back(p.x);
    EXPECT_EQ(xs, c.xs) << c.what;
  }
}

}  // namespace
