// The undo stack's bounds and the rules of the edited flag: every field is compared against the
// saved baseline, so an edit reversed by hand leaves the document unedited.
#include <gtest/gtest.h>

#include <cmath>

#include "view/Document.h"

namespace {

// Ids run from 1 to 3 while page indexes run from 0 to 2, so a test that mixes up the two fails.
// All three pages share source 7, the key that Baseline uses for its form value and outline.
std::vector<PageItem> ThreePages() {
  std::vector<PageItem> pages;
  for (int i = 0; i < 3; ++i) {
    PageItem p;
    p.id = i + 1;
    p.sourceId = 7;
    p.pageIndex = i;
    p.aspect = 0.7f;
    pages.push_back(p);
  }
  return pages;
}

MarkupObject Box(int id, int pageId) {
  MarkupObject m;
  m.kind = MarkupKind::Rectangle;
  m.id = id;
  m.pageId = pageId;
  m.rects.push_back(FloatRect{0.1f, 0.2f, 0.3f, 0.4f});
  return m;
}

// Fills each of the four compared parts (pages, marks, settings, outline), because the tests below
// change entries in place: marks[0], its rects[0] and outline[7][1] must exist. The mark sits on
// the page with id 2.
EditSnapshot Baseline() {
  EditSnapshot s;
  s.pages = ThreePages();
  s.marks.push_back(Box(1, 2));
  s.settings.formValues[MakeFormFieldKey(7, L"name")] = L"Ada";
  s.outline[7] = {OutlineItem{L"Intro", 0, 0}, OutlineItem{L"End", 1, 2}};
  return s;
}

bool Edited(const EditSnapshot& now, const EditSnapshot& base) {
  return IsEditedAgainst(now.pages, now.marks, now.settings, now.outline, base);
}

// The single page's id serves as a label, so a test can tell which snapshot is left at either end
// of a stack.
EditSnapshot Numbered(int n) {
  EditSnapshot s;
  PageItem p;
  p.id = n;
  s.pages.push_back(p);
  return s;
}

}  // namespace

TEST(Undo, KeepsTheTwoHundredMostRecentSnapshots) {
  std::vector<EditSnapshot> undo, redo;
  // One push more than the stack holds: snapshot 1 drops off the front, leaving 2 to 201.
  for (int i = 1; i <= 201; ++i) PushSnapshot(undo, redo, Numbered(i));
  ASSERT_EQ(undo.size(), 200u);
  EXPECT_EQ(undo.front().pages[0].id, 2);  // the oldest went
  EXPECT_EQ(undo.back().pages[0].id, 201);
}

TEST(Undo, APushClearsRedo) {
  std::vector<EditSnapshot> undo, redo;
  PushSnapshot(undo, redo, Numbered(1));
  // Redo is filled by hand, as if two steps had been undone; the next push must empty it while
  // undo keeps both of its own entries.
  redo.push_back(Numbered(2));
  redo.push_back(Numbered(3));
  PushSnapshot(undo, redo, Numbered(4));
  EXPECT_TRUE(redo.empty());
  EXPECT_EQ(undo.size(), 2u);
}

TEST(Undo, PushUndoCapturesTheDocument) {
  gDoc.pages = ThreePages();
  gDoc.marks = {Box(5, 1)};
  gUndo.clear();
  gRedo.clear();
  // A leftover redo entry, so that the check for an empty redo stack below proves PushUndo cleared
  // it.
  gRedo.push_back(Numbered(9));
  PushUndo();
  gDoc.pages[0].rotation = 1;  // the snapshot is a deep copy
  ASSERT_EQ(gUndo.size(), 1u);
  EXPECT_EQ(gUndo[0].pages[0].rotation, 0);
  EXPECT_EQ(gUndo[0].marks[0].id, 5);
  EXPECT_TRUE(gRedo.empty());
  // The document and the stacks are globals shared by the tests of this process, so they are
  // emptied for whichever test runs next.
  gDoc = Document{};
  gUndo.clear();
}

TEST(EditedFlag, EditsReversedByHandLeaveTheDocumentUnedited) {
  const EditSnapshot base = Baseline();
  EXPECT_FALSE(Edited(base, base));

  EditSnapshot now = base;
  for (int turn = 1; turn <= 4; ++turn) {
    // Rotation counts quarter turns and the mask wraps it: 1, 2, 3, then 0 again, so only the
    // fourth turn matches the baseline.
    now.pages[1].rotation = (now.pages[1].rotation + 1) & 3;
    EXPECT_EQ(Edited(now, base), turn < 4) << "after " << turn << " right turns";
  }

  now = base;
  now.settings.formValues[MakeFormFieldKey(7, L"name")] = L"Bob";
  EXPECT_TRUE(Edited(now, base));
  now.settings.formValues[MakeFormFieldKey(7, L"name")] = L"Ada";
  EXPECT_FALSE(Edited(now, base));

  now = base;
  now.marks[0].rects[0].x0 = 0.5f;
  EXPECT_TRUE(Edited(now, base));
  now.marks[0].rects[0].x0 = 0.1f;  // moved back to exactly the same place
  EXPECT_FALSE(Edited(now, base));

  now = base;
  // The same three pages in another order count as an edit, so the order of the list is compared
  // and not just its contents.
  std::swap(now.pages[0], now.pages[2]);
  EXPECT_TRUE(Edited(now, base));
  std::swap(now.pages[0], now.pages[2]);
  EXPECT_FALSE(Edited(now, base));
}

