// Composition of the window's content for one frame: layout, welcome screen or page view, side
// panels, status line, tab strip, toolbar with its hover glows and tooltip, and the small panels.
#pragma once

#include "commands/Commands.h"

extern double gLastPaintWidth;          // client width of the previous composition
extern double gToolbarGlow[kCmdCount];  // hover glow of each toolbar command, 0..1
extern double gTooltipFade;             // opacity of the toolbar tooltip, 0..1

// What the toolbar's glows and tooltip follow in one frame.
struct ToolbarHoverState {
  int hoveredCmd = -1;        // command of the hovered button, -1 when no valid button is hovered
  bool hasTooltip = false;    // that command shows a tooltip
  double hoverStartMs = 0;    // when the hover began
  bool pressIdle = true;      // no page-list press is running
};

// Advances the glows (150 ms for a full glow) and the tooltip fade (shown after 600 ms of hover,
// faded over 150 ms); true while another frame is needed.
bool StepToolbarHover(double glows[kCmdCount], double& tooltipFade, const ToolbarHoverState& hover, double nowMs,
                      double dtMs);

// w, h: client size in pixels; dtMs: time since the previous frame; more is set (never cleared)
// by any step that still animates. Called inside a drawing pass.
void PaintFrame(double w, double h, double dtMs, bool* more);
