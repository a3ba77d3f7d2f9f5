// Recognising the text of a page image (scanned pages). Not built yet: recognition reports
// failure, so pages without a text layer have no characters.
#pragma once

#include <wincodec.h>

#include <string>
#include <vector>

#include "engine/FloatRect.h"

struct OcrWord {
  std::wstring text;
  FloatRect box;  // fractions of the recognised image
};

struct OcrLineOut {
  std::vector<OcrWord> words;
};

// True when a recognition engine can run on this machine. Finding out may take as long as making
// the engine, so callers ask once and keep the answer.
bool TextRecognitionAvailable();

// True when recognition ran to the end; lines then holds every line that has words.
bool RecognizeText(IWICBitmapSource* bitmap, std::vector<OcrLineOut>& lines);
