// Placeholders until markup editing is built: no mark is ever selected or edited in place, so
// there is nothing to delete, place or commit.
#include "view/MarkupEditing.h"

#include "shell/Toast.h"

void DeleteSelectedMark() {}
void HighlightSelection() {}
void PlaceAnnotEditor() {}
void EndAnnotEdit(bool) {}
void FitTextMarkToText(MarkupObject&, const std::wstring&) {}
void FitTextMarkWidth(MarkupObject&, const std::wstring&) {}
void PlaceImageMarkup(const std::wstring&) { ShowNotAvailableToast(); }
