// Creating and editing markup on screen: the mark under the pointer, deleting, highlights from the
// text selection, strokes and shapes drawn with the pen tools, image stamps, the mouse gestures
// that move, resize and draw marks, and the text boxes and notes whose text is typed. UI thread
// only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

#include "view/DocumentRecords.h"
#include "view/PageLayout.h"

// --- Marks (MarkupEditing.cpp) ---

// The mark under a client point, or -1; onHandle tells a press on the selected mark's resize
// handle.
int32_t MarkAtPoint(const PageLayout& layout, POINT pt, bool& onHandle);

// Removes the selected mark (undoable); nothing without one or while busy.
void DeleteSelectedMark();

// Adds a highlight per page over the selected text (undoable).
void HighlightSelection();

// A stroke or shape with the current drawing tool starts at the point of page pageIndex: the new
// mark is in the document at once and follows the pointer until EndStroke.
void BeginStroke(const PageLayout& layout, int pageIndex, POINT pt);
// The mark's box becomes the bounding box of its points widened by twice its stroke width.
void FitRectToPoints(MarkupObject& mark);
// Finishes the stroke: a shape too small to see is removed and leaves no undo step.
void EndStroke();

// Adds an image stamp of that picture on the current page (undoable); nothing when the picture
// cannot be loaded.
void PlaceImageMarkup(const std::wstring& imagePath);

extern int32_t gDrawingMark;                 // the mark a stroke draws, -1 none
extern std::pair<float, float> gStrokeStart;  // page point where the shape began

// --- The gestures of the reading view's mouse (MarkupEditing.cpp) ---

// A press on a mark prepares dragging it by its body (resize false) or its handle (true).
void BeginMarkDrag(int32_t markId, bool resize, POINT pt);
// A press with the crop tool, or the highlight tool on a page without text, starts a box.
void BeginBoxGesture(int pageIndex, POINT pt);
// The release at `release` (client point) ends the running mark gesture; a shape being drawn ends
// there. False when none runs.
bool EndMarkGesture(POINT release);
// The mouse capture went to another window: a stroke is finished as on a release, a move or
// resize keeps what it did, a box is dropped.
void AbandonMarkGesture();

// --- Text boxes and notes (TextMarks.cpp) ---

// A new text box at the point of page pageIndex with its editor open.
void AddTextMarkAt(int pageIndex, POINT pt);
// Opens the editor of a text box: in place on upright text, else a dialog.
void BeginAnnotEdit(int32_t markId, bool isNew);
// Keeps the in-place editor over its box (over the part of it in the reading area; hidden under an
// overlay or when the box is out of the reading area).
void PlaceAnnotEditor();
// The editor's text changed: its box is fitted to it anew from where and at the size the edit
// began (the size stays while typing; a text too long for the page fills the page), and the editor
// follows.
void RefitEditedTextMark();
// Commits (cancel false) or cancels the in-place edit; an empty text removes the box. True when
// the edit became a step of the undo history (it changed the document).
bool EndAnnotEdit(bool cancel);
// Puts a whole text into the open in-place editor (the box is widened for it first).
void SetAnnotEditorText(const std::wstring& text);
// Resizes an upright text box to its text from its shown top-left corner, on its page: it breaks
// its lines at the page's right edge and moves left or up rather than run off the page; a text
// that does not fit on the page at the box's size takes a smaller size. True when it did.
bool FitTextMarkToText(MarkupObject& mark, const std::wstring& text);
// Tells the user that a text box took a smaller size to keep its whole text on its page.
void TellTextShrunk();
// Resizes a turned text box for its text, keeping its centre as far as its page allows: it stays
// on its page as an upright box does. True when it took a smaller text size to do so.
bool FitTextMarkWidth(MarkupObject& mark, const std::wstring& text);
// A new note at the point of page pageIndex, with its dialog.
void AddNoteAt(const PageLayout& layout, int pageIndex, POINT pt);
// The note's dialog; a new note that gets no text disappears without an undo step.
void EditNote(int32_t markId, bool isNew);
