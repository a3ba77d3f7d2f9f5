// The window's OLE drop target: files dragged from other programs open in the empty window, at
// the insertion point when dropped on the page list, or in a new tab window elsewhere.
#include "shell/DropTarget.h"

#include <shellapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "commands/DocumentCommands.h"
#include "engine/FileHelpers.h"
#include "engine/OpenFiles.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Menus.h"
#include "view/Document.h"
#include "view/Panels.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"

bool gDropActive = false;

// A null data object, or a source that cannot supply CF_HDROP in global memory, gives an empty
// list, which DragEnter takes as nothing to accept.
std::vector<std::wstring> ReadDroppedPaths(IDataObject* data) {
  std::vector<std::wstring> paths;
  if (!data) return paths;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // The first query returns the length without the terminator, while the second needs room for
      // it: a path of 10 characters is read into 11 and cut back to 10, so no trailing null stays
      // in the string.
      UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(length);
      paths.push_back(path);
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return paths;
}

namespace {

// A dialog that is fading out takes no input any more, so it does not refuse a drop either.
bool OverlayRefuses() { return gMenu.open || (gDialogs.open && !gDialogs.closing); }

// OLE reports the pointer in screen coordinates, while the panel hit tests work in client
// coordinates.
POINT ClientPoint(POINTL screen) {
  POINT pt{screen.x, screen.y};
  if (gMainWnd) ScreenToClient(gMainWnd, &pt);
  return pt;
}

void BringToFront() {
  if (gMainWnd) SetForegroundWindow(gMainWnd);
}

// The verdict in `accept` is formed once in DragEnter and reused by DragOver and Drop, because
// DragOver is given no data object to look at.
struct DropTarget final : IDropTarget {
  std::atomic<LONG> count{1};
  bool accept = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local, since the member is gone once the object has deleted
    // itself.
    LONG left = --count;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
    // Clears the verdict of an earlier drag. One openable path is enough to accept a mixed drag;
    // Drop then hands over the whole list.
    accept = false;
    for (const std::wstring& path : ReadDroppedPaths(data)) {
      if (IsOpenablePath(path)) {
        accept = true;
        break;
      }
    }
    if (effect) *effect = accept && !OverlayRefuses() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (accept) UpdateDropIndex(true, ClientPoint(at));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL at, DWORD* effect) override {
    // The overlays are asked again on each move, so a menu or dialog that opens or closes during
    // the drag changes the effect without the paths being read again.
    if (effect) *effect = accept && !OverlayRefuses() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (accept) UpdateDropIndex(true, ClientPoint(at));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragLeave() override {
    gDropActive = false;
    gNeedsRepaint = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
    // OLE ends a drag with either Drop or DragLeave, so the same clean-up is done in both.
    gDropActive = false;
    gNeedsRepaint = true;
    if (!accept || OverlayRefuses()) {
      if (effect) *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    if (effect) *effect = DROPEFFECT_COPY;
    POINT pt = ClientPoint(at);
    std::vector<std::wstring> paths = ReadDroppedPaths(data);
    // This comes before the busy check, so photos are still taken while a job runs. The last
    // argument of IdCardDropSide is true for the first file alone.
    if (IsIdCardDialogShown()) {  // photos for the ID-card copy, whatever their kind
      for (size_t i = 0; i < paths.size(); ++i)
        LoadIdCardPhoto(IdCardDropSide(static_cast<float>(pt.x), static_cast<float>(pt.y), i == 0), paths[i]);
      return S_OK;
    }
    if (gBusy) return S_OK;  // files dropped while a job runs are not opened
    RECT rc{0, 0, 0, 0};
    if (gMainWnd) GetClientRect(gMainWnd, &rc);
    // The view areas are brought up to the present client size before the panel test and the
    // insertion index depend on them.
    LayoutViewAreas(rc.right - rc.left, rc.bottom - rc.top);
    if (gDoc.pages.empty()) {
      // An empty document has no place between pages to insert at, so -1 is passed instead of an
      // index.
      OpenFiles(paths, -1);
      BringToFront();
    } else if (IsInThumbnailPanel(pt)) {
      OpenFiles(paths, ThumbInsertIndex(ComputeThumbLayout(*gThumbArea), pt));
      BringToFront();
    } else {
      LaunchTabWindow(paths);
    }
    return S_OK;
  }
};

}  // namespace

IDropTarget* CreateDropTarget() { return new (std::nothrow) DropTarget(); }
