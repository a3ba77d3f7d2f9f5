// Recognising the text of a page image (scanned pages) with the system's OCR engine. One engine
// is made for the process on first use; recognitions run one at a time.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <functional>
#include <memory>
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

// A word as an engine reports it: its bounding rectangle in pixels of the image.
struct OcrPixelWord {
  std::wstring text;
  float x = 0, y = 0, width = 0, height = 0;
};
using OcrPixelLine = std::vector<OcrPixelWord>;

// A recognition engine: the largest image side it takes, and the recognition of an image of
// 32-bit BGRA premultiplied pixels (stride width x 4). recognize returns false on an error, a
// cancelled or timed-out recognition; lines appended before that stay.
struct OcrEngine {
  uint32_t maxImageDimension = 0;
  std::function<bool(const uint8_t* pixels, uint32_t width, uint32_t height,
                     std::vector<OcrPixelLine>& lines)>
      recognize;
};

// How engines are made. Each function returns false on an error of the platform; an engine
// that cannot be made for a language is no error (true with a null engine).
struct OcrEngineFactory {
  std::function<bool(std::shared_ptr<OcrEngine>& engine)> fromUserProfile;
  std::function<bool(const std::wstring& tag, bool& supported)> isLanguageSupported;
  std::function<bool(const std::wstring& tag, std::shared_ptr<OcrEngine>& engine)> fromLanguage;
};

// The engines of Windows (Windows.Media.Ocr). Where the system has none (older systems, Wine)
// every function reports an error.
OcrEngineFactory SystemOcrEngineFactory();

// An engine from the factory: the user's profile languages first, then zh-Hans-CN, zh-CN and
// en-US where supported. Null when none can be made or the platform reports an error.
std::shared_ptr<OcrEngine> MakeOcrEngine(const OcrEngineFactory& factory);

// Replaces the factory (the system's by default) and forgets the engine, so that the next
// recognition makes one anew from it. Tests put a fake engine in this way.
void SetOcrEngineFactory(OcrEngineFactory factory);

// Releases the engine. The worker calls it before it leaves its COM apartment, since a system
// engine may not outlive the apartment it was made in; a later recognition makes a new one.
void ReleaseOcrEngine();

// A word's pixel rectangle as fractions of a width x height image.
FloatRect WordBoxToFractions(float x, float y, float w, float h, uint32_t width, uint32_t height);

// True when a recognition engine can run on this machine (it is made to find out).
bool TextRecognitionAvailable();
// What is known without asking: 1 an engine was made, -1 none can be made, 0 not tried yet.
// Any thread; never blocks.
int32_t KnownRecognitionAvailability();

// True when recognition ran to the end; lines then holds every line that has words. The
// bitmap must be 32-bit BGRA with premultiplied alpha. The calling thread must be in the
// multithreaded COM apartment.
bool RecognizeText(IWICBitmapSource* bitmap, std::vector<OcrLineOut>& lines);
