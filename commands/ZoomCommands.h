// Zoom of the reading view (a percentage kept around the view's centre, preset steps, fit width,
// fit whole page, one or two pages side by side), the contact sheet's cell size and the size of
// text markup. UI thread only; the rules are plain functions below.
#pragma once

#include <windows.h>

#include <array>

// The zoom's preset steps in percent, ascending.
constexpr std::array<int, 17> kZoomSteps = {25, 33, 50, 67, 75, 80, 90, 100, 110,
                                            125, 150, 175, 200, 250, 300, 400, 500};
constexpr double kMinZoomPercent = 25;
constexpr double kMaxZoomPercent = 500;

void SetZoom(double percent);   // zooms around the centre of the reading area, 25..500 %
void StepZoom(int direction);   // next preset above (> 0) or below (<= 0) the current percentage
void FitWidth();
void FitWholePage();
void SetTwoPage(bool on);
void ScaleContactSheet(float factor);
POINT GetViewCenter();
// Resizes the selected text box, or else the size of new text (with a toast).
void ChangeTextSize(float factor);

extern float gTextSize;  // points, size of new text markup; 6..72, whole

// --- The rules, over plain values ---

// The preset StepZoom goes to from the percentage, or 0 when there is none in that direction.
int StepZoomTarget(double percent, int direction);

// gZoom that fits the current page whole into the reading area (never above fit width, never
// below 25 %): content size in pixels, the page's shown aspect (width / height) and its fit
// factor (fit width / width at 100 %).
double FitWholePageZoom(float contentWidth, float contentHeight, float scale, bool twoUp, float aspect,
                        double fitFactor);

// The contact sheet's cell after scaling, kept within 110..360 px.
float ScaledContactCell(float cell, float factor);
// The size of new text after scaling: rounded, then kept within 6..72 points.
float ScaledNewTextSize(float size, float factor);
// A text markup's size (fraction of the page height) after scaling, kept within 0.004..0.2.
float ScaledMarkTextSize(float size, float factor);
