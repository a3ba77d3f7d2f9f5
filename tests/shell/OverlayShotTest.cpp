// Pictures of the overlay as the window draws it: a question dialog, a password dialog and a
// popup menu with the busy toast, drawn by the real frame code into an off-screen bitmap and
// saved as PNG files. The dialog's EDIT child is a system control; the frame draws its picture
// (text, password dots, caret) at its place, since the window's frames may be shown over it. The
// pictures go to TESSARO_SHOT_DIR when set, else to a temporary folder. The language is the
// process's (TESSARO_LANG).
#include <gtest/gtest.h>

#include <windows.h>
#include <d2d1_1.h>
#include <d2d1_1helper.h>
#include <dwrite.h>
#include <wincodec.h>

#include <string>
#include <vector>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Overlay.h"
#include "shell/Settings.h"
#include "engine/ImageExtraction.h"
#include "shell/ScriptShot.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/OwnSettingsFile.h"
#include "support/ProgramRun.h"
#include "support/ShotWindow.h"

namespace {

LRESULT CALLBACK ShotWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLOREDIT) return reinterpret_cast<LRESULT>(OnDialogEditColor(reinterpret_cast<HDC>(wParam)));
  return DefWindowProcW(window, message, wParam, lParam);
}

// Brings every fade and hover to its end, as after a quarter of a second on screen.
void SettleAnimations() {
  for (int i = 0; i < 40; ++i) {
    AdvanceDialogAnimation(16);
    AdvanceMenuAnimation(16);
  }
  gToast.progress = gToast.visible ? 1 : 0;
}

class OverlayShots : public ::testing::Test {
 protected:
  void SetUp() override {
    gScale = 1;
    ShotWindowSpec spec;
    spec.className = L"TessaroOverlayShot";
    spec.show = true;
    spec.proc = ShotWndProc;
    ASSERT_TRUE(OpenShotWindow(spec));
  }
  void TearDown() override {
    while (gDialogs.open && !gDialogs.closing) CloseDialog(0);
    gDialogs = DialogState{};
    CloseMenuOverlay();
    CloseShotWindow();
  }

  void Shoot(const std::wstring& name) {
    ASSERT_TRUE(ShootShotWindow(ShotFolder(L"tessaro-overlay-shots") + L"\\" + name + L"-" + UiLanguageTag() + L".png",
                                &last, &width))
        << "cannot draw or write the picture";
  }
  // The pixel at (x, y) of the last picture as 0xRRGGBB.
  unsigned Pixel(float x, float y) const { return PixelOf(last, width, x, y); }

  std::vector<uint8_t> last;
  UINT width = 0;
};

TEST_F(OverlayShots, QuestionDialog) {
  DialogSpec spec;
  spec.title = L"要存储对「季度报告」的修改吗？";
  spec.message = L"不存储的话，这次的修改会丢掉。";
  spec.buttons = {L"不存储", L"取消", L"存储"};
  spec.cancelIndex = 1;
  ShowDialog(std::move(spec));
  SettleAnimations();
  Shoot(L"dialog-question");

  // The title fits the card (no ellipsis) and every label fits its button.
  const float s = gScale;
  EXPECT_LE(MeasureUiText(gDialogs.spec.title, 2), 420 * s - 48 * s);
  for (size_t i = 0; i < gDialogs.spec.buttons.size(); ++i)
    EXPECT_LE(MeasureUiText(gDialogs.spec.buttons[i], 10) + 16 * s,
              gDialogs.buttonRects[i].right - gDialogs.buttonRects[i].left);
  EXPECT_GE(gDialogs.buttonRects[0].left, gDialogs.rect.left + 24 * s);
  // The card's colour inside it, the primary button blue.
  EXPECT_EQ(Pixel(gDialogs.rect.left + 12, gDialogs.rect.bottom - 12), 0x29292bu);
  const UiRect& primary = gDialogs.buttonRects.back();
  EXPECT_EQ(Pixel(primary.left + 6, primary.top + 6), 0x0a85ffu);
}

