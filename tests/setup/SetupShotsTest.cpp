// Screenshots of the setup window in each state, at 100 % and 150 %: the window is opened in this
// process, put into each state, and its client area copied from its window surface into PNG
// files under build/test-out/setup-shots. The checks read the pictures' colours where the state
// decides them. The window's close and DPI rules are checked in the same process.
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/SetupGlobals.h"
#include "setup/SetupWindow.h"

namespace {

struct Shot {
  int w = 0, h = 0;
  std::vector<BYTE> bgra;
  COLORREF At(int x, int y) const {
    const BYTE* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
    return RGB(p[2], p[1], p[0]);
  }
};

void Pump(DWORD ms) {
  ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

Shot Capture(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(300);
  RECT client;
  GetClientRect(window, &client);
  Shot s;
  s.w = client.right;
  s.h = client.bottom;
  HDC windowDc = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = s.w;
  bi.bmiHeader.biHeight = -s.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(windowDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, s.w, s.h, windowDc, 0, 0, SRCCOPY);
  GdiFlush();
  s.bgra.assign(static_cast<BYTE*>(bits), static_cast<BYTE*>(bits) + static_cast<size_t>(s.w) * s.h * 4);
  for (size_t i = 3; i < s.bgra.size(); i += 4) s.bgra[i] = 255;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
  return s;
}

bool SavePng(const Shot& s, const std::wstring& path) {
  IWICImagingFactory* wic = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))))
    return false;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  bool ok = SUCCEEDED(wic->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
            SUCCEEDED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->SetSize(s.w, s.h)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
            SUCCEEDED(frame->WritePixels(s.h, s.w * 4, static_cast<UINT>(s.bgra.size()),
                                         const_cast<BYTE*>(s.bgra.data()))) &&
            SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  wic->Release();
  return ok;
}

std::wstring ShotFolder() {
  std::wstring folder = L"Z:" TESSARO_TEST_OUT_W;
  for (auto& c : folder)
    if (c == L'/') c = L'\\';
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\setup-shots";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// How many pixels of a colour (within a small distance) lie in a rectangle.
int CountNear(const Shot& s, RECT r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF p = s.At(x, y);
      if (abs(GetRValue(p) - GetRValue(c)) < 8 && abs(GetGValue(p) - GetGValue(c)) < 8 &&
          abs(GetBValue(p) - GetBValue(c)) < 8)
        ++n;
    }
  return n;
}

class SetupShots : public testing::TestWithParam<float> {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override {
    if (gSetup.window) DestroyWindow(gSetup.window);
    Pump(100);
    gSetup.window = nullptr;
    CoUninitialize();
  }
};

