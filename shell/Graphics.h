// The graphics device of the main window: one Direct3D 11 device, one Direct2D 1.1 device
// context and one flip-model swap chain, and the drawing and presenting of one frame.
#pragma once

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <dxgi1_2.h>

extern ID3D11Device* gD3DDevice;
extern ID2D1Device* gD2DDevice;
extern ID2D1DeviceContext* gD2DContext;  // the target of all drawing
extern IDXGISwapChain1* gSwapChain;
extern ID2D1SolidColorBrush* gBrush;     // shared brush; set its colour before use
extern bool gDeviceLost;                 // drawing asked for the target to be recreated
extern double gFrameClockMs;             // UI-clock time of the previous frame, 0 when idle
extern double gOverlayClockMs;           // previous menu and dialog animation step, 0 when idle
extern unsigned long long gFrameCount;   // frames drawn since start
// Milliseconds from the process's creation to the first frame presented with the current page
// drawn from its render (not a placeholder); -1 until then. What a start costs the user.
extern double gFirstPageShownMs;
// The current page has its render, so the next frame draws it sharp.
bool CurrentPageRendered();

// What the last frame left running, set at the end of every frame.
struct FrameMotion {
  bool animating = false;   // an animation that ends by itself (a fade, a glow, a smooth scroll)
  bool continuing = false;  // the frame asked for the next one itself (animating, or a toast shown)
};
extern FrameMotion gFrameMotion;

// Creates the UI thread's Direct2D, DirectWrite and WIC factories (COM must be initialised).
void CreateUiFactories();

// Creates (or creates again) device, context, swap chain and brush; false when any step fails.
bool CreateDeviceResources();
// The same on a Direct3D device made beforehand by CreateGraphicsDevice3D (its reference is taken
// over; null fails).
bool CreateDeviceResources(ID3D11Device* device);
// The Direct3D device of the window (hardware with BGRA support, else WARP), or null. The slow
// step of making the graphics device; it may run on any thread.
ID3D11Device* CreateGraphicsDevice3D();
// Binds the swap chain's current back buffer as the context's target.
void CreateTargetBitmap();
// Follows a new client size; skipped while the client area is empty (minimised).
void ResizeSwapChain();
// Draws and presents one frame.
void RenderFrame();
// Drops every bitmap made on the device and builds the device again; a failed rebuild is tried
// again on the next frame request.
void RebuildDevice();
// Releases the device objects (at exit).
void ReleaseDeviceResources();

// What a frame shows, drawn into the context's current target inside BeginDraw/EndDraw: the
// composed frame, the dialog and menu, the toast and the caption buttons.
void DrawFrameContent(double width, double height, double dtMs, bool* more);

// At the start, a frame that would show the current page without its picture waits a moment for
// it: from when the device is ready while the first file is still being opened, or from when the
// picture is asked for, if that is earlier. A frame costs a software device tens of milliseconds,
// which the frame with the page then waits for: a frame drawn without the page first shows it
// later. The wait ends when the picture comes, once the page has shown, or kFirstPageHoldMs after
// it began; messages are taken meanwhile.
constexpr double kFirstPageHoldMs = 150;
// When the wait for the first page's picture began (UI clock); -1 before.
extern double gFirstPageWaitFromMs;
// How much longer a frame waits: 0 to draw now. `waitFromMs` < 0: no wait began.
double FirstPageHoldLeftMs(bool pageShown, bool pageRendered, double waitFromMs, double nowMs);
// The same for the window as it is now.
double FirstPageHoldLeftMs();

// What the frame renderer does when asked for a frame.
enum class FrameDeviceAction { Draw, RetryRebuild, Skip };
FrameDeviceAction ChooseFrameDeviceAction(bool haveContext, bool rebuildPending);
