// State of editing on screen that the page view, the input dispatch and the results read: the
// tool, the selected mark, mouse gestures, the crop box, the in-place editors and the form's
// keyboard focus. Process-wide, UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/FloatRect.h"
#include "view/DocumentRecords.h"

enum class MarkGesture : int32_t { NoGesture = 0, Move, Resize, DrawBox, Stroke };

extern ToolKind gTool;            // the current tool
extern int32_t gSelectedMark;     // id of the selected mark, -1 none
extern int32_t gEditingMark;      // id of the mark edited in place, -1 none
extern int gPopup;                // tool popup: 0 none, 1 signatures, 2 colours
extern int gPress;                // page-list gesture: 0 idle, 1 pressed, 2 dragging pages, 3 rubber band
extern int gPageDropIndex;        // drop position of a page drag, -1 none
extern MarkGesture gMarkGesture;  // the running markup gesture
extern POINT gBoxStart, gBoxEnd;  // corners of a box being dragged, client pixels
extern int32_t gCropPage;         // page id carrying the crop box, -1 none
extern FloatRect gCropRect;       // the crop box in page fractions
extern float gHighlightColor[4];  // colour of new highlights
extern float gPenColor[4];        // colour of new ink, arrows, boxes and ovals
extern float gTextColor[4];       // colour of new text boxes and notes
extern bool gTextFilled;          // new text boxes get an opaque background
extern HWND gNoteEdit;            // in-place markup text editor, or null
extern HWND gFieldEdit;           // in-place form field editor, or null
extern int32_t gFieldFocusPage;   // page id of the form widget with keyboard focus, -1 none
extern int32_t gFieldFocusWidget; // index of that widget among the page's widgets
extern bool gFullScreen;          // the window is in full screen
