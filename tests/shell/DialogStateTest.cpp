// The in-window dialogs as a state machine: the queue, the buttons Enter and Esc choose, the
// input, the password wipe, the layout and the fade.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "shell/Dialogs.h"

namespace {

// x goes into the low word and y into the high word, as in the mouse messages. The casts cut each
// to 16 bits.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// A dialog machine that shows queued specs by itself, as the window's dialogs do.
struct Dialogs {
  DialogState state;
  std::vector<int> answers;  // button reported to each callback, in order
  // Displays the spec at once, or queues it while another dialog is open and not yet fading out.
  void Show(DialogSpec spec) { ShowDialog(state, std::move(spec)); }
  // CloseDialog hands the next queued spec to the lambda, so the following dialog is already up
  // when Close returns.
  void Close(int button) {
    CloseDialog(state, button, [this](DialogSpec next) { Show(std::move(next)); });
  }
  // The callback holds this, so the Dialogs object must outlive its specs. An empty button list is
  // filled by ShowDialog with the single button 好, and a cancel index of -1 names no cancel
  // button.
  DialogSpec Spec(const wchar_t* title, std::vector<std::wstring> buttons = {}, int cancel = -1) {
    DialogSpec spec;
    spec.title = title;
    spec.buttons = std::move(buttons);
    spec.cancelIndex = cancel;
    spec.onClose = [this](int b) { answers.push_back(b); };
    return spec;
  }
  // Keyboard and mouse as the window would deliver them.
  void Key(WPARAM vk) {
    // HandleDialogMessage only reports the chosen button and leaves the closing to its caller. A
    // negative closeButton means that nothing was chosen.
    DialogInputResult r = HandleDialogMessage(state, WM_KEYDOWN, vk, 0);
    if (r.closeButton >= 0) Close(r.closeButton);
  }
  void Click(int x, int y) {
    DialogInputResult r = HandleDialogMessage(state, WM_LBUTTONDOWN, 0, At(x, y));
    if (r.closeButton >= 0) Close(r.closeButton);
  }
  // Has to follow Show, because the number of widths comes from the buttons of the current spec.
  // Until it has run there are no button rectangles for a click or a hover to hit.
  void Layout() {
    std::vector<float> widths(state.spec.buttons.size(), 40);
    LayoutDialog(state, 1000, 700, 1, 44, widths);
  }
};

// Closing with something in the queue goes straight to the next spec without a fade-out. Only the
// close that finds the queue empty sets closing, and from then on a further Close reaches no
// callback.
TEST(DialogQueue, DialogsWaitTheirTurn) {
  Dialogs d;
  d.Show(d.Spec(L"一"));
  d.Show(d.Spec(L"二"));
  d.Show(d.Spec(L"三"));
  EXPECT_EQ(d.state.spec.title, L"一");
  EXPECT_EQ(d.state.queue.size(), 2u);
  d.Close(0);
  EXPECT_EQ(d.state.spec.title, L"二");
  EXPECT_TRUE(d.state.open);
  EXPECT_FALSE(d.state.closing);
  EXPECT_EQ(d.state.progress, 0);  // the next card fades in from nothing
  d.Close(0);
  EXPECT_EQ(d.state.spec.title, L"三");
  d.Close(0);
  EXPECT_TRUE(d.state.closing);  // the last one fades out
  EXPECT_EQ(d.answers, (std::vector<int>{0, 0, 0}));
  d.Close(0);  // a closing dialog takes no further answer
  EXPECT_EQ(d.answers.size(), 3u);
}

// This holds only if the callback runs before the next spec is taken from the queue. The dialog
// shown by the callback then takes the screen, and the queued one stays, hence the queue size of
// 1.
TEST(DialogQueue, ADialogShownByACallbackComesBeforeTheQueuedOnes) {
  Dialogs d;
  DialogSpec first = d.Spec(L"一");
  first.onClose = [&d](int) { d.Show(d.Spec(L"回答")); };
  d.Show(std::move(first));
  d.Show(d.Spec(L"排队"));
  d.Close(0);
  EXPECT_EQ(d.state.spec.title, L"回答");
  EXPECT_FALSE(d.state.closing);
  EXPECT_EQ(d.state.queue.size(), 1u);
  d.Close(0);
  EXPECT_EQ(d.state.spec.title, L"排队");
}

TEST(DialogQueue, ADialogShownWhileTheLastFadesOutReplacesItAtOnce) {
  Dialogs d;
  d.Show(d.Spec(L"一"));
  // The card counts as fully shown, so that after 100 ms of fading out it is still on its way and
  // not yet gone.
  d.state.progress = 1;
  d.Close(0);
  StepDialogAnimation(d.state, 100);
  EXPECT_TRUE(d.state.closing);
  d.Show(d.Spec(L"二"));
  EXPECT_EQ(d.state.spec.title, L"二");
  EXPECT_FALSE(d.state.closing);
  EXPECT_EQ(d.state.progress, 0);
  EXPECT_TRUE(d.state.queue.empty());
}

// The dialogs follow one another without queueing, since each Show replaces one that is fading
// out. Enter gives the last index, 2 of three buttons. Esc gives the cancel index, 1 there, and
// falls back to button 0 when the index is -1.
TEST(DialogKeys, EnterChoosesTheLastButtonAndEscTheCancelButton) {
  Dialogs d;
  d.Show(d.Spec(L"没有按钮"));
  ASSERT_EQ(d.state.spec.buttons, (std::vector<std::wstring>{L"好"}));
  d.Key(VK_RETURN);
  d.Show(d.Spec(L"没有按钮"));
  d.Key(VK_ESCAPE);
  d.Show(d.Spec(L"三个按钮", {L"不存储", L"取消", L"存储"}, 1));
  d.Key(VK_RETURN);
  d.Show(d.Spec(L"三个按钮", {L"不存储", L"取消", L"存储"}, 1));
  d.Key(VK_ESCAPE);
  d.Show(d.Spec(L"不能取消", {L"取消", L"好"}, -1));
  d.Key(VK_ESCAPE);
  EXPECT_EQ(d.answers, (std::vector<int>{0, 0, 2, 1, 0}));

  d.Show(d.Spec(L"别的键", {L"好"}));
  // Keys that choose nothing are consumed all the same, so typing does not act on the view behind
  // the dialog. Timer messages pass, as they are not input.
  EXPECT_TRUE(HandleDialogMessage(d.state, WM_KEYDOWN, 'A', 0).consumed);
  EXPECT_TRUE(HandleDialogMessage(d.state, WM_CHAR, 'a', 0).consumed);
  EXPECT_TRUE(HandleDialogMessage(d.state, WM_SYSKEYDOWN, VK_MENU, 0).consumed);
  EXPECT_FALSE(HandleDialogMessage(d.state, WM_SYSKEYDOWN, VK_F4, 0).consumed);  // Alt+F4 reaches the system
  EXPECT_FALSE(HandleDialogMessage(d.state, WM_TIMER, 0, 0).consumed);
  EXPECT_FALSE(d.state.closing);
}

TEST(DialogMouse, OnlyAButtonAnswersAndNothingReachesTheView) {
  Dialogs d;
  d.Show(d.Spec(L"三个按钮", {L"不存储", L"取消", L"存储"}, 1));
  d.Layout();
  const auto& b = d.state.buttonRects;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_LT(b[0].right, b[1].left);  // in order from left to right, 10 px apart
  EXPECT_FLOAT_EQ(b[1].left - b[0].right, 10);
  EXPECT_FLOAT_EQ(b[2].right, d.state.rect.right - 24);  // the primary button is rightmost

  // The buttons are 10 px apart, so 5 px past the first one's right edge is the middle of the gap.
  int gapX = static_cast<int>(b[0].right + 5), midY = static_cast<int>((b[0].top + b[0].bottom) / 2);
  d.Click(gapX, midY);  // between two buttons
  d.Click(5, 5);        // on the backdrop
  EXPECT_TRUE(d.answers.empty());
  EXPECT_TRUE(HandleDialogMessage(d.state, WM_LBUTTONDOWN, 0, At(5, 5)).consumed);
  for (UINT m : {WM_CONTEXTMENU, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL})
    EXPECT_TRUE(HandleDialogMessage(d.state, m, 0, At(5, 5)).consumed);

  // A repaint is asked for only when the hovered button changes. The first move enters button 1,
  // the next one stays on it and needs no drawing, and the move into the gap sets hover back to
  // -1.
  EXPECT_TRUE(HandleDialogMessage(d.state, WM_MOUSEMOVE, 0, At(static_cast<int>(b[1].left) + 1, midY)).repaint);
  EXPECT_EQ(d.state.hover, 1);
  EXPECT_FALSE(HandleDialogMessage(d.state, WM_MOUSEMOVE, 0, At(static_cast<int>(b[1].left) + 2, midY)).repaint);
  HandleDialogMessage(d.state, WM_MOUSEMOVE, 0, At(gapX, midY));
  EXPECT_EQ(d.state.hover, -1);

  d.Click(static_cast<int>(b[2].left), static_cast<int>(b[2].top));  // top-left corner is inside
  EXPECT_EQ(d.answers, (std::vector<int>{2}));
}

// Three rounds on one machine: a plain input that stays readable, a password that is empty once
// Close returns, and a password whose callback opens another password dialog.
TEST(DialogInput, TheCallbackReadsTheInputAndAPasswordIsWipedAfterIt) {
  Dialogs d;
  std::wstring seen;
  DialogSpec title = d.Spec(L"改标题", {L"取消", L"更改"}, 0);
  title.hasEdit = true;
  title.editText = L"旧标题";
  title.onClose = [&](int) { seen = d.state.input; };
  d.Show(std::move(title));
  EXPECT_EQ(d.state.input, L"旧标题");  // the initial text until the dialog closes
  d.state.input = L"新标题";             // what the window reads from the EDIT child on close
  d.Close(1);
  EXPECT_EQ(seen, L"新标题");
  EXPECT_EQ(d.state.input, L"新标题");  // a plain input stays readable after its dialog

  DialogSpec password = d.Spec(L"设置密码", {L"取消", L"下一步"}, 0);
  password.hasEdit = true;
  password.password = true;
  password.onClose = [&](int) { seen = d.state.input; };
  d.Show(std::move(password));
  EXPECT_EQ(d.state.input, L"");
  // Longer than the characters a wstring keeps inside itself, so the text lies in a heap buffer
  // when the dialog closes.
  d.state.input = L"s3cret-passphrase-longer-than-sso";
  d.Close(1);
  EXPECT_EQ(seen, L"s3cret-passphrase-longer-than-sso");
  EXPECT_EQ(d.state.input, L"");

  // A password dialog whose callback asks for the password again: the second dialog starts from
  // its own (empty) text, not from the first entry.
  std::wstring first;
  DialogSpec ask = d.Spec(L"设置密码", {L"取消", L"下一步"}, 0);
  ask.hasEdit = ask.password = true;
  ask.onClose = [&](int) {
    // The entry is copied before Show, because showing the second dialog gives state.input a new
    // initial text.
    first = d.state.input;
    DialogSpec again = d.Spec(L"再输一次密码", {L"取消", L"设置密码"}, 0);
    again.hasEdit = again.password = true;
    d.Show(std::move(again));
  };
  d.Show(std::move(ask));
  d.state.input = L"pw";
  d.Close(1);
  EXPECT_EQ(first, L"pw");
  EXPECT_EQ(d.state.spec.title, L"再输一次密码");
  EXPECT_EQ(d.state.input, L"");
}

TEST(DialogInput, WipeStringClearsTheWholeBuffer) {
  std::wstring text = L"abcdefghijklmnopqrstuvwxyz";
  // The pointer and the capacity are taken before the wipe, and the loop runs over the capacity
  // because the size is 0 by then. The pointer check is an ASSERT: had the string moved to another
  // buffer, the loop would read memory that is no longer its own.
  const wchar_t* buffer = text.data();
  size_t capacity = text.capacity();
  WipeString(text);
  EXPECT_TRUE(text.empty());
  ASSERT_EQ(text.data(), buffer);  // cleared in place
  for (size_t i = 0; i < capacity; ++i) EXPECT_EQ(buffer[i], 0) << i;
}

TEST(DialogLayout, CardSitsAboveTheMiddleAndGrowsWithItsParts) {
  DialogState d;
  DialogSpec spec;
  spec.buttons = {L"取消", L"存储"};
  ShowDialog(d, spec);
  LayoutDialog(d, 1000, 700, 1, 0, {28, 28});
  // Padding, title, gap, button row and padding make 130. Without text and input their gaps are
  // gone too. The top is then (700 - 130) / 2 - 20 = 265, and a card 420 wide runs from 290 to
  // 710.
  const float plain = 24 + 26 + 24 + 32 + 24;
  EXPECT_FLOAT_EQ(d.rect.bottom - d.rect.top, plain);
  EXPECT_FLOAT_EQ(d.rect.left, 290);
  EXPECT_FLOAT_EQ(d.rect.right, 710);
  EXPECT_FLOAT_EQ(d.rect.top, std::round((700 - plain) / 2 - 20));
  // A button is its text plus 32, here 28 + 32 = 60, and is raised to 84. In the second layout 100
  // + 32 * 1.5 = 148 is above the scaled minimum and stands.
  EXPECT_FLOAT_EQ(d.buttonRects[1].right - d.buttonRects[1].left, 84);  // the smallest button
  EXPECT_FLOAT_EQ(d.buttonRects[1].bottom, d.rect.bottom - 24);

  spec.hasEdit = true;
  // Starts from a fresh state, because Show on an open dialog would only queue the spec.
  d = DialogState{};
  ShowDialog(d, spec);
  LayoutDialog(d, 1000, 701, 1.5f, 45, {100, 28});
  const float s = 1.5f;
  // All parts are scaled except the 45 for the text, which comes in already measured in pixels,
  // like the button widths. The sum is 327, so the top is (701 - 327) / 2 - 30 = 157.
  const float h = 24 * s + 26 * s + 8 * s + 45 + 16 * s + 34 * s + 24 * s + 32 * s + 24 * s;
  EXPECT_FLOAT_EQ(d.rect.bottom - d.rect.top, h);
  EXPECT_FLOAT_EQ(d.rect.top, std::round((701 - h) * 0.5f - 20 * s));
  EXPECT_FLOAT_EQ(d.inputRect.left, d.rect.left + 24 * s);
  EXPECT_FLOAT_EQ(d.inputRect.right, d.rect.right - 24 * s);
  EXPECT_FLOAT_EQ(d.inputRect.top, d.rect.top + 24 * s + 26 * s + 8 * s + 45 + 16 * s);
  EXPECT_FLOAT_EQ(d.inputRect.bottom - d.inputRect.top, 34 * s);
  EXPECT_FLOAT_EQ(d.buttonRects[0].right - d.buttonRects[0].left, 100 + 32 * s);
  EXPECT_FLOAT_EQ(d.buttonRects[0].right, d.buttonRects[1].left - 10 * s);

  // Resizing keeps the card centred.
  LayoutDialog(d, 600, 400, 1.5f, 45, {100, 28});
  // The scaled card is 630 wide and the window only 600, so the left edge is at -15. The card
  // keeps its width and sticks out equally on both sides.
  EXPECT_FLOAT_EQ(d.rect.left, std::round((600 - 420 * s) * 0.5f));
}

TEST(DialogAnimation, FadesIn250MsAndGoesAwayAfterItsFadeOut) {
  Dialogs d;
  d.Show(d.Spec(L"一", {L"取消", L"好"}));
  double t = 0;
  while (d.state.progress < 1) {
    // An ASSERT, so that an animation that stops short of 1 ends the test instead of looping on.
    // Sixteen steps of 16 ms make 256 ms, the first multiple past 250.
    ASSERT_TRUE(StepDialogAnimation(d.state, 16));
    t += 16;
  }
  EXPECT_GE(t, 250);
  EXPECT_LT(t, 250 + 16);
  EXPECT_FALSE(StepDialogAnimation(d.state, 16));
  d.state.hover = 1;
  StepDialogAnimation(d.state, 75);
  // Half the way after 75 ms, so a button takes 150 ms to light up fully.
  EXPECT_DOUBLE_EQ(d.state.hoverProgress[1], 0.5);
  d.Close(1);
  // The card is still open after 200 ms and gone with the third step. That last step returns true
  // although nothing is left to animate, so that one more repaint takes the card off the screen.
  StepDialogAnimation(d.state, 100);
  StepDialogAnimation(d.state, 100);
  EXPECT_TRUE(d.state.open);
  EXPECT_TRUE(StepDialogAnimation(d.state, 100));
  EXPECT_FALSE(d.state.open);
}

}  // namespace
