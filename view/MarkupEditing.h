// Creating and editing markup, and the in-place text editor of text boxes and notes.
#pragma once

#include <cstdint>
#include <string>

#include "view/DocumentRecords.h"

// Removes the selected mark (undoable); nothing without one or while busy.
void DeleteSelectedMark();

// Adds a highlight per page over the selected text (undoable).
void HighlightSelection();

// Adds an image stamp of that picture centred on the current page (undoable).
void PlaceImageMarkup(const std::wstring& imagePath);

// The in-place text editor of text boxes and notes.
void PlaceAnnotEditor();
void EndAnnotEdit(bool cancel);
void FitTextMarkToText(MarkupObject& mark, const std::wstring& text);
// Resizes a turned text box for its text at the current zoom.
void FitTextMarkWidth(MarkupObject& mark, const std::wstring& text);