TEST_F(OverlayShots, PasswordDialog) {
  DialogSpec spec;
  spec.title = L"设置密码";
  spec.message = L"存储后，打开这份文件要先输入这个密码。忘了密码就再也打不开了，请记牢。";
  spec.buttons = {L"取消", L"下一步"};
  spec.cancelIndex = 0;
  spec.hasEdit = true;
  spec.password = true;
  spec.placeholder = L"密码";
  std::wstring typed;
  spec.onClose = [&typed](int) { typed = gDialogs.input; };
  ShowDialog(std::move(spec));
  ASSERT_TRUE(gDialogEdit);
  SetWindowTextW(gDialogEdit, L"correct horse");
  SendMessageW(gDialogEdit, EM_SETSEL, 13, 13);  // the caret after the text
  SettleAnimations();
  Shoot(L"dialog-password");
  // The frame shows a dot per character and the caret after them along the input's middle row.
  RECT edit{};
  GetWindowRect(gDialogEdit, &edit);
  MapWindowPoints(nullptr, gMainWnd, reinterpret_cast<POINT*>(&edit), 2);
  int runs = 0;
  bool inRun = false;
  for (int x = edit.left; x < edit.right; ++x) {
    bool bright = ((Pixel(static_cast<float>(x), (edit.top + edit.bottom) / 2.0f) >> 8) & 255) > 220;
    if (bright && !inRun) ++runs;
    inRun = bright;
  }
  EXPECT_EQ(runs, 14) << "13 dots and the caret";

  // The input never shows the password; the callback gets it, and then it is gone.
  wchar_t shown[64] = {};
  EXPECT_NE(SendMessageW(gDialogEdit, EM_GETPASSWORDCHAR, 0, 0), 0);
  GetWindowTextW(gDialogEdit, shown, 64);
  EXPECT_STREQ(shown, L"correct horse");  // the control holds it, but draws only the mask
  CloseDialog(1);
  EXPECT_EQ(typed, L"correct horse");
  EXPECT_TRUE(gDialogs.input.empty());
  EXPECT_EQ(gDialogEdit, nullptr);
}

TEST_F(OverlayShots, TheInputAnswersEnterAndEscAndFollowsResizes) {
  std::vector<int> answers;
  std::vector<std::wstring> texts;
  auto show = [&](const wchar_t* initial) {
    DialogSpec spec;
    spec.title = L"改标题";
    spec.buttons = {L"取消", L"更改"};
    spec.cancelIndex = 0;
    spec.hasEdit = true;
    spec.editText = initial;
    spec.onClose = [&](int b) {
      answers.push_back(b);
      texts.push_back(gDialogs.input);
    };
    ShowDialog(std::move(spec));
  };
  show(L"季度报告");
  ASSERT_TRUE(gDialogEdit);
  DWORD from = 0, to = 0;
  SendMessageW(gDialogEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 4u);  // all of the initial text is selected
  SendMessageW(gDialogEdit, WM_CHAR, 13, 0);
  SendMessageW(gDialogEdit, WM_CHAR, 27, 0);
  SendMessageW(gDialogEdit, WM_CHAR, L'新', 0);  // replaces the selection
  SendMessageW(gDialogEdit, WM_KEYDOWN, VK_RETURN, 0);
  show(L"旧");
  SendMessageW(gDialogEdit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(answers, (std::vector<int>{1, 0}));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"新", L"旧"}));
  EXPECT_EQ(gDialogEdit, nullptr);

  // The EDIT child stays inside its box when the window changes size.
  show(L"");
  RECT r{0, 0, 900, 600};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(gMainWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE);
  SetWindowTextW(gDialogEdit, L"2024 年第三季度报告");
  SettleAnimations();
  Shoot(L"dialog-input-small-window");
  // The frame asks the input to follow; it moves itself from the message left for it.
  MSG pending;
  while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
  RECT edit{};
  GetWindowRect(gDialogEdit, &edit);
  MapWindowPoints(nullptr, gMainWnd, reinterpret_cast<POINT*>(&edit), 2);
  const UiRect& box = gDialogs.inputRect;
  EXPECT_FLOAT_EQ((gDialogs.rect.left + gDialogs.rect.right) / 2, 450);
  EXPECT_GT(edit.left, box.left);
  EXPECT_LT(edit.right, box.right);
  EXPECT_GT(edit.top, box.top);
  EXPECT_LT(edit.bottom, box.bottom);
  CloseDialog(0);  // its callback refers to this test's locals
}

