// The redaction and OCR-layer commands on the window's real state, without a worker: a selection
// over several pages becomes one black box per line in one undo step; a selection without places
// adds nothing; without a selection the box tool is chosen; the OCR layer switches undoably, and
// where this computer cannot recognise text it is not switched on and the user is told so.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <thread>

#include "commands/DocumentCommands.h"
#include "commands/RecognitionRules.h"
#include "engine/TextRecognition.h"
#include "shell/AppState.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/PageCaches.h"
#include "view/TextSelection.h"
#include "view/ViewState.h"

namespace {

// A line of `n` characters with boxes at row `line` of the page (fractions), optionally boxless.
std::vector<TextChar> Line(int n, int line, bool boxes = true) {
  std::vector<TextChar> chars;
  for (int i = 0; i < n; ++i) {
    TextChar c;
    c.ch = static_cast<wchar_t>(L'a' + i);
    c.box = boxes ? FloatRect{0.1f + 0.02f * i, 0.1f * line, 0.12f + 0.02f * i, 0.1f * line + 0.03f}
                  : FloatRect{-1, -1, -1, -1};
    chars.push_back(c);
  }
  chars.push_back(TextChar{L'\n', FloatRect{-1, -1, -1, -1}});
  return chars;
}

std::vector<TextChar> Join(std::vector<TextChar> a, const std::vector<TextChar>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RecognitionCommands : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    SetOcrEngineFactory(OcrEngineFactory{});
  }
  static void Reset() {
    gDoc = Document{};
    gUndo.clear();
    gRedo.clear();
    gSavedState = EditSnapshot{};
    gBusy = false;
    gPageChars.clear();
    gToast = ToastState{};
    gTool = ToolKind::Select;
    ClearTextSelection();
  }
  // Three pages of one source; each page has two lines of five characters.
  static void Open() {
    Source s;
    s.id = 1;
    s.pageCount = 3;
    gDoc.sources.push_back(s);
    for (int i = 0; i < 3; ++i) {
      PageItem p;
      p.id = gNextPageId++;
      p.sourceId = 1;
      p.pageIndex = i;
      gDoc.pages.push_back(p);
      gPageChars[p.id] = Join(Line(5, 1), Line(5, 2));
    }
    gSavedState = CaptureEditSnapshot();
  }
};

