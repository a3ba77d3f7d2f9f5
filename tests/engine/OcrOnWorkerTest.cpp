// Recognition on the worker with a fake engine: a scanned page is recognised for the save's text
// layer and for the characters that the Word and Excel exports fall back on; a page with text of
// its own is never recognised; the engine is released on the worker when the worker stops.
#include <gtest/gtest.h>

#include <atomic>

#include "WorkerHarness.h"
#include "engine/OcrSourcePage.h"
#include "engine/OnWorker.h"
#include "engine/TextRecognition.h"
#include "support/ImagePdfs.h"
#include "support/TestPdfs.h"

namespace {

Source PdfSource(int32_t id, const std::string& bytes) {
  Source s;
  s.id = id;
  s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.path = L"C:\\nowhere\\ocr.pdf";
  s.displayName = L"ocr";
  s.pageCount = 1;
  return s;
}

// A fake engine finding "Potato 3" on one line; it counts its recognitions and the size of the
// pictures it was given.
struct FakeEngine {
  std::atomic<int> calls{0};
  std::atomic<uint32_t> lastLongSide{0};
  OcrEngineFactory Factory() {
    OcrEngineFactory f;
    f.fromUserProfile = [this](std::shared_ptr<OcrEngine>& engine) {
      engine = std::make_shared<OcrEngine>();
      engine->maxImageDimension = 10000;
      engine->recognize = [this](const uint8_t*, uint32_t w, uint32_t h, std::vector<OcrPixelLine>& lines) {
        ++calls;
        lastLongSide = w > h ? w : h;
        lines = {{{L"Potato", w * 0.1f, h * 0.1f, w * 0.3f, h * 0.05f}, {L"3", w * 0.45f, h * 0.1f, w * 0.05f, h * 0.05f}}};
        return true;
      };
      return true;
    };
    return f;
  }
};

class OcrOnWorker : public WorkerTest {};

TEST_F(OcrOnWorker, AScannedPageIsRecognisedAndAPageWithTextIsNot) {
  FakeEngine fake;
  SetOcrEngineFactory(fake.Factory());
  std::vector<OcrLineOut> lines;
  ASSERT_TRUE(OcrSourcePageSync(PdfSource(7001, MakeScannedPdf(1)), 0, lines));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].words.size(), 2u);
  EXPECT_EQ(lines[0].words[0].text, L"Potato");
  EXPECT_NEAR(lines[0].words[0].box.x0, 0.1f, 1e-4);
  EXPECT_NEAR(lines[0].words[0].box.x1, 0.4f, 1e-4);
  EXPECT_EQ(fake.lastLongSide, 2400u) << "one render of 2400 pixels on the longer side";
  EXPECT_EQ(fake.calls, 1);

  std::vector<OcrLineOut> kept = lines;
  EXPECT_FALSE(OcrSourcePageSync(PdfSource(7002, MakeSimplePdf(1)), 0, lines));
  EXPECT_EQ(fake.calls, 1) << "a page with text of its own is not recognised";
  EXPECT_EQ(lines.size(), kept.size()) << "and its lines are left as they were";
  SetOcrEngineFactory(OcrEngineFactory{});
}

TEST_F(OcrOnWorker, NothingRecognisedOrNoEngineGivesFalse) {
  OcrEngineFactory empty;
  empty.fromUserProfile = [](std::shared_ptr<OcrEngine>& engine) {
    engine = std::make_shared<OcrEngine>();
    engine->maxImageDimension = 10000;
    engine->recognize = [](const uint8_t*, uint32_t, uint32_t, std::vector<OcrPixelLine>&) { return true; };
    return true;
  };
  SetOcrEngineFactory(empty);
  std::vector<OcrLineOut> lines;
  EXPECT_FALSE(OcrSourcePageSync(PdfSource(7003, MakeScannedPdf(1)), 0, lines));
  SetOcrEngineFactory(OcrEngineFactory{});  // no engine at all
  EXPECT_FALSE(OcrSourcePageSync(PdfSource(7004, MakeScannedPdf(1)), 0, lines));
}

// What the Word and Excel exports read for a page: its own characters, else the recognised ones.
TEST_F(OcrOnWorker, PageCharactersFallBackOnRecognisedText) {
  FakeEngine fake;
  SetOcrEngineFactory(fake.Factory());
  std::vector<TextChar> chars = PageCharsSync(PdfSource(7005, MakeScannedPdf(1)), 0);
  std::wstring text;
  for (const TextChar& c : chars) text.push_back(c.ch);
  EXPECT_EQ(text, L"Potato 3\n");
  SetOcrEngineFactory(OcrEngineFactory{});
}

TEST_F(OcrOnWorker, TheEngineIsReleasedOnTheWorkerBeforeItStops) {
  static std::atomic<DWORD> releasedOn{0};
  struct Held {
    ~Held() { releasedOn = GetCurrentThreadId(); }
  };
  OcrEngineFactory f;
  f.fromUserProfile = [](std::shared_ptr<OcrEngine>& engine) {
    engine = std::make_shared<OcrEngine>();
    auto held = std::make_shared<Held>();
    engine->recognize = [held](const uint8_t*, uint32_t, uint32_t, std::vector<OcrPixelLine>&) { return true; };
    return true;
  };
  SetOcrEngineFactory(f);
  DWORD worker = OnWorker<DWORD>([] {
    TextRecognitionAvailable();  // the engine is made here
    return GetCurrentThreadId();
  });
  ASSERT_NE(worker, 0u);
  EXPECT_EQ(releasedOn, 0u);
  StopWorker();
  EXPECT_EQ(releasedOn, worker);
  StartWorker();
  SetOcrEngineFactory(OcrEngineFactory{});
}

}  // namespace
