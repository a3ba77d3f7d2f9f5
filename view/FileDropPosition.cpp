// Where files dragged over the window from another program would be inserted.
#include "shell/AppState.h"
#include "shell/DropTarget.h"
#include "view/Document.h"
#include "view/Panels.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"

int gFileDropIndex = -1;

void UpdateDropIndex(bool active, POINT at) {
  gDropActive = active;
  gNeedsRepaint = true;
  // When the drag ends, gFileDropIndex and gFileDropOnThumbs keep their last values.
  if (!active) return;
  RECT rc{0, 0, 0, 0};
  if (gMainWnd) GetClientRect(gMainWnd, &rc);
  // The areas are laid out for the current client size first, because the hit test below depends
  // on them.
  LayoutViewAreas(rc.right - rc.left, rc.bottom - rc.top);
  gFileDropOnThumbs = IsInThumbnailPanel(at);
  // Outside the thumbnails the files go after the current page: gCurrentPage 2 gives index 3.
  gFileDropIndex = gFileDropOnThumbs ? ThumbInsertIndex(ComputeThumbLayout(*gThumbArea), at) : gCurrentPage + 1;
}