TEST(RecognitionRules, ASelectionGivesOneBlackBoxPerLineOnEachPage) {
  std::vector<PageItem> pages(3);
  pages[0].id = 10, pages[1].id = 11, pages[2].id = 12;
  std::map<int32_t, std::vector<TextChar>> chars = {{10, Join(Line(5, 1), Line(5, 2))},
                                                    {11, Line(3, 4, false)},
                                                    {12, Join(Line(5, 1), Line(5, 2))}};
  struct Case {
    const char* name;
    TextPos anchor, focus;
    std::vector<std::pair<int32_t, FloatRect>> expected;  // page id, rectangle
  } cases[] = {
      {"part of one line", {0, 1}, {0, 3}, {{10, {0.12f, 0.1f, 0.16f, 0.13f}}}},
      {"backwards across pages; the page without boxes adds none",
       {2, 3},
       {0, 8},
       {{10, {0.14f, 0.2f, 0.2f, 0.23f}}, {12, {0.1f, 0.1f, 0.16f, 0.13f}}}},
      {"only boxless characters", {1, 0}, {1, 3}, {}},
      {"no selection", {-1, -1}, {-1, -1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MarkupObject> marks = SelectionRedactionMarks(pages, chars, c.anchor, c.focus);
    ASSERT_EQ(marks.size(), c.expected.size());
    for (size_t i = 0; i < marks.size(); ++i) {
      const MarkupObject& m = marks[i];
      EXPECT_EQ(m.kind, MarkupKind::Redaction);
      EXPECT_EQ(m.pageId, c.expected[i].first);
      ASSERT_EQ(m.rects.size(), 1u);
      EXPECT_NEAR(m.rects[0].x0, c.expected[i].second.x0, 1e-5);
      EXPECT_NEAR(m.rects[0].y0, c.expected[i].second.y0, 1e-5);
      EXPECT_NEAR(m.rects[0].x1, c.expected[i].second.x1, 1e-5);
      EXPECT_NEAR(m.rects[0].y1, c.expected[i].second.y1, 1e-5);
      ASSERT_EQ(m.points.size(), 1u);
      EXPECT_EQ(m.points[0].first, m.rects[0].x0);
      EXPECT_EQ(m.points[0].second, m.rects[0].y0);
      EXPECT_EQ(m.color[0] + m.color[1] + m.color[2], 0.0f);
      EXPECT_EQ(m.color[3], 1.0f);
      EXPECT_FLOAT_EQ(m.strokeWidth, 0.0028f);
      EXPECT_FLOAT_EQ(m.textSize, 0.0166f);
      EXPECT_FALSE(m.filled);
    }
  }
}

TEST_F(RecognitionCommands, RedactingASelectionOverThreePagesIsOneUndoStep) {
  Open();
  gTextSelAnchor = TextPos{0, 7};
  gTextSelFocus = TextPos{2, 3};
  RedactCommand();
  ASSERT_EQ(gDoc.marks.size(), 4u);  // one line on the first page, two on the second, one on the third
  std::set<int32_t> ids;
  for (const MarkupObject& m : gDoc.marks) ids.insert(m.id);
  EXPECT_EQ(ids.size(), 4u) << "each box has its own id";
  EXPECT_EQ(gDoc.marks[1].pageId, gDoc.pages[1].id);
  EXPECT_FALSE(HasTextSelection());
  EXPECT_TRUE(gDoc.edited);
  EXPECT_EQ(gToast.text, L"已涂黑 · 存储时底下的字会真的去掉");
  EXPECT_EQ(gTool, ToolKind::Select);
  EXPECT_EQ(gUndo.size(), 1u);
  UndoRedo(false);
  EXPECT_TRUE(gDoc.marks.empty());
  EXPECT_FALSE(gDoc.edited);
}

TEST_F(RecognitionCommands, ASelectionWithoutPlacesAddsNoUndoStepAndSaysSo) {
  Open();
  gPageChars[gDoc.pages[0].id] = Line(5, 1, false);
  gTextSelAnchor = TextPos{0, 0};
  gTextSelFocus = TextPos{0, 4};
  RedactCommand();
  EXPECT_TRUE(gDoc.marks.empty());
  EXPECT_TRUE(gUndo.empty());
  EXPECT_FALSE(gDoc.edited);
  EXPECT_EQ(gToast.text, L"选中的地方没有可以涂黑的字");
}

TEST_F(RecognitionCommands, WithoutASelectionTheBoxToolIsChosenAndNothingIsUndoable) {
  Open();
  RedactCommand();
  EXPECT_EQ(gTool, ToolKind::Redact);
  EXPECT_TRUE(gUndo.empty());
  EXPECT_EQ(gToast.text, L"拖一个框盖住要涂黑的地方 · 存储时底下的内容会真的去掉");

  gTool = ToolKind::Select;
  gBusy = true;  // a running job: nothing at all
  gTextSelAnchor = TextPos{0, 0};
  gTextSelFocus = TextPos{0, 4};
  RedactCommand();
  EXPECT_EQ(gTool, ToolKind::Select);
  EXPECT_TRUE(gDoc.marks.empty());
}

TEST_F(RecognitionCommands, TheOcrLayerSwitchesUndoablyWhereTextCanBeRecognised) {
  OcrEngineFactory fake;
  fake.fromUserProfile = [](std::shared_ptr<OcrEngine>& engine) {
    engine = std::make_shared<OcrEngine>();
    return true;
  };
  SetOcrEngineFactory(fake);
  ASSERT_TRUE(TextRecognitionAvailable());
  Open();
  ToggleOcrOnSave();
  EXPECT_TRUE(gDoc.settings.ocrLayer);
  EXPECT_EQ(gToast.text, L"存储时，扫描页会加上认出来的文字，别的软件里也能搜索、拷贝");
  EXPECT_TRUE(gDoc.edited);
  ToggleOcrOnSave();
  EXPECT_FALSE(gDoc.settings.ocrLayer);
  EXPECT_EQ(gToast.text, L"存储时不加认出来的文字");
  EXPECT_FALSE(gDoc.edited);
  EXPECT_EQ(gUndo.size(), 2u);
  UndoRedo(false);
  EXPECT_TRUE(gDoc.settings.ocrLayer);
}

// Under Wine (and on systems without an OCR language) the system has no engine: the switch stays
// off and the toast says so.
TEST_F(RecognitionCommands, WithoutRecognitionOnThisComputerTheLayerIsNotSwitchedOn) {
  SetOcrEngineFactory(SystemOcrEngineFactory());
  std::thread([] {  // the engine is made on a thread of the multithreaded apartment, as the worker is
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    TextRecognitionAvailable();
    ReleaseOcrEngine();
    CoUninitialize();
  }).join();
  if (KnownRecognitionAvailability() > 0) GTEST_SKIP() << "this computer can recognise text";
  Open();
  ToggleOcrOnSave();
  EXPECT_FALSE(gDoc.settings.ocrLayer);
  EXPECT_TRUE(gUndo.empty());
  EXPECT_EQ(gToast.text, L"这台电脑不能认字（Windows 的文字识别用不了）");
}

}  // namespace
