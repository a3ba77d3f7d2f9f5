// Placeholders until the outline panel, the tool popups and the signature pad are built: nothing
// of them is drawn.
#include "view/View.h"

void PaintOutlinePanel(double, bool*) {}
void PaintToolPopup(double, bool&) {}
void PaintSignaturePad(double, double, double, bool&) {}