TEST(EditedFlag, EveryKindOfChangeCounts) {
  const EditSnapshot base = Baseline();
  struct Case {
    const char* what;
    void (*change)(EditSnapshot&);
  };
  // Each case alters one thing in a copy of the baseline. The last adds an empty outline under
  // source 9: a new key counts even though it brings no items.
  const Case cases[] = {
      {"page source", [](EditSnapshot& s) { s.pages[0].sourceId = 8; }},
      {"page index", [](EditSnapshot& s) { s.pages[0].pageIndex = 5; }},
      {"page removed", [](EditSnapshot& s) { s.pages.pop_back(); }},
      {"mark added", [](EditSnapshot& s) { s.marks.push_back(Box(2, 1)); }},
      {"mark text", [](EditSnapshot& s) { s.marks[0].text = L"x"; }},
      {"mark colour", [](EditSnapshot& s) { s.marks[0].color[3] = 0.5f; }},
      {"mark point", [](EditSnapshot& s) { s.marks[0].points.push_back({0.5f, 0.5f}); }},
      {"watermark", [](EditSnapshot& s) { s.settings.watermarkText = L"DRAFT"; }},
      {"page numbers", [](EditSnapshot& s) { s.settings.pageNumbers = true; }},
      {"password mode", [](EditSnapshot& s) { s.settings.passwordMode = PasswordMode::Remove; }},
      {"new password", [](EditSnapshot& s) { s.settings.newPassword = "pw"; }},
      {"ocr layer", [](EditSnapshot& s) { s.settings.ocrLayer = true; }},
      {"clear info", [](EditSnapshot& s) { s.settings.clearInfo = true; }},
      {"title", [](EditSnapshot& s) { s.settings.title = L"T"; }},
      {"outline title", [](EditSnapshot& s) { s.outline[7][0].title = L"Start"; }},
      {"outline depth", [](EditSnapshot& s) { s.outline[7][1].depth = 0; }},
      {"outline source", [](EditSnapshot& s) { s.outline[9] = {}; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so an earlier change cannot make a later one pass.
    EditSnapshot now = base;
    c.change(now);
    EXPECT_TRUE(Edited(now, base)) << c.what;
  }
}

TEST(EditedFlag, ComparesColoursAndRectanglesBitForBit) {
  const EditSnapshot base = Baseline();
  EditSnapshot now = base;
  now.marks[0].rects[0] = FloatRect{-0.0f, 0.2f, 0.3f, 0.4f};
  // The two snapshots differ only in the sign of a zero, which an ordinary float comparison would
  // take as equal.
  EditSnapshot zero = base;
  zero.marks[0].rects[0].x0 = 0.0f;
  EXPECT_TRUE(Edited(now, zero));  // -0 and +0 differ in their bits
  // Starting again from the other snapshot removes the rectangle's difference, so the second check
  // rests on the colour alone.
  now = zero;
  now.marks[0].color[1] = -0.0f;
  zero.marks[0].color[1] = 0.0f;
  EXPECT_TRUE(Edited(now, zero));
}

TEST(EditedFlag, NotANumberNeverCountsAsEqual) {
  EditSnapshot base = Baseline();
  // The snapshot is compared with itself, so its bits are identical; it still counts as edited
  // because NaN is unequal to itself. Stroke width therefore follows float comparison, unlike the
  // colours and rectangles above.
  base.marks[0].strokeWidth = std::nanf("");
  EXPECT_TRUE(Edited(base, base));
}

TEST(EditedFlag, AnEmptyDocumentIsNeverEdited) {
  const EditSnapshot base = Baseline();
  // This snapshot has no pages and differs from the baseline in marks and watermark as well, yet
  // the answer is still unedited.
  EditSnapshot now;
  now.settings.watermarkText = L"DRAFT";
  EXPECT_FALSE(Edited(now, base));
}

TEST(EditedFlag, UpdateEditedFlagComparesWithTheSavedBaseline) {
  gDoc.pages = ThreePages();
  // The baseline must be captured after the pages are set and before the rotation, or the first
  // check would compare the wrong states. The flag is read only after UpdateEditedFlag has run
  // following each change.
  gSavedState = CaptureEditSnapshot();
  gDoc.pages[0].rotation = 2;
  UpdateEditedFlag();
  EXPECT_TRUE(gDoc.edited);
  gDoc.pages[0].rotation = 0;
  UpdateEditedFlag();
  EXPECT_FALSE(gDoc.edited);
  gDoc = Document{};
  gSavedState = EditSnapshot{};
}

TEST(Document, FormFieldKeysAndPageLookup) {
  EXPECT_EQ(MakeFormFieldKey(12, L"a.b"), L"12|a.b");
  EXPECT_EQ(MakeFormFieldKey(-5, L"a.b"), L"-5|a.b");
  EXPECT_EQ(MakeFormFieldKey(3, L"total"), L"3|total");
  gDoc.pages = ThreePages();
  // The lookup takes a page id and returns its position: id 3 is at position 2, and an id that no
  // page has gives -1.
  EXPECT_EQ(FindPageIndex(3), 2);
  EXPECT_EQ(FindPageIndex(4), -1);
  gDoc = Document{};
}
