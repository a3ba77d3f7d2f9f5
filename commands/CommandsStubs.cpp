// Placeholders until the ID-card dialog lands: it is never open, so nothing is drawn or released.
#include "commands/Commands.h"

void PaintIdCardDialog(double, double, double, bool*) {}
void ReleaseIdCardPhotos() {}
