// Placeholders until the tool popups and the signature pad are built: nothing of them is drawn.
#include "view/View.h"

void PaintToolPopup(double, bool&) {}
void PaintSignaturePad(double, double, double, bool&) {}