TEST_P(SetupShots, EveryState) {
  float scale = GetParam();
  int percent = static_cast<int>(scale * 100 + 0.5f);
  HWND window = OpenSetupWindow(GetModuleHandleW(nullptr), scale);
  ASSERT_TRUE(window);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, ScaledLength(560, scale));
  EXPECT_EQ(client.bottom, ScaledLength(380, scale));
  SetupLayout l = LayoutSetupWindow(client.right, client.bottom, scale);
  RECT primaryInside{l.primary.left + ScaledLength(10, scale), l.primary.top + ScaledLength(4, scale),
                     l.primary.left + ScaledLength(24, scale), l.primary.bottom - ScaledLength(4, scale)};
  int insideArea = (primaryInside.right - primaryInside.left) * (primaryInside.bottom - primaryInside.top);
  RECT boxes{l.checkbox[0].left, l.checkbox[0].top, l.checkbox[0].left + ScaledLength(20, scale), l.checkbox[2].bottom};
  RECT subtitle = l.subtitle;

  struct StateShot {
    const wchar_t* name;
    SetupState state;
    bool before;
    const wchar_t* status;
  };
  const StateShot shots[] = {
      {L"ready", SetupState::Ready, false, L""},
      {L"ready-update", SetupState::Ready, true, L""},
      {L"installing", SetupState::Installing, false, L"正在关闭 Tessaro…"},
      {L"done", SetupState::Done, false, L""},
      {L"failed", SetupState::Failed, true, L"Tessaro 还开着（可能有没存的修改）。请先存好、关掉它，再点「重试」。"},
  };
  std::wstring folder = ShotFolder();
  for (const StateShot& s : shots) {
    SCOPED_TRACE(testing::Message() << s.name);
    gSetup.previouslyInstalled = s.before;
    gSetup.status = s.status;
    // The boxes as they start (an update with the desktop shortcut still there), whatever this
    // machine has installed; the update's shot shows the focus ring too.
    SetWindowLongPtrW(SetupControl(IDC_SETUP_DESKTOP), GWLP_USERDATA, 1);
    SetWindowLongPtrW(SetupControl(IDC_SETUP_DEFAULT), GWLP_USERDATA, s.before ? 0 : 1);
    SetWindowLongPtrW(SetupControl(IDC_SETUP_OPEN), GWLP_USERDATA, 1);
    SetSetupState(s.state);
    if (s.state == SetupState::Ready) SetFocus(SetupControl(s.before ? IDC_SETUP_OPEN : IDC_SETUP_PRIMARY));
    Shot shot = Capture(window);
    std::wstring path = folder + L"\\setup-" + s.name + L"-" + std::to_wstring(percent) + L".png";
    EXPECT_TRUE(SavePng(shot, path));

    EXPECT_EQ(shot.At(2, 2), setup_colour::kBackground);
    // The primary button's fill: its own blue, the dim blue while installing.
    COLORREF fill = s.state == SetupState::Installing ? setup_colour::kPrimaryDisabled : setup_colour::kPrimary;
    EXPECT_GT(CountNear(shot, primaryInside, fill), insideArea * 3 / 4);
    // The check boxes: drawn (blue ticked boxes) in Ready and Installing, gone afterwards.
    int blue = CountNear(shot, boxes, setup_colour::kPrimary) + CountNear(shot, boxes, setup_colour::kPrimaryDisabled);
    if (s.state == SetupState::Done || s.state == SetupState::Failed)
      EXPECT_EQ(blue, 0);
    else
      EXPECT_GT(blue, 0);
    // The error is drawn in red, and only in Failed.
    EXPECT_EQ(CountNear(shot, subtitle, setup_colour::kError) > 0, s.state == SetupState::Failed);
    // The status line shows only while installing.
    EXPECT_EQ(CountNear(shot, l.statusLine, setup_colour::kAccent) > 0, s.state == SetupState::Installing);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, SetupShots, testing::Values(1.0f, 1.5f));

}  // namespace

namespace {

RECT ChildRect(HWND window, int id) {
  RECT r;
  GetWindowRect(SetupControl(id), &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The window's own rules, in this process: closing is ignored while installing and allowed after
// a failure; a DPI change re-lays the controls out at the new scale in the suggested rectangle.
TEST(SetupWindowRules, CloseWhileInstallingAndDpiChange) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND window = OpenSetupWindow(GetModuleHandleW(nullptr), 1.0f);
  ASSERT_TRUE(window);
  RECT primary = ChildRect(window, IDC_SETUP_PRIMARY);
  EXPECT_EQ(primary.left, 404);
  EXPECT_EQ(primary.top, 314);

  // 150 %: the suggested rectangle holds a client of 840 x 570.
  RECT frame{0, 0, 840, 570};
  AdjustWindowRectEx(&frame, GetWindowLongW(window, GWL_STYLE), FALSE, 0);
  OffsetRect(&frame, 20 - frame.left, 20 - frame.top);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&frame));
  EXPECT_FLOAT_EQ(gSetup.scale, 1.5f);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 840);
  EXPECT_EQ(client.bottom, 570);
  primary = ChildRect(window, IDC_SETUP_PRIMARY);
  EXPECT_EQ(primary.left, 606);
  EXPECT_EQ(primary.top, 471);
  EXPECT_EQ(primary.right - primary.left, 186);
  RECT box = ChildRect(window, IDC_SETUP_OPEN);
  EXPECT_EQ(box.top, 354);
  LOGFONTW font{};
  GetObjectW(gSetup.titleFont, sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -36);

  gSetup.status = L"正在安装…";
  SetSetupState(SetupState::Installing);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowEnabled(SetupControl(IDC_SETUP_SECONDARY)));
  gSetup.status = L"写入程序文件失败。如果 Tessaro 还开着，请关掉它再试。";
  SetSetupState(SetupState::Failed);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  Pump(100);
  gSetup.window = nullptr;
  CoUninitialize();
}

}  // namespace
