// The empty window: the drop invitation, the summary line and the recently opened files.
#include <d2d1_1.h>

#include <algorithm>

#include "commands/ToolbarIcons.h"
#include "shell/AppState.h"
#include "shell/DropTarget.h"
#include "shell/Graphics.h"
#include "shell/Settings.h"
#include "shell/Translate.h"
#include "shell/UiClock.h"
#include "shell/UiText.h"
#include "view/RecentFileCheck.h"
#include "view/RecentRows.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

// Cuts at the last separator of either kind, which goes into neither part: "C:\docs\a.pdf" gives
// "a.pdf" and "C:\docs". Without a separator the whole path is the name and the folder is empty.
void SplitRecentPath(const std::wstring& path, std::wstring* name, std::wstring* folder) {
  size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    *name = path;
    folder->clear();
  } else {
    *name = path.substr(cut + 1);
    *folder = path.substr(0, cut);
  }
}

void PaintWelcome(double width, double height) {
  const float s = gScale;
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // Emptied before any early return, so a frame that draws no list leaves no rows of an earlier
  // frame behind.
  gRecentRows.clear();
  if (!gD2DContext || !gBrush) return;
  float iconAlpha = 0.35f;
  if (gDropActive) {
    D2D1_ROUNDED_RECT zone =
        D2D1::RoundedRect(D2D1::RectF(24 * s, GetTopBarHeight() + 8 * s, W - 24 * s, H - 24 * s), 16 * s, 16 * s);
    gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, 0.08f));
    gD2DContext->FillRoundedRectangle(zone, gBrush);
    gBrush->SetColor(D2D1::ColorF(0.04f, 0.52f, 1, 0.8f));
    gD2DContext->DrawRoundedRectangle(zone, gBrush, 2 * s);
    iconAlpha = 0.9f;
  }
  DrawDropIcon(W / 2, H / 2 - 70 * s, iconAlpha);
  DrawUiText(L"把 PDF 或图片拖到这里", 3, 0, H / 2 - 18 * s, W, H / 2 + 10 * s, 1, 1, 1, 0.95f);
  DrawUiText(L"合并、调整顺序、删页、旋转、拆分、压缩、转图片，都在这一个窗口里完成。", 5, 24 * s, H / 2 + 12 * s,
             W - 24 * s, H / 2 + 38 * s, 1, 1, 1, 0.5f);
  // While files are dragged over the window the list is not drawn, and gRecentRows stays empty.
  if (gDropActive) return;

  HWND window = gMainWnd;
  // The handle is captured by value because the list can arrive after this call has returned.
  std::vector<std::wstring> files = CachedRecentFiles(GetNowMs(), ReadRecentEntries, [window] {
    InvalidateRect(window, nullptr, FALSE);  // a frame for the list that just arrived
  });
  if (files.empty()) return;
  // Keeps a margin of 24 units on each side: at scale 1, a 400 pixel wide window gives a list of
  // 352 starting at x = 24.
  float listWidth = std::min(460 * s, W - 48 * s);
  float x0 = (W - listWidth) / 2;
  float headerTop = H / 2 + 48 * s + 36 * s + 28 * s;
  DrawUiText(L"最近打开", 7, x0 + 10 * s, headerTop, x0 + listWidth, headerTop + 20 * s, 1, 1, 1, 0.45f);
  float rowTop = headerTop + 24 * s;
  for (const std::wstring& path : files) {
    RecentRow row{x0, rowTop, x0 + listWidth, rowTop + 32 * s, path};
    // Left and top edges count as inside, right and bottom do not. Rows are 32 units high but 34
    // apart, so the pointer in the gap between two lights neither.
    if (gMousePos.x >= row.left && gMousePos.x < row.right && gMousePos.y >= row.top && gMousePos.y < row.bottom) {
      gBrush->SetColor(D2D1::ColorF(1, 1, 1, 0.08f));
      gD2DContext->FillRoundedRectangle(
          D2D1::RoundedRect(D2D1::RectF(row.left, row.top, row.right, row.bottom), 8 * s, 8 * s), gBrush);
    }
    std::wstring name, folder;
    SplitRecentPath(path, &name, &folder);
    DrawUiText(ShowAsIs(name), 4, x0 + 10 * s, rowTop, x0 + 0.55f * listWidth, rowTop + 32 * s, 1, 1, 1, 0.9f);
    DrawUiText(ShowAsIs(folder), 7, x0 + 0.55f * listWidth, rowTop, x0 + listWidth - 10 * s, rowTop + 32 * s, 1, 1, 1,
               0.4f);
    // Keeps the rectangle just drawn together with its path, so what is stored matches what is on
    // screen.
    gRecentRows.push_back(row);
    rowTop += 34 * s;
  }
}
