/*
 * Owns the Direct3D, Direct2D and swap chain objects the window is drawn with, and runs each frame
 * from clock step to presentation. CreateUiFactories must come first, because device creation
 * needs the Direct2D factory; CreateDeviceResources then builds everything from device to brush,
 * and CreateTargetBitmap binds the back buffer to the context. RenderFrame draws, presents, steps
 * the overlays and decides through gNeedsRepaint whether another frame follows. A lost device
 * leads to RebuildDevice, and after a failed rebuild the next frame request tries again.
 */
#include "shell/Graphics.h"


#include "commands/Commands.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/FrameComposition.h"
#include "shell/Overlay.h"
#include "shell/PictureCache.h"
#include "shell/TitleBar.h"
#include "shell/Toast.h"
#include "shell/UiClock.h"
#include "view/Document.h"
#include "view/FrameWake.h"
#include "view/PageCaches.h"
#include "view/View.h"
#include "view/ViewState.h"

// These five raw pointers each own one reference, given up through ReleaseOne, which also nulls
// them; a null context is how RenderFrame knows it cannot draw.
ID3D11Device* gD3DDevice = nullptr;
ID2D1Device* gD2DDevice = nullptr;
ID2D1DeviceContext* gD2DContext = nullptr;
IDXGISwapChain1* gSwapChain = nullptr;
ID2D1SolidColorBrush* gBrush = nullptr;
bool gDeviceLost = false;
// Both clocks go back to 0 when their animations rest, so StepClock does not measure the next step
// from a time before the pause.
double gFrameClockMs = 0;
double gOverlayClockMs = 0;
unsigned long long gFrameCount = 0;
// Milliseconds since the process was created, -1 until the first page has been presented. The wait
// start below is compared with GetNowMs instead, so the two values must not be subtracted from
// each other.
double gFirstPageShownMs = -1;
double gFirstPageWaitFromMs = -1;
FrameMotion gFrameMotion;

namespace {

// File times count units of 100 ns, so 25,000,000 of them divided by 10000 give 2500 ms. A system
// clock set back before the creation time gives 0 rather than a huge unsigned difference.
double SinceProcessCreatedMs() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimePreciseAsFileTime(&now);
  const ULARGE_INTEGER a{{created.dwLowDateTime, created.dwHighDateTime}};
  const ULARGE_INTEGER b{{now.dwLowDateTime, now.dwHighDateTime}};
  return b.QuadPart > a.QuadPart ? static_cast<double>(b.QuadPart - a.QuadPart) / 10000.0 : 0;
}

}  // namespace

// Renders are looked up by page id, not by position. The range check comes first, so an empty
// document or a stale index never reaches the vector.
bool CurrentPageRendered() {
  return gCurrentPage >= 0 && gCurrentPage < static_cast<int>(gDoc.pages.size()) &&
         gPageRenders.count(gDoc.pages[static_cast<size_t>(gCurrentPage)].id) != 0;
}

namespace {

// A rebuild after device loss failed; the next frame request tries again.
bool gRebuildPending = false;

template <typename T>
void ReleaseOne(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Direct2D can share a Direct3D 11 device only when it was created with BGRA support.
HRESULT CreateD3DDevice(D3D_DRIVER_TYPE type, ID3D11Device** device) {
  return D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                           D3D11_SDK_VERSION, device, nullptr, nullptr);
}

}  // namespace

double FirstPageHoldLeftMs(bool pageShown, bool pageRendered, double waitFromMs, double nowMs) {
  if (pageShown || pageRendered || waitFromMs < 0) return 0;
  const double left = waitFromMs + kFirstPageHoldMs - nowMs;
  // The upper bound ends the hold when `nowMs` lies before the start of the wait: 1 ms before it,
  // `left` is kFirstPageHoldMs + 1 and the result is 0.
  return left > 0 && left <= kFirstPageHoldMs ? left : 0;
}

double FirstPageHoldLeftMs() {
  if (gFirstPageShownMs >= 0 || gFirstPageWaitFromMs < 0) return 0;
  return FirstPageHoldLeftMs(false, CurrentPageRendered(), gFirstPageWaitFromMs, GetNowMs());
}

FrameDeviceAction ChooseFrameDeviceAction(bool haveContext, bool rebuildPending) {
  if (haveContext) return FrameDeviceAction::Draw;
  return rebuildPending ? FrameDeviceAction::RetryRebuild : FrameDeviceAction::Skip;
}

// Tries the graphics hardware first and then WARP, the software renderer. The caller receives the
// one reference, or null when both fail.
ID3D11Device* CreateGraphicsDevice3D() {
  ID3D11Device* device = nullptr;
  if (FAILED(CreateD3DDevice(D3D_DRIVER_TYPE_HARDWARE, &device)) || !device) {
    ReleaseOne(device);
    if (FAILED(CreateD3DDevice(D3D_DRIVER_TYPE_WARP, &device)) || !device) ReleaseOne(device);
  }
  return device;
}

