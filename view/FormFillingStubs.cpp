// Placeholders until form filling on screen is built: no widgets are known or drawn, and there is
// never a field editor.
#include "view/FormFilling.h"

const std::vector<FormField>* GetPageWidgets(int32_t) { return nullptr; }
int WidgetAtPoint(const PageLayout&, int, POINT) { return -1; }
void DrawFormWidgets(int, const PageScreenFrame&) {}
void PlaceFormEditor() {}
void EndFormEdit(bool, int) {}
void MoveToNextWidget(int, int, int) {}
void ClickField(int, int) {}
