// Recognition behind the engine seam: the order in which engines are asked for, word boxes as
// fractions of the image, the size limit, one recognition at a time, and the engine made once
// and released on request. A fake engine stands in for the system's.
#include <gtest/gtest.h>

#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/TextRecognition.h"

using Microsoft::WRL::ComPtr;

namespace {

// Locals are destroyed in reverse order, so a ComScope declared ahead of the ComPtrs in a test
// releases them before CoUninitialize runs.
struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

// Needs COM initialised on the calling thread. Returns null when the factory or the bitmap can't
// be created. No pixels are written here, which is enough because the fake engines ignore the
// pixel pointer and only the size matters.
ComPtr<IWICBitmap> WhiteBitmap(UINT width, UINT height) {
  ComPtr<IWICImagingFactory> wic;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
  ComPtr<IWICBitmap> bitmap;
  if (wic) wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap);
  return bitmap;
}

// An engine that answers with the given lines and counts its calls.
struct FakeEngine {
  std::vector<OcrPixelLine> answer;
  bool succeeds = true;
  uint32_t maxDimension = 10000;
  std::atomic<int> calls{0};
  std::atomic<int> factoryCalls{0};

  // The callbacks capture this, so they are valid only while the FakeEngine lives. Only the
  // profile step is filled in: it succeeds with an engine, which ends the search before the
  // language callbacks are needed.
  OcrEngineFactory Factory() {
    OcrEngineFactory f;
    f.fromUserProfile = [this](std::shared_ptr<OcrEngine>& engine) {
      ++factoryCalls;
      engine = std::make_shared<OcrEngine>();
      // Copied when the engine is made, so maxDimension has to be set before the first
      // recognition. answer and succeeds are read on each call and can change between
      // recognitions.
      engine->maxImageDimension = maxDimension;
      engine->recognize = [this](const uint8_t*, uint32_t, uint32_t, std::vector<OcrPixelLine>& lines) {
        ++calls;
        // Filled in even when succeeds is false, so a test can see what happens to partial
        // results.
        lines = answer;
        return succeeds;
      };
      return true;
    };
    return f;
  }
};

// A box given as origin and size becomes two corners, each divided by the image size. In the first
// case x runs from 500/2000 = 0.25 to (500+200)/2000 = 0.35, and y from 100/1000 = 0.1 to 150/1000
// = 0.15. A box without size collapses to a point.
TEST(TextRecognition, WordBoxesBecomeFractionsOfTheImage) {
  struct Case {
    float x, y, w, h;
    uint32_t width, height;
    FloatRect expected;
  } cases[] = {
      {500, 100, 200, 50, 2000, 1000, {0.25f, 0.1f, 0.35f, 0.15f}},
      {0, 0, 2400, 1200, 2400, 1200, {0, 0, 1, 1}},
      {10, 20, 0, 0, 100, 200, {0.1f, 0.1f, 0.1f, 0.1f}},
  };
  for (const Case& c : cases) {
    FloatRect r = WordBoxToFractions(c.x, c.y, c.w, c.h, c.width, c.height);
    EXPECT_FLOAT_EQ(r.x0, c.expected.x0);
    EXPECT_FLOAT_EQ(r.y0, c.expected.y0);
    EXPECT_FLOAT_EQ(r.x1, c.expected.x1);
    EXPECT_FLOAT_EQ(r.y1, c.expected.y1);
  }
}