bool CreateDeviceResources() { return CreateDeviceResources(CreateGraphicsDevice3D()); }

// Takes over the caller's reference, even when a later step fails. Each old object is released
// just before its successor is made, so a false result can leave a partly built set, which
// RebuildDevice clears away.
bool CreateDeviceResources(ID3D11Device* device) {
  ReleaseOne(gD3DDevice);
  gD3DDevice = device;
  if (!gD3DDevice) return false;
  IDXGIDevice* dxgiDevice = nullptr;
  IDXGIAdapter* adapter = nullptr;
  IDXGIFactory2* factory = nullptr;
  bool ok = false;
  // The loop runs once; `break` jumps from any failed step to the shared release of the three
  // temporary interfaces.
  do {
    if (FAILED(gD3DDevice->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice)))) break;
    ReleaseOne(gD2DDevice);
    // The device comes from the factory and the context from the device (the one-call helper
    // is not available everywhere).
    if (!gD2DFactory || FAILED(gD2DFactory->CreateDevice(dxgiDevice, &gD2DDevice)) || !gD2DDevice) break;
    ReleaseOne(gD2DContext);
    if (FAILED(gD2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &gD2DContext)) || !gD2DContext)
      break;
    if (FAILED(dxgiDevice->GetAdapter(&adapter))) break;
    if (FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory)))) break;
    // A window can have only one flip-model swap chain at a time, so the old one has to go first.
    // Its back buffer was held by the old context's target, which was released above.
    ReleaseOne(gSwapChain);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    // A size of 0 x 0 takes the window's client size.
    desc.Width = 0;
    desc.Height = 0;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.Stereo = FALSE;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // The flip model requires at least two buffers and no multisampling.
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = 0;
    if (!gMainWnd || FAILED(factory->CreateSwapChainForHwnd(gD3DDevice, gMainWnd, &desc, nullptr, nullptr,
                                                            &gSwapChain)) ||
        !gSwapChain)
      break;
    ReleaseOne(gBrush);
    if (FAILED(gD2DContext->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &gBrush)) || !gBrush) break;
    ok = true;
  } while (false);
  ReleaseOne(factory);
  ReleaseOne(adapter);
  ReleaseOne(dxgiDevice);
  return ok;
}

void CreateTargetBitmap() {
  if (!gD2DContext) return;
  gD2DContext->SetTarget(nullptr);
  IDXGISurface* surface = nullptr;
  if (gSwapChain && SUCCEEDED(gSwapChain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(&surface))) &&
      surface) {
    // A swap chain's back buffer can only be wrapped as a target that cannot itself be drawn as a
    // source. At 96 DPI one Direct2D unit is one pixel, so the painters work in client pixels.
    D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), 96, 96);
    ID2D1Bitmap1* target = nullptr;
    if (SUCCEEDED(gD2DContext->CreateBitmapFromDxgiSurface(surface, &props, &target)) && target) {
      gD2DContext->SetTarget(target);
      target->Release();  // the context holds it
    }
    surface->Release();
  }
  gD2DContext->SetDpi(96, 96);
}

void ResizeSwapChain() {
  if (!gSwapChain) return;
  RECT rc{};
  if (gMainWnd) GetClientRect(gMainWnd, &rc);
  // A minimised window has an empty client area; buffers of 0 x 0 cannot be made, so the old
  // ones stay until the window is restored.
  if (rc.right - rc.left <= 0 || rc.bottom - rc.top <= 0) return;
  // ResizeBuffers fails while anything still refers to a back buffer, and the context's target
  // does. CreateTargetBitmap binds the new buffer afterwards.
  if (gD2DContext) gD2DContext->SetTarget(nullptr);
  // Zeros and the unknown format keep the buffer count and format and take the size from the
  // client area.
  gSwapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
  CreateTargetBitmap();
}

// The order is the stacking: the dialog's backdrop dims the frame, the toast lies above the
// dialog, and the caption buttons stay visible over everything.
void DrawFrameContent(double width, double height, double dtMs, bool* more) {
  PaintFrame(width, height, dtMs, more);
  PaintDialog(width, height);
  PaintBusyToast(width, height);
  PaintCaptionButtons(width);
}

// Cached pictures and the brush go before the context and device they depend on, and the context
// before the swap chain whose buffer it targets.
void ReleaseDeviceResources() {
  ReleaseCachedPictures();
  ReleaseOne(gBrush);
  ReleaseOne(gD2DContext);
  ReleaseOne(gD2DDevice);
  ReleaseOne(gSwapChain);
  ReleaseOne(gD3DDevice);
}

