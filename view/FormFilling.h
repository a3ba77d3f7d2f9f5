// Filling forms on screen: the widgets' current values, the hit test, clicks by widget kind, the
// in-place field editor (or a dialog on a turned page), Tab order, and the values painted over
// the rendered page. The values live in gDoc.settings.formValues until a save burns them in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/MenuItem.h"
#include "engine/EngineRecords.h"
#include "view/DocumentRecords.h"
#include "view/PageLayout.h"
#include "view/PageScreenFrame.h"

// The page's form widgets as the worker reported them, or null when none are known.
const std::vector<FormField>* GetPageWidgets(int32_t pageId);

// The widget's value: the one set on screen, else the state stored in the file (a check box its
// on state or "Off", a radio button its on state or "", any other kind its value).
std::wstring GetFieldValue(const PageItem& page, const FormField& widget);
// Whether a check box or radio button shows as on.
bool IsWidgetOn(const PageItem& page, const FormField& widget);
// The only writer of form values on screen: undoable, nothing when the value is already there.
void SetFieldValue(const PageItem& page, const FormField& widget, const std::wstring& value);
// Text size in pixels for the widget on a page whose on-screen frame is given.
float GetFieldFontSize(const PageScreenFrame& frame, const PageItem& page, const FormField& widget);

// Index of the widget of page i under the point, or -1 (read-only widgets are never hit).
int WidgetAtPoint(const PageLayout& layout, int pageIndex, POINT pt);

// A press on widget w of page i (or Space/Enter on the focused widget): toggles, selects, opens
// the option list or starts typing, by the widget's kind.
void ClickField(int pageIndex, int widget);
// The arrow keys on the focused drop-down (a combo box with options) of page `pageIndex`: chooses
// the option `step` places from the current value, stopping at the first and the last; a value
// that is none of the options steps to the first (down) or the last (up).
void StepFieldChoice(int pageIndex, int widget, int step);
// The option list of a combo or list box: one item per option, the current one checked; choosing
// one calls choose with its label.
std::vector<MenuItem> FieldOptionItems(const std::vector<std::wstring>& options, const std::wstring& current,
                                       const std::function<void(const std::wstring&)>& choose);

// The in-place editor of a text field (a dialog on a turned page).
void BeginFormEdit(int pageIndex, int widget);
// Keeps the field editor over its field while the view scrolls (hidden under an overlay); called
// by the frame, the editor moves itself afterwards from a posted message.
void PlaceFormEditor();
// Commits (cancel false) or cancels the in-place field edit; step -1/+1 goes on to the field
// before or after it.
void EndFormEdit(bool cancel, int step);
// Moves to the next widget that is not read-only from widget b of page a in direction step:
// list order within a page, then page order. A text field gets the editor, another kind the
// keyboard focus ring.
void MoveToNextWidget(int pageIndex, int widget, int step);

// Whether the in-place editor is open on this widget.
bool IsWidgetInEditor(int32_t pageId, int widget);

// Paints the widgets whose value was set, the focus ring and the combo boxes' arrows over the
// page's bitmap.
void DrawFormWidgets(int pageIndex, const PageScreenFrame& frame);
// The part of a widget's rectangle on screen that a value painted over the page covers: inside
// the border the page draws along the widget's edge (a point wide, at least a pixel, `pointPx`
// pixels to the point), so that a filled field keeps its border. All of it for a widget too
// small to have an inside.
D2D1_RECT_F FieldValueArea(const D2D1_RECT_F& widget, float pointPx);

// The in-place editor's dialog on a turned page: the dialog record that asks for the field's value.
struct DialogSpec;
DialogSpec FieldValueDialog(const FormField& widget, const std::wstring& current,
                            std::function<void(int32_t)> onClose);
