// The "sigcap" and "sigdone" verbs: two strokes written on the signature pad, and the pad's
// strokes saved as a signature and placed.
#include "selftest/ScriptEditorVerbs.h"
#include "shell/AppState.h"
#include "shell/UiText.h"
#include "view/SignaturePad.h"
#include "view/View.h"

void ScriptSignatureStrokes() {
  double w = 0, h = 0;
  GetClientSize(&w, &h);
  LayoutSignaturePad(w, h);
  gPadStrokes.push_back({{0.1f, 0.6f}, {0.2f, 0.3f}, {0.3f, 0.7f}, {0.4f, 0.35f}, {0.55f, 0.65f}});
  gPadStrokes.push_back({{0.6f, 0.4f}, {0.85f, 0.55f}});
  gNeedsRepaint = true;
}

void ScriptSignatureDone() {
  if (!gSignaturePad || gPadStrokes.empty()) return;
  std::wstring path = SaveDrawnSignature();
  if (!path.empty()) {
    FinishSignature(path);  // closes the pad and places the signature
    return;
  }
  gSignaturePad = false;
  gPadDrawing = false;
  gNeedsRepaint = true;
}
