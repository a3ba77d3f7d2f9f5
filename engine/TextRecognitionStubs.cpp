// The least body of text recognition until the system's OCR engine is wired up: recognition
// reports failure, so pages without a text layer have no characters.
#include "engine/TextRecognition.h"

bool RecognizeText(IWICBitmapSource*, std::vector<OcrLineOut>& lines) {
  lines.clear();
  return false;
}

bool TextRecognitionAvailable() { return false; }
