// Placeholders until the command set, toolbar and ID-card dialog land: nothing is laid out or
// drawn, no command has a tooltip.
#include "commands/Commands.h"

std::vector<ToolButton> gToolButtons;

void LayoutToolbar(double, double) { gToolButtons.clear(); }
void PaintToolbar() {}
void PaintStatusLine(double, double) {}
const wchar_t* GetCmdTooltip(int) { return nullptr; }
void PaintIdCardDialog(double, double, double, bool*) {}
void ReleaseIdCardPhotos() {}
