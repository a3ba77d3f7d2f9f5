/*
 * Takes pictures of a window's client area off the X root window with a host command and reads
 * them back as pixels. CaptureClient numbers the files for CaptureClientTo. CaptureUntil polls
 * CaptureClient until a test passes, and CaptureSteady is that poll with a test that remembers the
 * previous picture.
 */
#include "support/ScreenCapture.h"

#include "support/HostTools.h"

unsigned Screen::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= static_cast<int>(picture.width) || y >= static_cast<int>(picture.height)) return 0;
  // Rows are packed at four bytes a pixel, blue first: at width 100, pixel (2, 1) starts at byte
  // 408.
  const BYTE* p = &picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4];
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

bool CaptureClientTo(HWND window, const std::wstring& path, TestPicture* out) {
  RECT rc{};
  GetClientRect(window, &rc);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  std::string command = "import -window root -crop " + std::to_string(rc.right) + "x" + std::to_string(rc.bottom) +
                        "+" + std::to_string(origin.x) + "+" + std::to_string(origin.y) + " +repage '" +
                        HostPathOf(path) + "'";
  std::string output;
  int code = -1;
  if (!RunHostCommand(command, output, code) || code != 0) return false;
  // A crop cut short at the screen's side is narrower than the client area and counts as a
  // failure.
  return !out || (ReadTestPicture(path, out) && out->width == static_cast<UINT>(rc.right));
}

bool CaptureClient(HWND window, const std::wstring& folder, Screen* out) {
  static int counter = 0;
  return CaptureClientTo(window, folder + L"\\screen-" + std::to_wstring(counter++) + L".png", &out->picture);
}

bool CaptureUntil(HWND window, const std::wstring& folder, DWORD waitMs, Screen* screen,
                  const std::function<bool(const Screen&)>& done) {
  ULONGLONG end = GetTickCount64() + waitMs;
  // The clock is read after the first try, so even a waitMs of 0 captures once.
  do {
    if (CaptureClient(window, folder, screen) && done(*screen)) return true;
    Sleep(150);
  } while (GetTickCount64() < end);
  return false;
}

bool SameRegion(const Screen& a, const Screen& b, const RECT& r) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

bool CaptureSteady(HWND window, const std::wstring& folder, DWORD waitMs, Screen* screen,
                   const std::function<bool(const Screen&)>& done) {
  Screen last;
  bool haveLast = false;
  return CaptureUntil(window, folder, waitMs, screen, [&](const Screen& now) {
    // The first capture has nothing to match. Sizes are compared too, since 2x8 and 4x4 pixels
    // fill equally many bytes.
    const bool steady = haveLast && now.picture.width == last.picture.width &&
                        now.picture.height == last.picture.height && now.picture.bgra == last.picture.bgra;
    last = now;
    haveLast = true;
    return steady && (!done || done(now));
  });
}
