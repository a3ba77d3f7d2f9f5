// What the setup window shows in each state and where everything sits, as plain decisions that
// SetupWindow.cpp draws.
#pragma once

#include <windows.h>

#include <string>

enum class SetupState : int { Ready = 0, Installing = 1, Done = 2, Failed = 3 };

// The texts and the enabling of the controls in one state.
struct SetupStateView {
  std::wstring title;
  std::wstring subtitle;
  bool subtitleIsError = false;  // drawn in the error colour
  std::wstring primary;          // the primary button's text
  std::wstring secondary;
  bool primaryEnabled = true;
  bool secondaryEnabled = true;
  bool checkboxesShown = true;
  bool checkboxesEnabled = true;
  bool targetLineShown = true;  // the rule and "安装到：…"
  bool statusLineShown = false;
};

// `status` is the status text of the install flow (an error text in Failed).
SetupStateView DescribeSetupState(SetupState state, bool previouslyInstalled, const std::wstring& status);

// "安装到：" and the folder.
std::wstring TargetLineText(const std::wstring& folder);

// Client size of the window at a scale (dots per inch / 96).
SIZE SetupClientSize(float scale);

// Every rectangle of the window for a client area of w x h at a scale.
struct SetupLayout {
  RECT checkbox[3];  // ids 101, 102, 103
  RECT primary;
  RECT secondary;
  RECT icon;
  RECT title;
  RECT subtitle;
  RECT rule;
  RECT targetLine;
  RECT statusLine;
};
SetupLayout LayoutSetupWindow(int w, int h, float scale);

// A length in pixels at 96 dpi scaled and rounded half away from zero.
int ScaledLength(float length, float scale);

// Colours of the window (COLORREF).
namespace setup_colour {
constexpr COLORREF kBackground = RGB(0x29, 0x29, 0x2B);
constexpr COLORREF kText = RGB(0xF5, 0xF5, 0xF7);
constexpr COLORREF kSubtitle = RGB(0xAB, 0xAB, 0xAD);
constexpr COLORREF kError = RGB(0xFF, 0x6B, 0x61);
constexpr COLORREF kDim = RGB(0x8A, 0x8A, 0x8D);  // target line and disabled labels
constexpr COLORREF kRule = RGB(0x3C, 0x3C, 0x3E);
constexpr COLORREF kAccent = RGB(0x40, 0x9C, 0xFF);  // status line and focus ring
constexpr COLORREF kPrimary = RGB(0x0A, 0x84, 0xFF);
constexpr COLORREF kPrimaryPressed = RGB(0x1A, 0x94, 0xFF);
constexpr COLORREF kPrimaryDisabled = RGB(0x2A, 0x5C, 0x9A);
constexpr COLORREF kSecondary = RGB(0x3E, 0x3E, 0x41);
constexpr COLORREF kSecondaryPressed = RGB(0x4D, 0x4D, 0x50);
constexpr COLORREF kDisabledButtonText = RGB(0x9A, 0x9A, 0x9D);
constexpr COLORREF kBoxUnchecked = RGB(0x7A, 0x7A, 0x7D);
}  // namespace setup_colour
