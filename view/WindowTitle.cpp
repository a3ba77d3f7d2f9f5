// The window title, and where dragged files would land.
#include "view/WindowTitle.h"

#include "engine/DocumentNames.h"
#include "shell/AppState.h"
#include "shell/DropTarget.h"
#include "shell/TabGroups.h"
#include "shell/Translate.h"
#include "view/Document.h"
#include "view/Panels.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

bool gFileDropOnThumbs = false;
int gFileDropIndex = 0;

std::wstring MakeWindowTitle(bool hasPages, const std::wstring& baseName, bool edited) {
  if (!hasPages) return L"Tessaro";
  return baseName + (edited ? Translate(L"（已编辑）") : std::wstring()) + L" - Tessaro";
}

void UpdateWindowTitle() {
  if (!gMainWnd) return;
  std::wstring title = MakeWindowTitle(!gDoc.pages.empty(), GetCurrentBaseName(), gDoc.edited);
  wchar_t current[513] = {};
  GetWindowTextW(gMainWnd, current, 513);
  // Compared with the text the window really has, so an unchanged title is not set again and the
  // tab group hears only of changes.
  if (title == current) return;
  SetWindowTextW(gMainWnd, title.c_str());
  if (HANDLE group = GetPropW(gMainWnd, L"TessGroup")) NotifyTabGroup(group);
}

// When the drag ends, gFileDropOnThumbs and gFileDropIndex keep their last values; only
// gDropActive is reset.
void UpdateDropIndex(bool active, POINT at) {
  gDropActive = active;
  if (!active) {
    gNeedsRepaint = true;
    return;
  }
  RECT client{0, 0, 0, 0};
  if (gMainWnd) GetClientRect(gMainWnd, &client);
  // The hit test below reads the view areas, so they are first laid out for the present client
  // size.
  LayoutViewAreas(client.right - client.left, client.bottom - client.top);
  gFileDropOnThumbs = IsInThumbnailPanel(at);
  // Away from the page list the files go after the current page: index 3 when page index 2 is
  // current.
  gFileDropIndex = gFileDropOnThumbs ? ThumbInsertIndex(ComputeThumbLayout(*gThumbArea), at) : gCurrentPage + 1;
  gNeedsRepaint = true;
}
