// The signature pad: an in-window modal card with a white box to write a signature in with the
// mouse, or to import a photo of one; a finished signature is saved as a new signature file and
// placed on the current page. Process-wide state of the UI thread.
#pragma once

#include <string>
#include <vector>

#include "shell/UiRect.h"
#include "view/SignatureInk.h"

extern bool gSignaturePad;                // the pad is shown
extern double gPadProgress;               // fade-in, 0..1
extern std::vector<PadStroke> gPadStrokes;  // the strokes written so far, in box fractions
extern bool gPadDrawing;                  // a stroke is being written
extern UiRect gPadRect;                   // the card
extern UiRect gPadBox;                    // the white writing box
extern std::vector<UiRect> gPadButtons;   // "从照片导入…", "清除", "取消", "完成"
extern int gPadHover;                     // button under the pointer, -1 none

// Resets the pad and shows it.
void OpenSignaturePad();
// Lays the pad out for the client size (also done on every paint).
void LayoutSignaturePad(double clientWidth, double clientHeight);
// The strokes as a new signature file; its path, empty on failure or without strokes.
std::wstring SaveDrawnSignature();
// The system dialog to choose a photo (also used to pick the ID card photos); empty when cancelled.
std::wstring ChooseSignaturePhoto();
// The photo's ink as a new signature file; its path, empty when no ink was found or on failure.
std::wstring ImportSignaturePhoto(const std::wstring& path);
// Closes the pad and places the signature of the path; an empty path says the signature could
// not be saved.
void FinishSignature(const std::wstring& path);
