// The busy toast's timing: fade, the 3200 ms life of a plain toast, spinner toasts, the pill.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/Toast.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Steps the toast once per 16 ms frame from `from` while it asks for frames, up to `to`.
// Returns the time of the last step taken.
double RunFrames(ToastState& toast, double from, double to) {
  double t = from;
  for (; t <= to; t += 16)
    if (!StepToast(toast, t)) break;
  return t;
}

TEST(Toast, PlainToastFadesInStaysAndFadesOut) {
  ToastState toast;
  ShowToast(toast, L"没有要存储的修改", false, 1000);
  double t = 1000;
  while (toast.progress < 1) {
    EXPECT_TRUE(ToastFading(toast));
    ASSERT_TRUE(StepToast(toast, t));
    t += 16;
  }
  EXPECT_LE(t - 1000, 250 + 16);
  EXPECT_TRUE(StepToast(toast, 4100));  // still shown, still asking for frames
  EXPECT_TRUE(ToastMovesEveryFrame(toast));
  EXPECT_TRUE(toast.visible);
  EXPECT_FALSE(ToastFading(toast));  // standing on screen is no fade
  StepToast(toast, 4200);
  EXPECT_TRUE(toast.visible);  // exactly 3200 ms after it was shown
  StepToast(toast, 4216);
  EXPECT_FALSE(toast.visible);
  EXPECT_TRUE(ToastFading(toast));
  double end = RunFrames(toast, 4232, 6000);
  EXPECT_EQ(toast.progress, 0);
  EXPECT_LE(end - 4216, 250 + 32);
  EXPECT_EQ(toast.clockMs, 0);  // idle: no more frames
  EXPECT_FALSE(ToastFading(toast));
  EXPECT_EQ(toast.text, L"没有要存储的修改");  // kept for the fade-out
}

TEST(Toast, ASecondToastRestartsTheTimer) {
  ToastState toast;
  ShowToast(toast, L"一", false, 0);
  RunFrames(toast, 0, 3000);
  ShowToast(toast, L"二", false, 3000);
  RunFrames(toast, 3000, 6100);
  EXPECT_TRUE(toast.visible);
  EXPECT_EQ(toast.text, L"二");
  StepToast(toast, 6216);
  EXPECT_FALSE(toast.visible);
}

TEST(Toast, ReplacingKeepsTheFadeWhereItIs) {
  ToastState toast;
  ShowToast(toast, L"一", false, 0);
  StepToast(toast, 0);
  StepToast(toast, 50);
  double progress = toast.progress;
  ShowToast(toast, L"二", true, 60);
  EXPECT_EQ(toast.progress, progress);
  EXPECT_TRUE(toast.spinner);
}

TEST(Toast, SpinnerToastStaysUntilItsOwnerHidesIt) {
  ToastState toast;
  ShowToast(toast, L"正在存储…", true, 0);
  EXPECT_TRUE(ToastMovesEveryFrame(toast));  // fading in
  RunFrames(toast, 0, 60000);
  // Shown in full, only its spinner turns: in steps, not at every frame the screen could show.
  EXPECT_FALSE(ToastMovesEveryFrame(toast));
  EXPECT_TRUE(toast.visible);
  EXPECT_EQ(toast.progress, 1);
  EXPECT_TRUE(StepToast(toast, 60016));
  EXPECT_FALSE(ToastFading(toast));  // the turning spinner asks for frames but is no fade
  toast.visible = false;
  EXPECT_TRUE(ToastMovesEveryFrame(toast));  // fading out
  double end = RunFrames(toast, 60032, 70000);
  EXPECT_EQ(toast.progress, 0);
  EXPECT_LT(end, 60032 + 300);
}

TEST(Toast, SpinnerTurnsOnceEvery900Ms) {
  EXPECT_NEAR(ToastSpinnerAngle(0), 0, 1e-9);
  EXPECT_NEAR(ToastSpinnerAngle(225), kPi / 2, 1e-9);
  EXPECT_NEAR(ToastSpinnerAngle(900 * 7 + 450), kPi, 1e-6);
}

TEST(Toast, PillWidensWithItsTextAndStaysCentred) {
  UiRect plain = ToastPillRect(100, false, 1, 800, 600, 1);
  EXPECT_FLOAT_EQ(plain.right - plain.left, 140);
  EXPECT_FLOAT_EQ(plain.left, 330);
  EXPECT_FLOAT_EQ(plain.bottom, 600 - 28);
  EXPECT_FLOAT_EQ(plain.bottom - plain.top, 38);
  UiRect spin = ToastPillRect(300, true, 2, 1000, 600, 1);
  EXPECT_FLOAT_EQ(spin.right - spin.left, 80 + 300 + 48);
  EXPECT_FLOAT_EQ((spin.left + spin.right) / 2, 500);
  UiRect rising = ToastPillRect(100, false, 1, 800, 600, 0);
  EXPECT_FLOAT_EQ(rising.top - plain.top, 8);  // rises 8 px as it fades in
}

}  // namespace
