// Form filling on screen over plain widget lists: what a widget shows, clicks by widget kind, the
// editor and its dialog on a turned page, Tab order across pages and past read-only fields, and
// the size of the field's text.
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Menus.h"
#include "shell/Translate.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/PageCaches.h"
#include "view/ViewState.h"

namespace {

constexpr int32_t kSource = 7;

FormField Field(FormFieldKind kind, const wchar_t* name, float y0, float y1) {
  FormField f;
  f.kind = kind;
  f.name = name;
  f.rect = FloatRect{0.1f, y0, 0.5f, y1};
  return f;
}

FormField Check(const wchar_t* name, const wchar_t* exportValue, bool checked, float y) {
  FormField f = Field(FormFieldKind::CheckBox, name, y, y + 0.02f);
  f.exportValue = exportValue;
  f.checked = checked;
  return f;
}

FormField Radio(const wchar_t* name, const wchar_t* exportValue, bool checked, float y) {
  FormField f = Check(name, exportValue, checked, y);
  f.kind = FormFieldKind::RadioButton;
  return f;
}

class FormFilling : public ::testing::Test {
 protected:
  void SetUp() override {
    gScale = 1;
    gBusy = false;
    gContentRect = D2D1::RectF(200, 100, 1000, 700);
    gScrollTarget = gScrollYShown = 0;
    gDoc = Document();
    gUndo.clear();
    gRedo.clear();
    gPageFields.clear();
    for (int i = 0; i < 3; ++i) {
      PageItem p;
      p.id = 10 + i;
      p.sourceId = kSource;
      p.pageIndex = i;
      p.aspect = 612.0f / 792.0f;
      p.widthPt = 612;
      p.heightPt = 792;
      gDoc.pages.push_back(p);
    }
    gFieldFocusPage = gFieldFocusWidget = -1;
    gMenu = MenuState();
  }
  void TearDown() override {
    EndFormEdit(true, 0);
    if (gMainWnd) DestroyWindow(gMainWnd);
    gMainWnd = nullptr;
    gDialogs = DialogState();
  }
  static void MakeWindow() {
    gMainWnd = CreateWindowW(L"STATIC", L"forms", WS_OVERLAPPEDWINDOW, 0, 0, 1200, 800, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  const PageItem& Page(int i) { return gDoc.pages[static_cast<size_t>(i)]; }
  std::wstring Stored(const wchar_t* name) {
    auto v = gDoc.settings.formValues.find(MakeFormFieldKey(kSource, name));
    return v == gDoc.settings.formValues.end() ? L"<unset>" : v->second;
  }
};

TEST_F(FormFilling, ValuesAndOnStatesFollowTheStoredValueElseTheFile) {
  struct Case {
    const char* name;
    FormField widget;
    const wchar_t* stored;  // null: nothing set on screen
    std::wstring value;
    bool on;
  } cases[] = {
      {"checked box from the file", Check(L"c", L"Yes", true, 0.1f), nullptr, L"Yes", true},
      {"cleared box from the file", Check(L"c", L"Yes", false, 0.1f), nullptr, L"Off", false},
      {"box set on", Check(L"c", L"Yes", false, 0.1f), L"Yes", L"Yes", true},
      {"box set off", Check(L"c", L"Yes", true, 0.1f), L"Off", L"Off", false},
      {"named box with another name", Check(L"c", L"Yes", false, 0.1f), L"On", L"On", false},
      {"placeholder box takes any value", Check(L"c", L"#0:3", false, 0.1f), L"On", L"On", true},
      {"placeholder box and its own pick", Check(L"c", L"#0:3", false, 0.1f), L"#0:3", L"#0:3", true},
      {"placeholder box and another pick", Check(L"c", L"#0:3", false, 0.1f), L"#0:4", L"#0:4", false},
      {"placeholder box and Off", Check(L"c", L"#0:3", true, 0.1f), L"Off", L"Off", false},
      {"placeholder box and empty", Check(L"c", L"#0:3", true, 0.1f), L"", L"", false},
      {"placeholder box checked in the file", Check(L"c", L"#0:3", true, 0.1f), nullptr, L"#0:3", true},
      {"box without any on state", Check(L"c", L"", false, 0.1f), L"x", L"x", true},
      {"checked radio from the file", Radio(L"r", L"A", true, 0.1f), nullptr, L"A", true},
      {"cleared radio from the file", Radio(L"r", L"B", false, 0.1f), nullptr, L"", false},
      {"radio of the group's value", Radio(L"r", L"B", false, 0.1f), L"B", L"B", true},
      {"radio of another button", Radio(L"r", L"A", true, 0.1f), L"B", L"B", false},
      {"radio does not take any value", Radio(L"r", L"#0:1", false, 0.1f), L"On", L"On", false},
      {"text from the file (empty equals the empty on state)", Field(FormFieldKind::Text, L"t", 0.1f, 0.12f), nullptr, L"", true},
      {"text set", Field(FormFieldKind::Text, L"t", 0.1f, 0.12f), L"Bob", L"Bob", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gDoc.settings.formValues.clear();
    if (c.stored) gDoc.settings.formValues[MakeFormFieldKey(kSource, c.widget.name)] = c.stored;
    EXPECT_EQ(GetFieldValue(Page(0), c.widget), c.value);
    EXPECT_EQ(IsWidgetOn(Page(0), c.widget), c.on);
  }
  // Values are kept per source: the same name on a page of another source is another field.
  PageItem other = Page(0);
  other.sourceId = kSource + 1;
  gDoc.settings.formValues[MakeFormFieldKey(kSource, L"t")] = L"Bob";
  FormField text = Field(FormFieldKind::Text, L"t", 0.1f, 0.12f);
  text.value = L"file";
  EXPECT_EQ(GetFieldValue(other, text), L"file");
}

TEST_F(FormFilling, ClicksByWidgetKind) {
  FormField combo = Field(FormFieldKind::ComboBox, L"city", 0.30f, 0.33f);
  combo.options = {L"Paris", L"Rome"};
  combo.value = L"Rome";
  FormField bareList = Field(FormFieldKind::ListBox, L"empty", 0.40f, 0.45f);
  gPageFields[10] = {Check(L"agree", L"Yes", true, 0.1f), Radio(L"pick", L"A", true, 0.2f),
                     Radio(L"pick", L"B", false, 0.25f), combo, bareList};

  ClickField(0, 0);  // a checked box is cleared
  EXPECT_EQ(Stored(L"agree"), L"Off");
  ClickField(0, 0);  // and set again to its on state
  EXPECT_EQ(Stored(L"agree"), L"Yes");
  EXPECT_EQ(gUndo.size(), 2u);

  ClickField(0, 2);  // the second button of the group
  EXPECT_EQ(Stored(L"pick"), L"B");
  EXPECT_FALSE(IsWidgetOn(Page(0), gPageFields[10][1]));
  EXPECT_TRUE(IsWidgetOn(Page(0), gPageFields[10][2]));
  size_t undo = gUndo.size();
  ClickField(0, 2);  // again: nothing changes, no undo snapshot
  EXPECT_EQ(gUndo.size(), undo);
  EXPECT_TRUE(gDoc.edited);

  ClickField(0, 3);  // the option list opens below the field with the current value checked
  ASSERT_TRUE(gMenu.open);
  ASSERT_EQ(gMenu.items.size(), 2u);
  EXPECT_EQ(gMenu.items[0].label, ShowAsIs(L"Paris"));
  EXPECT_FALSE(gMenu.items[0].checked);
  EXPECT_TRUE(gMenu.items[1].checked);
  gMenu.items[1].action();  // the current value: nothing
  EXPECT_EQ(gUndo.size(), undo);
  gMenu.items[0].action();
  EXPECT_EQ(Stored(L"city"), L"Paris");
  gPageFields.erase(10);  // a choice after the widgets went away does nothing
  gMenu.items[1].action();
  EXPECT_EQ(Stored(L"city"), L"Paris");

  gPageFields[10] = {Check(L"agree", L"Yes", true, 0.1f), bareList};
  undo = gUndo.size();
  ClickField(0, 1);   // a list box without options
  ClickField(0, 7);   // no such widget
  ClickField(2, 0);   // a page without widgets
  gBusy = true;
  ClickField(0, 0);   // busy
  gBusy = false;
  EXPECT_EQ(gUndo.size(), undo);
}

TEST_F(FormFilling, ArrowKeysStepThroughADropDownsOptions) {
  FormField combo = Field(FormFieldKind::ComboBox, L"city", 0.30f, 0.33f);
  combo.options = {L"Paris", L"Rome", L"Oslo"};
  combo.value = L"Rome";  // chosen in the file
  FormField typed = Field(FormFieldKind::ComboBox, L"free", 0.40f, 0.43f);  // no options: typed
  gPageFields[10] = {combo, typed};

  StepFieldChoice(0, 0, +1);
  EXPECT_EQ(Stored(L"city"), L"Oslo");
  size_t undo = gUndo.size();
  StepFieldChoice(0, 0, +1);  // the last option stays: no wrap, no undo step
  EXPECT_EQ(Stored(L"city"), L"Oslo");
  EXPECT_EQ(gUndo.size(), undo);
  StepFieldChoice(0, 0, -1);
  StepFieldChoice(0, 0, -1);
  EXPECT_EQ(Stored(L"city"), L"Paris");
  StepFieldChoice(0, 0, -1);
  EXPECT_EQ(Stored(L"city"), L"Paris");
  EXPECT_EQ(gUndo.size(), undo + 2);

  // A value that is none of the options: Down takes the first, Up the last.
  gDoc.settings.formValues[MakeFormFieldKey(kSource, L"city")] = L"Lima";
  StepFieldChoice(0, 0, +1);
  EXPECT_EQ(Stored(L"city"), L"Paris");
  gDoc.settings.formValues[MakeFormFieldKey(kSource, L"city")] = L"Lima";
  StepFieldChoice(0, 0, -1);
  EXPECT_EQ(Stored(L"city"), L"Oslo");

  StepFieldChoice(0, 1, +1);  // nothing to step through
  StepFieldChoice(0, 5, +1);  // no such widget
  EXPECT_EQ(Stored(L"free"), L"<unset>");
}

TEST_F(FormFilling, TextFieldsAreTypedInPlaceOrInADialogOnATurnedPage) {
  MakeWindow();
  ASSERT_TRUE(gMainWnd);
  FormField name = Field(FormFieldKind::Text, L"name", 0.1f, 0.13f);
  name.value = L"Alice";
  FormField secret = Field(FormFieldKind::Text, L"secret", 0.2f, 0.23f);
  secret.password = true;
  gPageFields[10] = {name, secret};
  gPageFields[11] = {name, secret};

  ClickField(0, 0);
  ASSERT_TRUE(gFieldEdit);
  EXPECT_TRUE(IsWidgetInEditor(10, 0));
  wchar_t text[64] = {};
  GetWindowTextW(gFieldEdit, text, 64);
  EXPECT_STREQ(text, L"Alice");
  SetWindowTextW(gFieldEdit, L"Bob");
  EndFormEdit(true, 0);  // cancelled
  EXPECT_FALSE(gFieldEdit);
  EXPECT_EQ(Stored(L"name"), L"<unset>");

  ClickField(0, 1);
  ASSERT_TRUE(gFieldEdit);
  EXPECT_TRUE(GetWindowLongPtrW(gFieldEdit, GWL_STYLE) & ES_PASSWORD);
  SetWindowTextW(gFieldEdit, L"pw");
  EndFormEdit(false, 0);
  EXPECT_EQ(Stored(L"secret"), L"pw");

  // A turned page asks in a dialog, masked for a password field; the answer is stored as typed.
  gDoc.pages[1].rotation = 1;
  ClickField(1, 1);
  EXPECT_FALSE(gFieldEdit);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"填写");
  EXPECT_TRUE(gDialogs.spec.password);
  EXPECT_EQ(gDialogs.spec.editText, L"pw");
  gDialogs.input = L" new pw ";
  gDialogs.spec.onClose(1);
  EXPECT_EQ(Stored(L"secret"), L" new pw ");
  EXPECT_FALSE(FieldValueDialog(name, L"x", nullptr).password);
}

TEST_F(FormFilling, TabMovesAcrossPagesAndPastReadOnlyFields) {
  MakeWindow();
  FormField fixed = Field(FormFieldKind::Text, L"fixed", 0.3f, 0.33f);
  fixed.readOnly = true;
  gPageFields[10] = {Field(FormFieldKind::Text, L"a", 0.1f, 0.13f), fixed, Check(L"box", L"Yes", false, 0.4f)};
  gPageFields[11] = {fixed, Field(FormFieldKind::Text, L"b", 0.1f, 0.13f), fixed};

  MoveToNextWidget(0, 0, +1);  // past the read-only field onto the check box: the focus ring
  EXPECT_FALSE(gFieldEdit);
  EXPECT_EQ(gFieldFocusPage, 10);
  EXPECT_EQ(gFieldFocusWidget, 2);

  MoveToNextWidget(0, 2, +1);  // on to the next page's first field that can be filled
  ASSERT_TRUE(gFieldEdit);
  EXPECT_TRUE(IsWidgetInEditor(11, 1));
  EXPECT_EQ(gFieldFocusPage, -1);
  EXPECT_GT(gScrollTarget, 0.0);  // scrolled so that the field shows with room below

  EndFormEdit(false, -1);  // Shift+Tab back onto the check box of the page before
  EXPECT_FALSE(gFieldEdit);
  EXPECT_EQ(gFieldFocusPage, 10);
  EXPECT_EQ(gFieldFocusWidget, 2);

  gFieldFocusPage = gFieldFocusWidget = -1;
  MoveToNextWidget(1, 1, +1);  // the third page's information has not come: go there and stop
  EXPECT_FALSE(gFieldEdit);
  EXPECT_EQ(gFieldFocusPage, -1);
  EXPECT_EQ(gCurrentPage == 2 || gPendingPage == 2, true);

  gPageFields[12] = {fixed};
  gCurrentPage = 0;
  gPendingPage = -1;
  MoveToNextWidget(1, 1, +1);  // nothing follows: nothing happens
  EXPECT_FALSE(gFieldEdit);
  EXPECT_EQ(gFieldFocusPage, -1);
  MoveToNextWidget(-1, 0, +1);
  EXPECT_FALSE(gFieldEdit);
}

TEST(FormFieldPaint, AFilledValueCoversTheInsideOfTheBorderOnly) {
  struct Case {
    const char* what;
    D2D1_RECT_F widget;
    float pointPx;
    D2D1_RECT_F covered;
  } cases[] = {
      {"at 150 %", D2D1::RectF(100, 200, 400, 230), 1.5f, D2D1::RectF(101.5f, 201.5f, 398.5f, 228.5f)},
      {"zoomed out: a pixel", D2D1::RectF(10, 20, 60, 30), 0.4f, D2D1::RectF(11, 21, 59, 29)},
      {"too small for an inside", D2D1::RectF(10, 20, 12, 22), 1.5f, D2D1::RectF(10, 20, 12, 22)},
  };
  for (const Case& c : cases) {
    const D2D1_RECT_F r = FieldValueArea(c.widget, c.pointPx);
    EXPECT_FLOAT_EQ(r.left, c.covered.left) << c.what;
    EXPECT_FLOAT_EQ(r.top, c.covered.top) << c.what;
    EXPECT_FLOAT_EQ(r.right, c.covered.right) << c.what;
    EXPECT_FLOAT_EQ(r.bottom, c.covered.bottom) << c.what;
  }
}

TEST_F(FormFilling, TextSizeFollowsTheFieldOrItsHeight) {
  PageScreenFrame frame;
  frame.ownWidth = 612;
  frame.ownHeight = 792;  // one pixel per point
  struct Case {
    float heightPx;
    float fontPt;
    bool multiline;
    float scale;
    float expected;
  } cases[] = {
      {20, 0, false, 1, 10},     // automatic: half the height
      {5, 0, false, 1, 6},       // at least 6 pixels
      {5, 0, false, 2, 12},      // scaled
      {20, 12, false, 1, 12},    // the field's own size at the page's scale
      {20, 30, false, 1, 18},    // at most 0.9 of the height in one line
      {20, 30, true, 1, 20},     // and the whole height in several
  };
  for (const Case& c : cases) {
    gScale = c.scale;
    FormField w = Field(FormFieldKind::Text, L"t", 0.5f, 0.5f + c.heightPx / 792.0f);
    w.fontSize = c.fontPt;
    w.multiline = c.multiline;
    EXPECT_NEAR(GetFieldFontSize(frame, Page(0), w), c.expected, 0.01f) << c.heightPx << " " << c.fontPt;
  }
}

}  // namespace
