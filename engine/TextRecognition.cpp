// The process's one recognition engine, made on first use from the factory, and RecognizeText:
// the bitmap's pixels to the engine, the words' pixel boxes back as fractions of the image.
#include "engine/TextRecognition.h"

#include <atomic>
#include <mutex>
#include <new>
#include <optional>

namespace {

// Held for the whole of every recognition; it also guards the engine, its flag and the factory.
std::mutex gOcrMutex;
std::shared_ptr<OcrEngine> gEngine;
bool gEngineTried = false;
std::optional<OcrEngineFactory> gFactory;
std::atomic<int32_t> gKnownAvailability{0};

// With gOcrMutex held. Creation is tried once; a machine without an engine keeps answering null
// without asking the platform again.
std::shared_ptr<OcrEngine> GetOcrEngine() {
  if (gEngineTried) return gEngine;
  gEngineTried = true;
  if (!gFactory) gFactory = SystemOcrEngineFactory();
  gEngine = MakeOcrEngine(*gFactory);
  gKnownAvailability = gEngine ? 1 : -1;
  return gEngine;
}

bool HasThirtyTwoBitLayout(IWICBitmapSource* bitmap) {
  WICPixelFormatGUID format{};
  if (FAILED(bitmap->GetPixelFormat(&format))) return false;
  return format == GUID_WICPixelFormat32bppPBGRA || format == GUID_WICPixelFormat32bppBGRA ||
         format == GUID_WICPixelFormat32bppBGR;
}

}  // namespace

std::shared_ptr<OcrEngine> MakeOcrEngine(const OcrEngineFactory& factory) {
  std::shared_ptr<OcrEngine> engine;
  if (!factory.fromUserProfile || !factory.fromUserProfile(engine)) return nullptr;
  for (const wchar_t* tag : {L"zh-Hans-CN", L"zh-CN", L"en-US"}) {
    if (engine) break;
    bool supported = false;
    if (!factory.isLanguageSupported || !factory.isLanguageSupported(tag, supported))
      return nullptr;
    if (supported && (!factory.fromLanguage || !factory.fromLanguage(tag, engine))) return nullptr;
  }
  return engine;
}

void SetOcrEngineFactory(OcrEngineFactory factory) {
  std::lock_guard<std::mutex> lock(gOcrMutex);
  gFactory = std::move(factory);
  gEngine.reset();
  gEngineTried = false;
  gKnownAvailability = 0;
}

void ReleaseOcrEngine() {
  std::lock_guard<std::mutex> lock(gOcrMutex);
  gEngine.reset();
  gEngineTried = false;
}

int32_t KnownRecognitionAvailability() { return gKnownAvailability; }

FloatRect WordBoxToFractions(float x, float y, float w, float h, uint32_t width, uint32_t height) {
  float fw = static_cast<float>(width), fh = static_cast<float>(height);
  return FloatRect{x / fw, y / fh, (x + w) / fw, (y + h) / fh};
}

bool TextRecognitionAvailable() {
  std::lock_guard<std::mutex> lock(gOcrMutex);
  return GetOcrEngine() != nullptr;
}

bool RecognizeText(IWICBitmapSource* bitmap, std::vector<OcrLineOut>& lines) {
  std::lock_guard<std::mutex> lock(gOcrMutex);
  lines.clear();
  try {
    std::shared_ptr<OcrEngine> engine = bitmap ? GetOcrEngine() : nullptr;
    if (!engine || !engine->recognize) return false;
    UINT width = 0, height = 0;
    if (FAILED(bitmap->GetSize(&width, &height)) || width == 0 || height == 0 ||
        width > engine->maxImageDimension || height > engine->maxImageDimension)
      return false;
    if (!HasThirtyTwoBitLayout(bitmap)) return false;
    const UINT stride = width * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
    if (FAILED(bitmap->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data())))
      return false;
    std::vector<OcrPixelLine> found;
    bool ok = engine->recognize(pixels.data(), width, height, found);
    for (const OcrPixelLine& line : found) {
      OcrLineOut out;
      for (const OcrPixelWord& w : line)
        out.words.push_back(
            OcrWord{w.text, WordBoxToFractions(w.x, w.y, w.width, w.height, width, height)});
      if (!out.words.empty()) lines.push_back(std::move(out));
    }
    return ok;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
