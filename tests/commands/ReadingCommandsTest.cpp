// Night mode and reading aloud: the text that is read, when a Chinese voice is looked for, the
// caches night mode drops and the setting it writes (never in script mode), and what read-aloud
// says: it claims to read only when a voice took the text.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/DocumentCommands.h"
#include "commands/ReadAloudText.h"
#include "commands/SpeechVoice.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Settings.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/View.h"
#include "view/PageCaches.h"
#include "view/TextSelection.h"
#include "view/ViewState.h"
#include "support/OwnSettingsFile.h"
#include "support/TestPdfs.h"

namespace {

void Put(std::vector<TextChar>& chars, const std::wstring& text, float x, float y) {
  for (wchar_t c : text) {
    if (c != L' ') chars.push_back(TextChar{c, FloatRect{x, y, x + 0.01f, y + 0.02f}});
    x += 0.01f;
  }
}

TEST(ReadAloudText, SelectionOrPageInReadingOrderWithTabsAsBlanks) {
  std::vector<TextChar> twoLines;
  Put(twoLines, L"World", 0.1f, 0.3f);  // stored second line first: read in reading order
  Put(twoLines, L"Hello", 0.1f, 0.1f);
  std::vector<TextChar> oneRow;  // two pieces of one row far apart: joined by a tab, read as a blank
  Put(oneRow, L"Name", 0.1f, 0.1f);
  Put(oneRow, L"Tessaro", 0.6f, 0.1f);
  const std::vector<TextChar> none;
  struct Row {
    const char* what;
    bool selection;
    std::wstring selected;
    const std::vector<TextChar>* chars;
    std::wstring text;
  } rows[] = {
      {"selection wins", true, L"a\tb\tc", &twoLines, L"a b c"},
      {"page in reading order", false, L"", &twoLines, L"Hello\r\nWorld"},
      {"row pieces", false, L"", &oneRow, L"Name Tessaro"},
      {"characters not arrived", false, L"", nullptr, L""},
      {"page without text", false, L"", &none, L""},
  };
  for (const Row& r : rows) EXPECT_EQ(BuildReadAloudText(r.selection, r.selected, r.chars), r.text) << r.what;
  EXPECT_TRUE(WantsChineseVoice(L"Hello 你好"));
  EXPECT_TRUE(WantsChineseVoice(std::wstring(1, wchar_t(0x4E00))));
  EXPECT_TRUE(WantsChineseVoice(std::wstring(1, wchar_t(0x9FFF))));
  EXPECT_FALSE(WantsChineseVoice(L"Hello, world"));
  EXPECT_FALSE(WantsChineseVoice(L"こんにちは"));  // kana only
  EXPECT_FALSE(WantsChineseVoice(std::wstring(1, wchar_t(0xA000))));
}

class ReadingCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    gDoc = Document{};
    for (int i = 0; i < 2; ++i) {
      PageItem page;
      page.id = 100 + i;
      page.sourceId = 7;
      page.pageIndex = i;
      gDoc.pages.push_back(page);
    }
    gCurrentPage = 0;
    ClearTextSelection();
    gToast = ToastState{};
  }
  void TearDown() override {
    StopSpeaking();
    gNightMode = false;
    gScriptMode = false;
    gPageChars.clear();
    gDoc = Document{};
    CoUninitialize();
  }
};

TEST_F(ReadingCommands, NightModeDropsEveryPictureOnceAndIsRememberedOutsideScripts) {
  gScriptMode = true;
  gDoc.thumbs[100] = ThumbEntry{};
  gDoc.thumbs[55] = ThumbEntry{};  // a page kept for undo
  gPageRenders[101] = PageRenderEntry{};
  gLastRenderWish = {{101, 800}};
  gLastThumbWish = {100, 101};
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    gWorkerQueues.thumbDone = {100, 101, 55, 9};
    gWorkerQueues.renderSizes[101] = 800;
  }
  SetNightMode(true);
  EXPECT_TRUE(gNightMode.load());
  EXPECT_TRUE(gDoc.thumbs.empty());
  EXPECT_TRUE(gPageRenders.empty());
  EXPECT_TRUE(gLastRenderWish.empty());
  EXPECT_TRUE(gLastThumbWish.empty());
  {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    EXPECT_EQ(gWorkerQueues.thumbDone, std::set<int32_t>{9});  // rendered again when idle
    EXPECT_TRUE(gWorkerQueues.renderSizes.empty());
  }
  gDoc.thumbs[100] = ThumbEntry{};
  SetNightMode(true);  // already on: nothing happens
  EXPECT_EQ(gDoc.thumbs.size(), 1u);

  // The setting follows outside script mode only, in a settings file of the test's own.
  const OwnSettingsFile own(MakeTestFolder(L"reading-settings") + L"\\settings.ini");
  const int before = ReadSettingInt(L"view", L"night");
  SetNightMode(false);
  EXPECT_EQ(ReadSettingInt(L"view", L"night"), before) << "written in script mode";
  gScriptMode = false;
  SetNightMode(true);
  EXPECT_EQ(ReadSettingInt(L"view", L"night"), 1);
  SetNightMode(false);
  EXPECT_EQ(ReadSettingInt(L"view", L"night"), 0);
}

TEST_F(ReadingCommands, ReadAloudSaysReadingOnlyWhenAVoiceTookTheText) {
  ReadAloud();  // the page's characters have not arrived
  EXPECT_EQ(gToast.text, L"这一页没有能读的字");
  std::vector<TextChar> chars;
  Put(chars, L"Hello", 0.1f, 0.1f);
  gPageChars[100] = chars;
  gToast = ToastState{};
  ReadAloud();
  std::printf("read aloud here: %s (voice object %s)\n", gToast.text == L"这台电脑没有朗读的声音" ? "no voice" : "reading",
              gSpeech ? "made" : "not made");
  if (gToast.text == L"正在朗读 · 再选一次「朗读」就停") {
    ASSERT_NE(gSpeech, nullptr);
    if (IsSpeaking()) {  // choosing it again stops
      ReadAloud();
      EXPECT_EQ(gToast.text, L"已停止朗读");
    }
  } else {
    EXPECT_EQ(gToast.text, L"这台电脑没有朗读的声音");
  }
  gDoc.pages.clear();
  gToast = ToastState{};
  StopSpeaking();
  ReadAloud();  // without pages: nothing
  EXPECT_EQ(gToast.text, L"");
}

}  // namespace