// Bitmaps made with the lost device cannot be drawn by its successor, so they are dropped before
// the device itself.
void RebuildDevice() {
  gDeviceLost = false;
  ReleaseViewBitmaps();
  ReleaseIdCardPhotos();
  ClearRenderRequests();
  ReleaseDeviceResources();
  if (CreateDeviceResources()) {
    CreateTargetBitmap();
    gRebuildPending = false;
  } else {
    // Leave no half-made device behind: without a context the next frame request tries again.
    ReleaseDeviceResources();
    gRebuildPending = true;
  }
}

void RenderFrame() {
  switch (ChooseFrameDeviceAction(gD2DContext != nullptr, gRebuildPending)) {
    case FrameDeviceAction::Draw:
      break;
    case FrameDeviceAction::RetryRebuild:
      RebuildDevice();
      if (gD2DContext) break;
      [[fallthrough]];
    case FrameDeviceAction::Skip:
      // Dropping the request keeps a missing device from asking for frames endlessly; a later
      // request enters the switch again.
      gNeedsRepaint = false;
      gFrameMotion = FrameMotion{};
      return;
  }
  if (FirstPageHoldLeftMs() > 0) {
    gNeedsRepaint = true;  // drawn by the message loop once the wait ends
    return;
  }
  double now = GetNowMs();
  double dt = StepClock(gFrameClockMs, now);
  RECT rc{};
  GetClientRect(gMainWnd, &rc);
  double w = rc.right - rc.left, h = rc.bottom - rc.top;

  // A painter or anything that runs during the frame may ask for the next one; the request made
  // before this frame is the one being served.
  gNeedsRepaint = false;
  bool more = false;
  // Read before painting, so a render that becomes ready during the frame is not counted as shown
  // by it.
  const bool firstPageSharp = gFirstPageShownMs < 0 && CurrentPageRendered();
  gD2DContext->BeginDraw();
  gD2DContext->Clear(D2D1::ColorF(0.118f, 0.118f, 0.125f, 1.0f));
  DrawFrameContent(w, h, dt, &more);
  // Direct2D reports errors of the whole batch here rather than at the single drawing calls.
  if (gD2DContext->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) gDeviceLost = true;
  HRESULT present = gSwapChain ? gSwapChain->Present(1, 0) : E_POINTER;
  ++gFrameCount;
  if (firstPageSharp && SUCCEEDED(present) && !gDeviceLost) gFirstPageShownMs = SinceProcessCreatedMs();

  if (present == DXGI_ERROR_DEVICE_REMOVED || present == DXGI_ERROR_DEVICE_RESET || gDeviceLost) {
    RebuildDevice();
    // The lost frame has to be drawn again with the new device.
    more = true;
  }

  // Overlays advance after presentation, on their own clock, which is reset as soon as neither
  // menu nor dialog moves.
  double dt2 = StepClock(gOverlayClockMs, now);
  bool overlayMoved = false;
  if (gMenu.open && AdvanceMenuAnimation(dt2)) overlayMoved = true;
  if (gDialogs.open && AdvanceDialogAnimation(dt2)) overlayMoved = true;
  if (overlayMoved)
    more = true;
  else
    gOverlayClockMs = 0;
  if (AdvanceCaptionGlows(dt)) more = true;
  const bool animating = more;  // a toast on screen asks for frames too, but only its fades count
  if (AdvanceToastAnimation()) {
    // A toast that does not move every frame asks for a timed wake at its next spinner step,
    // instead of drawing continuously.
    if (ToastMovesEveryFrame(gToast))
      more = true;
    else
      AskFrameAt(now + kSpinnerStepMs);
  }
  gFrameMotion = FrameMotion{animating || ToastFading(gToast), more};

  // Combines requests made during painting with the animations' own. An occluded or minimised
  // window drops both, since nothing of it would be seen.
  gNeedsRepaint = (gNeedsRepaint || more) && present != DXGI_STATUS_OCCLUDED && !IsIconic(gMainWnd);
  if (!gNeedsRepaint) {
    gFrameClockMs = 0;
    gFrameMotion = FrameMotion{};  // hidden or minimised: nothing moves until the next frame
  }
}

// The Direct2D factory is single-threaded, so its objects must stay on one thread.
// CoCreateInstance needs COM initialised on the calling thread.
void CreateUiFactories() {
  D2D1_FACTORY_OPTIONS options{};
  options.debugLevel = D2D1_DEBUG_LEVEL_NONE;
  D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                    reinterpret_cast<void**>(&gD2DFactory));
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                      reinterpret_cast<IUnknown**>(&gDWriteFactory));
  CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&gWicFactory));
}
