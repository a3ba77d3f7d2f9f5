// Filling forms on screen: drawing the widgets, the in-place field editor and keyboard focus.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "view/PageLayout.h"
#include "view/PageScreenFrame.h"

// The page's form widgets as the worker reported them, or null when none are known.
const std::vector<FormField>* GetPageWidgets(int32_t pageId);
// Index of the widget of page i under the point, or -1.
int WidgetAtPoint(const PageLayout& layout, int pageIndex, POINT pt);
void DrawFormWidgets(int pageIndex, const PageScreenFrame& frame);
// Keeps the field editor over its field while the view scrolls.
void PlaceFormEditor();
// Commits (cancel false) or cancels the in-place field edit; move goes on to the next field.
void EndFormEdit(bool cancel, int move);
void MoveToNextWidget(int pageIndex, int widget, int direction);
void ClickField(int pageIndex, int widget);