// The profile's languages first, then zh-Hans-CN, zh-CN and en-US, each only where supported;
// the first engine ends the search; a platform error anywhere gives no engine.
TEST(TextRecognition, EnginesAreAskedForInTheLanguageFallbackOrder) {
  struct Case {
    const char* name;
    bool profileEngine;
    std::wstring supported;  // tags answered "supported", joined by '|'
    std::wstring nullFor;    // supported tag whose engine still comes back null
    std::wstring errorAt;    // step that fails: "profile", "ask:<tag>" or "make:<tag>"
    std::wstring expectedCalls;
    bool expectEngine;
  } cases[] = {
      {"profile languages", true, L"", L"", L"", L"profile", true},
      {"simplified Chinese", false, L"zh-Hans-CN|zh-CN|en-US", L"", L"",
       L"profile ask:zh-Hans-CN make:zh-Hans-CN", true},
      {"zh-CN after a null engine", false, L"zh-Hans-CN|zh-CN", L"zh-Hans-CN", L"",
       L"profile ask:zh-Hans-CN make:zh-Hans-CN ask:zh-CN make:zh-CN", true},
      {"English last", false, L"en-US", L"", L"", L"profile ask:zh-Hans-CN ask:zh-CN ask:en-US make:en-US", true},
      {"no language", false, L"", L"", L"", L"profile ask:zh-Hans-CN ask:zh-CN ask:en-US", false},
      {"profile error", true, L"en-US", L"", L"profile", L"profile", false},
      {"error while asking", false, L"en-US", L"", L"ask:zh-CN", L"profile ask:zh-Hans-CN ask:zh-CN", false},
      {"error while making", false, L"zh-CN|en-US", L"", L"make:zh-CN",
       L"profile ask:zh-Hans-CN ask:zh-CN make:zh-CN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring calls;
    // Records the step before deciding whether it fails, so the failing step is the last one in
    // expectedCalls. An empty errorAt matches no step, and then each one succeeds.
    auto note = [&](const std::wstring& step) {
      calls += (calls.empty() ? L"" : L" ") + step;
      return step != c.errorAt;
    };
    // The bars around both strings make only whole tags match: "en" would not be found in
    // "|en-US|". An empty list becomes "||", which contains no tag.
    auto supported = [&](const std::wstring& tag) {
      return (L"|" + c.supported + L"|").find(L"|" + tag + L"|") != std::wstring::npos;
    };
    OcrEngineFactory f;
    // In the "profile error" case this hands over an engine and still returns false; the expected
    // result is no engine, so the return value outweighs the pointer.
    f.fromUserProfile = [&](std::shared_ptr<OcrEngine>& engine) {
      if (c.profileEngine) engine = std::make_shared<OcrEngine>();
      return note(L"profile");
    };
    f.isLanguageSupported = [&](const std::wstring& tag, bool& yes) {
      yes = supported(tag);
      return note(L"ask:" + tag);
    };
    f.fromLanguage = [&](const std::wstring& tag, std::shared_ptr<OcrEngine>& engine) {
      // For nullFor the step returns true but leaves the engine null. That is not an error, and
      // the search is expected to go on to the next tag.
      if (tag != c.nullFor) engine = std::make_shared<OcrEngine>();
      return note(L"make:" + tag);
    };
    std::shared_ptr<OcrEngine> engine = MakeOcrEngine(f);
    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_EQ(engine != nullptr, c.expectEngine);
  }
}

TEST(TextRecognition, LinesComeBackAsFractionsAndEmptyLinesAreDropped) {
  ComScope com;
  FakeEngine fake;
  fake.answer = {{{L"Potato", 500, 100, 200, 50}, {L"3", 800, 100, 20, 50}}, {}, {{L"", 0, 900, 10, 10}}};
  SetOcrEngineFactory(fake.Factory());
  ComPtr<IWICBitmap> bitmap = WhiteBitmap(2000, 1000);
  ASSERT_TRUE(bitmap);
  std::vector<OcrLineOut> lines = {OcrLineOut{}};  // cleared by the call
  ASSERT_TRUE(RecognizeText(bitmap.Get(), lines));
  ASSERT_EQ(lines.size(), 2u);  // the line without words is gone; a word without text stays
  ASSERT_EQ(lines[0].words.size(), 2u);
  EXPECT_EQ(lines[0].words[0].text, L"Potato");
  // 500/2000 = 0.25 on the left, and (100+50)/1000 = 0.15 at the bottom.
  EXPECT_FLOAT_EQ(lines[0].words[0].box.x0, 0.25f);
  EXPECT_FLOAT_EQ(lines[0].words[0].box.y1, 0.15f);
  EXPECT_EQ(lines[1].words[0].text, L"");

  // A white page: recognition runs and finds nothing.
  fake.answer.clear();
  // The engine already made sees the new answer, because its callback reads the fake's fields at
  // call time.
  EXPECT_TRUE(RecognizeText(bitmap.Get(), lines));
  EXPECT_TRUE(lines.empty());
  // A failing engine: false, with what it reported before the failure.
  fake.answer = {{{L"half", 0, 0, 10, 10}}};
  fake.succeeds = false;
  EXPECT_FALSE(RecognizeText(bitmap.Get(), lines));
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(fake.factoryCalls, 1) << "one engine for every recognition";
}

TEST(TextRecognition, AnImageAboveTheEnginesLimitIsNotRecognised) {
  ComScope com;
  FakeEngine fake;
  fake.maxDimension = 1000;
  fake.answer = {{{L"x", 0, 0, 1, 1}}};
  SetOcrEngineFactory(fake.Factory());
  std::vector<OcrLineOut> lines;
  // One pixel over the limit in each direction, and one image exactly at it: the limit applies to
  // each side separately and is inclusive.
  ComPtr<IWICBitmap> wide = WhiteBitmap(1001, 10), tall = WhiteBitmap(10, 1001), fits = WhiteBitmap(1000, 1000);
  EXPECT_FALSE(RecognizeText(wide.Get(), lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(RecognizeText(tall.Get(), lines));
  EXPECT_FALSE(RecognizeText(nullptr, lines));
  // Oversized and null images are turned down before the engine's recognize is called.
  EXPECT_EQ(fake.calls, 0);
  EXPECT_TRUE(RecognizeText(fits.Get(), lines));
  EXPECT_EQ(fake.calls, 1);
}

TEST(TextRecognition, WithoutAnEngineThePlatformIsAskedOnlyOnce) {
  ComScope com;
  int asked = 0;
  OcrEngineFactory none;
  none.fromUserProfile = [&](std::shared_ptr<OcrEngine>&) {
    ++asked;
    return false;
  };
  SetOcrEngineFactory(none);
  // 0 means not yet known; reading it must not ask the platform, or the count of one below would
  // not show that the later calls share a single answer.
  EXPECT_EQ(KnownRecognitionAvailability(), 0);
  ComPtr<IWICBitmap> bitmap = WhiteBitmap(100, 100);
  std::vector<OcrLineOut> lines;
  EXPECT_FALSE(RecognizeText(bitmap.Get(), lines));
  EXPECT_FALSE(RecognizeText(bitmap.Get(), lines));
  EXPECT_FALSE(TextRecognitionAvailable());
  EXPECT_EQ(asked, 1);
  // The failed attempt is remembered as -1, which is why the second recognition and the
  // availability check did not ask again.
  EXPECT_EQ(KnownRecognitionAvailability(), -1);
}

TEST(TextRecognition, TwoThreadsRecogniseOneAfterTheOther) {
  std::atomic<int> inside{0}, overlaps{0}, done{0};
  OcrEngineFactory slow;
  slow.fromUserProfile = [&](std::shared_ptr<OcrEngine>& engine) {
    engine = std::make_shared<OcrEngine>();
    engine->maxImageDimension = 1000;
    engine->recognize = [&](const uint8_t*, uint32_t, uint32_t, std::vector<OcrPixelLine>&) {
      // inside counts the threads currently in the engine; a second one arriving before the first
      // leaves is an overlap. The sleep holds the first there long enough for the other to run
      // into it if calls were not serialised.
      if (++inside > 1) ++overlaps;
      Sleep(150);
      --inside;
      ++done;
      return true;
    };
    return true;
  };
  SetOcrEngineFactory(slow);
  // COM is initialised per thread, so each one opens its own scope and makes its own bitmap.
  auto run = [] {
    ComScope com;
    ComPtr<IWICBitmap> bitmap = WhiteBitmap(50, 50);
    std::vector<OcrLineOut> lines;
    RecognizeText(bitmap.Get(), lines);
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
  // Shows that both recognitions reached the engine; without this, zero overlaps could also mean
  // that one never ran.
  EXPECT_EQ(done, 2);
  EXPECT_EQ(overlaps, 0);
}

TEST(TextRecognition, AReleasedEngineGoesAndANewOneIsMadeWhenNeeded) {
  ComScope com;
  FakeEngine fake;
  SetOcrEngineFactory(fake.Factory());
  // Makes the first engine. After the release the recognition below has to make another, which
  // brings factoryCalls to 2.
  ASSERT_TRUE(TextRecognitionAvailable());
  ReleaseOcrEngine();
  EXPECT_EQ(KnownRecognitionAvailability(), 1) << "the machine still can";
  ComPtr<IWICBitmap> bitmap = WhiteBitmap(10, 10);
  std::vector<OcrLineOut> lines;
  EXPECT_TRUE(RecognizeText(bitmap.Get(), lines));
  EXPECT_EQ(fake.factoryCalls, 2);
  SetOcrEngineFactory(OcrEngineFactory{});  // the fake goes out of scope
}

}  // namespace
