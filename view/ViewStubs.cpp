// Placeholders until the document view lands: an empty document, no input taken, nothing drawn.
// Results that arrive are dropped (freed) without being adopted.
#include "view/View.h"

int gViewMode = 0;
bool gSnapScroll = true;
D2D1_RECT_F gSidePanelRect = {0, 0, 0, 0};
ThumbArea* gThumbArea = nullptr;
int gHoverCmd = -1;
double gHoverStartMs = 0;
int gPress = 0;

bool DocumentHasPages() { return false; }
bool IsDocumentEdited() { return false; }

bool ViewHandle(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

void ViewOnLoaded(std::unique_ptr<LoadResult>) {}
void OnThumbnailRendered(WPARAM, IWICBitmap* bitmap) {
  if (bitmap) bitmap->Release();
}
void OnPageRendered(WPARAM, IWICBitmap* bitmap) {
  if (bitmap) bitmap->Release();
}
void OnPageInfo(std::unique_ptr<PageInfo>) {}
void OnSearchHits(std::unique_ptr<SearchHits>) {}

void LayoutViewAreas(double, double) {}
void PaintWelcome(double, double) {}
void RequestThumbnails(int, int) {}
void PaintPageView(double, bool, bool*) {}
void PaintOutlinePanel(double, bool*) {}
void PaintThumbnailPanel(ThumbArea&, double, bool, bool*) {}
void PaintToolPopup(double, bool&) {}
void PaintSignaturePad(double, double, double, bool&) {}

void ReleaseViewBitmaps() {}