TEST_F(OverlayShots, PopupMenuAndToast) {
  auto item = [](const wchar_t* label, const wchar_t* shortcut = L"", bool enabled = true, bool checked = false) {
    MenuItem m;
    m.label = label;
    m.shortcut = shortcut;
    m.enabled = enabled;
    m.checked = checked;
    return m;
  };
  MenuItem separator;
  separator.separator = true;
  std::vector<MenuItem> items = {item(L"打开…", L"Ctrl+O"),
                                 item(L"添加文件…"),
                                 separator,
                                 item(L"存储", L"Ctrl+S"),
                                 item(L"存储为…", L"Ctrl+Shift+S"),
                                 item(L"把选中的 3 页存为新 PDF…"),
                                 item(L"压缩…"),
                                 separator,
                                 item(L"导出为图片…"),
                                 item(L"导出为 Word…"),
                                 item(L"打印…", L"Ctrl+P"),
                                 separator,
                                 item(L"夜间模式", L"", true, true),
                                 item(L"去掉密码…", L"", false),
                                 item(L"关闭窗口", L"Ctrl+W")};
  ShowMenuOverlay(48, 70, items);
  gMenu.hover = 4;
  ShowBusyToast(L"已存储「季度报告.pdf」", false);
  SettleAnimations();
  Shoot(L"menu");

  const float s = gScale;
  for (size_t i = 0; i < gMenu.items.size(); ++i) {
    if (gMenu.items[i].separator) continue;
    float room = gMenu.itemRects[i].right - gMenu.itemRects[i].left - 20 * s - 18 * s;
    EXPECT_LE(MeasureUiText(gMenu.items[i].label, 4) + MeasureUiText(gMenu.items[i].shortcut, 4) + 16 * s, room)
        << i;
  }
  EXPECT_LE(gMenu.rect.bottom, 760 - 8 * s);
}

// The recent list of the empty window shows the files' names as they are, in either language,
// though they are words of the translation table.
TEST_F(OverlayShots, RecentFilesKeepTheirNames) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"tessaro-recent-names";
  CreateDirectoryW(folder.c_str(), nullptr);
  const OwnSettingsFile settings(folder + L"\\settings.ini");
  const std::wstring names[] = {L"目录.pdf", L"删除.pdf"};
  for (const std::wstring& name : names) {
    HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    AddRecentFile(folder + L"\\" + name);
  }
  // The list comes from a check off the UI thread: frames are drawn until it is there.
  std::vector<DrawnText> drawn;
  auto shown = [&drawn](const std::wstring& text) {
    for (const DrawnText& d : drawn)
      if (d.asIs && d.text == text) return true;
    return false;
  };
  for (int i = 0; i < 100 && !(shown(names[0]) && shown(names[1])); ++i) {
    Sleep(100);
    RecordDrawnTexts(true);
    Shoot(L"recent");
    drawn = TakeDrawnTexts();
    RecordDrawnTexts(false);
  }
  EXPECT_TRUE(shown(names[0]) && shown(names[1]));
  EXPECT_TRUE(shown(folder));
  for (const DrawnText& d : drawn) EXPECT_EQ(d.text.find(L"Outline"), std::wstring::npos);
}

}  // namespace
