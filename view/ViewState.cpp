/*
 * Defines the window's shared view and input state with the values it has before any document is
 * open: Thumbnails mode, zoom 1, no selection, and -1 wherever an index or id means none.
 */
#include "view/ViewState.h"

#include "view/EditState.h"

ViewMode gViewMode = ViewMode::Thumbnails;
ViewMode gModeBeforeSheet = ViewMode::Thumbnails;
bool gTwoUp = false;
double gZoom = 1.0;
double gScrollYShown = 0;
double gScrollTarget = 0;
double gScrollX = 0;
double gScrollXTarget = 0;
int gCurrentPage = 0;
int gPendingPage = -1;
JumpSpot gPendingSpot;
// Differs from gCurrentPage at the start, so page 0 does not count as reported already.
int gReportedPage = -1;
// Far in the past, so that at startup no scroll seems to have just happened.
double gLastScrollMs = -1e9;
double gLastThumbScrollMs = -1e9;
bool gSnapScroll = true;
D2D1_RECT_F gContentRect = {0, 0, 0, 0};
D2D1_RECT_F gSidePanelRect = {0, 0, 0, 0};
std::set<int32_t> gSelection;
int32_t gAnchorPageId = -1;
double gScrollBarShown = 0;

ThumbArea gThumbStrip = {0, 0, 0, 0, 0, 0, 104, true};
ThumbArea gSheetArea = {0, 0, 0, 0, 0, 0, 176, false};
// Starts on the strip to agree with gViewMode; LayoutViewAreas picks it again.
ThumbArea* gThumbArea = &gThumbStrip;

bool gBusy = false;
bool gMarkupBar = false;

bool gPagesFocused = false;
bool gGotoActive = false;
std::wstring gGotoDigits;
POINT gMousePos = {0, 0};
int gHoverCmd = -1;
double gHoverStartMs = 0;
int gHoverBarTitle = -1;
int gHoverOutlineRow = -1;

ToolKind gTool = ToolKind::Select;
int32_t gSelectedMark = -1;
int32_t gEditingMark = -1;
int gPopup = 0;
int gPress = 0;
int gPageDropIndex = -1;
MarkGesture gMarkGesture = MarkGesture::NoGesture;
POINT gBoxStart = {0, 0};
POINT gBoxEnd = {0, 0};
int32_t gCropPage = -1;
FloatRect gCropRect;
float gHighlightColor[4] = {1.0f, 0.85f, 0.10f, 1.0f};
float gPenColor[4] = {0.90f, 0.18f, 0.16f, 1.0f};
float gTextColor[4] = {0.10f, 0.10f, 0.12f, 1.0f};
bool gTextFilled = false;
HWND gNoteEdit = nullptr;
HWND gFieldEdit = nullptr;
int32_t gFieldFocusPage = -1;
int32_t gFieldFocusWidget = -1;
bool gFullScreen = false;
