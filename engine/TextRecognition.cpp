#include "engine/TextRecognition.h"

bool RecognizeText(IWICBitmapSource*, std::vector<OcrLineOut>& lines) {
  // No recognition engine is wired up yet.
  lines.clear();
  return false;
}
