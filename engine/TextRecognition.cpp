#include "engine/TextRecognition.h"

#include <mutex>

namespace {

// Whether this machine can recognise text at all. No recognition engine is wired up yet.
bool ProbeRecognitionEngine() { return false; }

}  // namespace

bool TextRecognitionAvailable() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] { available = ProbeRecognitionEngine(); });
  return available;
}

bool RecognizeText(IWICBitmapSource*, std::vector<OcrLineOut>& lines) {
  lines.clear();
  return false;  // no recognition engine is wired up yet
}
