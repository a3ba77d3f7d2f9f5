// Pictures of every kind of mark, of the watermark and of the page numbers as the window draws
// them: a document of two blank pages in the test's own window, drawn by the real frame code into
// an off-screen bitmap at 100 % and at 150 % and saved as PNG files (to TESSARO_SHOT_DIR when it
// is set, else to a temporary folder) to be looked at. The language is the process's
// (TESSARO_LANG). A few pixels are checked where each mark must show.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/ImageExtraction.h"
#include "engine/guards/Bounds.h"
#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/ScriptShot.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/ProgramRun.h"
#include "support/ShotWindow.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkDrawCache.h"
#include "view/MarkLayerRules.h"
#include "view/MarkLayers.h"
#include "view/MarkupDrawing.h"
#include "view/MarkupGeometry.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

std::wstring Shots() { return ShotFolder(L"tessaro-markup-shots"); }
bool English() { return UiLanguageTag() == L"en"; }

MarkupObject Mark(MarkupKind kind, FloatRect r, const float (&color)[4]) {
  MarkupObject m;
  m.kind = kind;
  m.id = gNextMarkId++;
  m.pageId = 1;
  m.rects = {r};
  std::copy(color, color + 4, m.color);
  m.strokeWidth = 2.0f / 792;
  return m;
}

// One ink stroke of 4,990 points scattered over page 1: every part of it crosses the whole page.
MarkupObject ScatteredInk(const float (&color)[4]) {
  MarkupObject ink = Mark(MarkupKind::Ink, {0.05f, 0.05f, 0.95f, 0.95f}, color);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return 0.05f + 0.9f * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 4990; ++i) ink.points.emplace_back(next(), next());
  return ink;
}

class MarkupShots : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    gScale = GetParam();
    width = static_cast<UINT>(1120 * gScale);
    height = static_cast<UINT>(760 * gScale);
    ShotWindowSpec spec;
    spec.className = L"TessaroMarkupShot";
    spec.width = static_cast<int>(width);
    spec.height = static_cast<int>(height);
    spec.framed = false;
    ASSERT_TRUE(OpenShotWindow(spec));

    // A sticker picture for the image stamp: a blue disc on transparent ground.
    std::vector<uint8_t> pixels(120 * 60 * 4, 0);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 120; ++x)
        if ((x - 60) * (x - 60) / 4 + (y - 30) * (y - 30) < 28 * 28) {
          uint8_t* p = &pixels[(y * 120 + x) * 4];
          p[0] = 200, p[1] = 90, p[2] = 20, p[3] = 255;
        }
    stamp = Shots() + L"\\stamp-picture-" + std::to_wstring(GetCurrentProcessId()) + L".png";
    ASSERT_TRUE(WritePngFile(gWicFactory, pixels.data(), 120, 60, stamp));

    gDoc = Document{};
    Source blank;
    blank.id = 1;
    blank.blank = true;
    blank.pageCount = 1;
    blank.widthPt = 612;
    blank.heightPt = 792;
    gDoc.sources = {blank};
    for (int i = 0; i < 2; ++i) {
      PageItem p;
      p.id = i + 1;
      p.sourceId = 1;
      p.widthPt = 612;
      p.heightPt = 792;
      p.aspect = 612.0f / 792;
      gDoc.pages.push_back(p);
    }
    gViewMode = ViewMode::Thumbnails;
    gZoom = 0.62;
    gScrollYShown = gScrollTarget = 0;
    gSnapScroll = true;
    gSelection = {1};
  }
  void TearDown() override {
    gDoc = Document{};
    gSelectedMark = -1;
    ReleaseMarkupBitmaps();
    CloseShotWindow();
  }

  void Shoot(const std::wstring& name) {
    LayoutViewAreas(width, height);
    pixels.clear();
    // Two frames: the first lays out and asks for the stamp's picture, the second is the picture.
    ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
    ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
    // A layer drawn between frames (an older picture standing in meanwhile) is finished first, as
    // the window's loop does when it has no message and no frame to draw.
    for (int i = 0; i < 400 && MarkLayersDrawing(); ++i) {
      DrawMarkLayersBetweenFrames();
      ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
    }
    std::wstring path = Shots() + L"\\markup-" + name + L"-" + UiLanguageTag() + L"-" +
                        std::to_wstring(static_cast<int>(GetParam() * 100)) + L".png";
    ASSERT_TRUE(WritePngFile(gWicFactory, pixels.data(), width, height, path)) << "cannot write the picture";
  }
  // The pixel at a page point of page 1 as 0xRRGGBB; white outside the picture.
  unsigned At(float u, float v) {
    PageScreenFrame f = GetPageScreenFrame(ComputePageLayout(), 0);
    float x = 0, y = 0;
    PagePointToScreen(D2D1::RectF(f.x0, f.y0, f.x1, f.y1), f.rotation, u, v, x, y);
    if (x < 0 || y < 0 || x >= static_cast<float>(width) || y >= static_cast<float>(height)) return 0xffffffu;
    size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
    return (pixels[i + 2] << 16) | (pixels[i + 1] << 8) | pixels[i];
  }

  // How many pixels of page 1 differ between the last picture and `other` by more than 12 in a
  // colour; each pixel of `other` there is also shown to `look`.
  size_t PixelsDiffering(const std::vector<uint8_t>& other, const PageScreenFrame& f,
                         const std::function<void(const uint8_t*)>& look) {
    size_t differ = 0;
    const int x0 = std::max(static_cast<int>(f.x0), 0), x1 = std::min(static_cast<int>(f.x1), static_cast<int>(width));
    const int y0 = std::max(static_cast<int>(f.y0), 0), y1 = std::min(static_cast<int>(f.y1), static_cast<int>(height));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
        int most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(pixels[i + c] - other[i + c]));
        if (most > 12) ++differ;
        look(&other[i]);
      }
    }
    return differ;
  }

  UINT width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::wstring stamp;
};

TEST_P(MarkupShots, EveryKindOfMark) {
  const float red[4] = {0.90f, 0.18f, 0.16f, 1}, yellow[4] = {1, 0.85f, 0.10f, 1}, ink[4] = {0.10f, 0.10f, 0.12f, 1};
  const float blue[4] = {0.10f, 0.35f, 0.85f, 1};
  MarkupObject highlight = Mark(MarkupKind::Highlight, {0.10f, 0.06f, 0.55f, 0.09f}, yellow);
  highlight.rects.push_back({0.10f, 0.10f, 0.40f, 0.13f});
  MarkupObject text = Mark(MarkupKind::FreeText, {0.10f, 0.16f, 0.60f, 0.22f}, ink);
  text.text = English() ? L"Text box, 20 pt\nsecond line" : L"文本框，20 点\n第二行";
  text.textSize = 20.0f / 792;
  text.rects[0].y1 = 0.16f + 2 * 1.45f * 20 / 792;
  MarkupObject filled = Mark(MarkupKind::FreeText, {0.62f, 0.16f, 0.92f, 0.20f}, blue);
  filled.text = English() ? L"White background" : L"白色底";
  filled.filled = true;
  filled.textSize = 16.0f / 792;
  MarkupObject image = Mark(MarkupKind::ImageStamp, {0.62f, 0.24f, 0.92f, 0.30f}, ink);
  image.imagePath = stamp;
  MarkupObject pen = Mark(MarkupKind::Ink, {0.10f, 0.28f, 0.45f, 0.38f}, blue);
  for (int i = 0; i <= 20; ++i)
    pen.points.push_back({0.12f + 0.015f * i, 0.33f + 0.04f * static_cast<float>(std::sin(i * 0.6))});
  MarkupObject arrow = Mark(MarkupKind::Arrow, {0.50f, 0.40f, 0.90f, 0.50f}, red);
  arrow.points = {{0.52f, 0.48f}, {0.88f, 0.42f}};
  MarkupObject rect = Mark(MarkupKind::Rectangle, {0.10f, 0.42f, 0.40f, 0.55f}, red);
  MarkupObject oval = Mark(MarkupKind::Ellipse, {0.50f, 0.55f, 0.85f, 0.68f}, red);
  MarkupObject note = Mark(MarkupKind::Note, {0.10f, 0.62f, 0.136f, 0.648f}, yellow);
  note.text = English() ? L"A note shows its text\nwhen it is selected" : L"选中便签时\n显示它的文字";
  MarkupObject redact = Mark(MarkupKind::Redaction, {0.10f, 0.75f, 0.45f, 0.80f}, ink);
  gDoc.marks = {highlight, text, filled, image, pen, arrow, rect, oval, note, redact};
  gSelectedMark = note.id;
  Shoot(L"kinds");

  EXPECT_EQ(At(0.30f, 0.775f), 0x000000u) << "redaction";
  const unsigned edge = At(0.25f, 0.42f + 1.0f / 792);
  EXPECT_GT(edge >> 16 & 255, 180u) << "rectangle edge";
  EXPECT_LT(edge >> 8 & 255, 100u);
  EXPECT_EQ(At(0.25f, 0.50f), 0xffffffu) << "a rectangle is not filled";
  const unsigned icon = At(0.118f, 0.625f);
  EXPECT_GT(icon >> 16 & 255, 220u) << "note icon";
  EXPECT_LT(icon & 255, 140u);
  const unsigned tint = At(0.50f, 0.075f);
  EXPECT_GT(tint >> 16 & 255, 230u) << "highlight";
  EXPECT_LT(tint & 255, 200u);
  const unsigned disc = At(0.77f, 0.27f);
  EXPECT_LT(disc >> 16 & 255, 60u) << "image stamp";
  EXPECT_GT(disc & 255, 150u);

}

// A page with many marks draws them from a cached picture: it must look as when every mark is
// drawn, and show each change on the next frame.
TEST_P(MarkupShots, ManyMarksFromTheirLayer) {
  const float red[4] = {0.90f, 0.18f, 0.16f, 1}, blue[4] = {0.10f, 0.35f, 0.85f, 1};
  const float ink[4] = {0.10f, 0.10f, 0.12f, 1};
  gDoc.marks.clear();
  for (int i = 0; i < 12; ++i) {
    const float y = 0.05f + 0.07f * static_cast<float>(i);
    MarkupObject box = Mark(i % 2 ? MarkupKind::Ellipse : MarkupKind::Rectangle, {0.10f, y, 0.40f, y + 0.05f}, red);
    gDoc.marks.push_back(box);
  }
  MarkupObject text = Mark(MarkupKind::FreeText, {0.50f, 0.05f, 0.90f, 0.10f}, ink);
  text.text = English() ? L"Many marks" : L"很多标记";
  text.textSize = 18.0f / 792;
  MarkupObject redact = Mark(MarkupKind::Redaction, {0.50f, 0.20f, 0.80f, 0.25f}, ink);
  gDoc.marks.push_back(text);
  gDoc.marks.push_back(redact);

  // Turned a quarter, upright, and scrolled by a fraction of a pixel (the first frame copies the
  // layer as it was, the second, at rest, draws it sharp): the page in the view is compared (the
  // thumbnails fade in between the pictures).
  struct Case {
    int turn;
    double scroll;
  };
  for (const Case& c : {Case{1, 0}, Case{0, 0}, Case{0, 7.375}}) {
    const int turn = c.turn;
    gDoc.pages[0].rotation = turn;
    gScrollYShown = gScrollTarget = c.scroll;
    const std::wstring name = L"many-" + std::to_wstring(turn) + L"-" + std::to_wstring(static_cast<int>(c.scroll));
    DrawMarksDirectly(true);
    Shoot(name + L"-direct");
    const std::vector<uint8_t> direct = pixels;
    DrawMarksDirectly(false);
    Shoot(name + L"-layer");
    ASSERT_EQ(direct.size(), pixels.size());
    const PageScreenFrame f = GetPageScreenFrame(ComputePageLayout(), 0);
    if (c.scroll > 0) {
      EXPECT_NE(f.y0, std::floor(f.y0)) << "the page should lie across a pixel";
    }
    size_t marked = 0;
    const size_t differ = PixelsDiffering(direct, f, [&marked](const uint8_t* p) {
      if (p[2] > 150 && p[1] < 100) ++marked;  // red ink
    });
    EXPECT_GT(marked, 1000u) << turn;
    EXPECT_LT(differ, marked / 100) << "the layer does not look like the marks drawn one by one, turn " << turn
                                    << ", scrolled " << c.scroll;
  }
  gScrollYShown = gScrollTarget = 0;

  // Recoloured, moved and deleted marks show on the next frame.
  const unsigned before = At(0.25f, 0.05f + 1.0f / 792);
  EXPECT_GT(before >> 16 & 255, 180u) << "rectangle edge";
  std::copy(blue, blue + 4, gDoc.marks[0].color);
  Shoot(L"many-recoloured");
  const unsigned after = At(0.25f, 0.05f + 1.0f / 792);
  EXPECT_LT(after >> 16 & 255, 100u) << "the recoloured rectangle kept its old colour";
  EXPECT_GT(after & 255, 150u);
  gDoc.marks[13].rects[0] = {0.50f, 0.60f, 0.80f, 0.65f};
  Shoot(L"many-moved");
  EXPECT_EQ(At(0.65f, 0.225f), 0xffffffu) << "the moved redaction box is still in its old place";
  EXPECT_EQ(At(0.65f, 0.625f), 0x000000u) << "the moved redaction box is not in its new place";
  gDoc.marks.erase(gDoc.marks.begin() + 13);
  Shoot(L"many-deleted");
  EXPECT_EQ(At(0.65f, 0.625f), 0xffffffu) << "the deleted redaction box is still drawn";
}

// At a new zoom a layer of many marks is drawn between frames, the old picture scaled to the page
// standing in meanwhile: the marks show in their new places from the first frame, frames leave the
// drawing to the window's idle moments, and once the layer is done it asks for a frame and looks
// like the marks drawn one by one. Frames that never leave the window idle draw it themselves.
// Marks changed before the window is idle again are drawn as they are, never from the old list.
// A long scattered ink stroke, drawn in parts, looks the same from its layer as drawn directly.
TEST_P(MarkupShots, ANewZoomDrawsTheLayerOverFramesWithTheOldPictureMeanwhile) {
  const float black[4] = {0, 0, 0, 1}, blue[4] = {0.10f, 0.20f, 0.80f, 1};
  gDoc.marks.clear();
  for (int i = 0; i < 200; ++i) {
    const float x = 0.05f + 0.09f * static_cast<float>(i % 10), y = 0.05f + 0.045f * static_cast<float>(i / 10);
    gDoc.marks.push_back(Mark(MarkupKind::Redaction, {x, y, x + 0.06f, y + 0.03f}, black));
  }
  Shoot(L"zoom-before");  // with no older picture, the layer is drawn whole
  EXPECT_FALSE(MarkLayersDrawing());
  EXPECT_FALSE(DrawMarkLayersBetweenFrames()) << "work between frames with no layer waiting";
  gZoom = 0.8;
  LayoutViewAreas(width, height);
  // Frames alone, fewer than would draw a share themselves: more than enough for the 200 marks had
  // each frame drawn its share.
  for (int i = 0; i + 1 < kMarkLayerFramesWithoutIdle; ++i) {
    ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
    for (int box : {0, 5, 55}) {
      const float u = 0.08f + 0.09f * static_cast<float>(box % 10), v = 0.065f + 0.045f * static_cast<float>(box / 10);
      EXPECT_EQ(At(u, v), 0x000000u) << "box " << box << " is not shown while its layer is drawn";
      EXPECT_EQ(At(u + 0.045f, v), 0xffffffu) << "beside box " << box;
    }
  }
  EXPECT_TRUE(MarkLayersDrawing()) << "the frames drew the new layer themselves";
  gNeedsRepaint = false;
  for (int i = 0; i < 400 && MarkLayersDrawing(); ++i) EXPECT_TRUE(DrawMarkLayersBetweenFrames());
  EXPECT_FALSE(MarkLayersDrawing()) << "the layer is not finished between frames";
  EXPECT_TRUE(gNeedsRepaint) << "the finished layer asks for no frame to show it";
  Shoot(L"zoom-after");
  EXPECT_FALSE(MarkLayersDrawing());
  const std::vector<uint8_t> layered = pixels;
  DrawMarksDirectly(true);
  Shoot(L"zoom-direct");
  DrawMarksDirectly(false);
  const PageScreenFrame f = GetPageScreenFrame(ComputePageLayout(), 0);
  size_t marked = 0;
  const size_t boxesDiffer = PixelsDiffering(layered, f, [&marked](const uint8_t* p) { marked += p[0] < 40; });
  EXPECT_GT(marked, 1000u);
  EXPECT_LT(boxesDiffer, marked / 100);

  // Frames that follow each other without the window ever being idle finish the layer themselves.
  gZoom = 0.7;
  LayoutViewAreas(width, height);
  for (int i = 0; i < 400 && (i == 0 || MarkLayersDrawing()); ++i) ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  EXPECT_FALSE(MarkLayersDrawing()) << "frames without idle moments never finish the layer";

  // The marks change (the first 100 deleted, one recoloured) after the frame that began the layer.
  gZoom = 0.75;
  LayoutViewAreas(width, height);
  ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  ASSERT_TRUE(MarkLayersDrawing());
  gDoc.marks.erase(gDoc.marks.begin(), gDoc.marks.begin() + 100);
  std::copy(blue, blue + 4, gDoc.marks[0].color);
  gDoc.marks[0].kind = MarkupKind::Rectangle;
  gNeedsRepaint = false;
  EXPECT_TRUE(DrawMarkLayersBetweenFrames());
  EXPECT_FALSE(MarkLayersDrawing()) << "a layer of marks that changed is still drawn between frames";
  EXPECT_TRUE(gNeedsRepaint);
  Shoot(L"zoom-changed");
  for (int box : {0, 55, 99}) {
    const float u = 0.08f + 0.09f * static_cast<float>(box % 10), v = 0.065f + 0.045f * static_cast<float>(box / 10);
    EXPECT_EQ(At(u, v), 0xffffffu) << "deleted box " << box << " is still shown";
  }
  EXPECT_EQ(At(0.08f, 0.065f + 0.045f * 10), 0xffffffu) << "the recoloured box is no longer filled";
  for (int box : {101, 128, 155}) {
    const float u = 0.08f + 0.09f * static_cast<float>(box % 10), v = 0.065f + 0.045f * static_cast<float>(box / 10);
    EXPECT_EQ(At(u, v), 0x000000u) << "box " << box << " is not shown";
  }
  gZoom = 0.8;
  LayoutViewAreas(width, height);

  gDoc.marks = {ScatteredInk(blue)};
  Shoot(L"long-ink-layer");
  const std::vector<uint8_t> inkLayer = pixels;
  DrawMarksDirectly(true);
  Shoot(L"long-ink-direct");
  DrawMarksDirectly(false);
  marked = 0;
  const size_t inkDiffers =
      PixelsDiffering(inkLayer, f, [&marked](const uint8_t* p) { marked += p[0] > 150 && p[2] < 100; });
  EXPECT_GT(marked, 10000u) << "the stroke is not drawn";
  EXPECT_LT(inkDiffers, marked / 100);
}

// A layer of a page taller than the view is drawn first where the page shows: once that part is
// drawn the screen shows the final picture (no older one standing in, no further frame asked for)
// while the rest is drawn between frames; the rest, scrolled into view, shows the stroke as drawn
// directly.
TEST_P(MarkupShots, ALayerIsDrawnWhereThePageShowsFirst) {
  const float blue[4] = {0.10f, 0.20f, 0.80f, 1};
  gDoc.marks = {ScatteredInk(blue)};
  gZoom = 1.0;
  LayoutViewAreas(width, height);
  ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  const PageScreenFrame f = GetPageScreenFrame(ComputePageLayout(), 0);
  ASSERT_GT(f.y1, static_cast<float>(height) + 200) << "the page fits in the view";
  EXPECT_FALSE(MarkLayersStandingIn()) << "with no older picture, the part on screen is drawn in the frame";
  for (int i = 0; i < 400 && MarkLayersDrawing(); ++i) ASSERT_TRUE(DrawMarkLayersBetweenFrames());
  auto sameAsDirect = [&](const wchar_t* name) {
    const std::vector<uint8_t> layered = pixels;
    DrawMarksDirectly(true);
    Shoot(name);
    DrawMarksDirectly(false);
    size_t marked = 0;
    const PageScreenFrame now = GetPageScreenFrame(ComputePageLayout(), 0);
    const size_t differ =
        PixelsDiffering(layered, now, [&marked](const uint8_t* p) { marked += p[0] > 150 && p[2] < 100; });
    EXPECT_GT(marked, 10000u) << name << ": the stroke is not drawn";
    EXPECT_LT(differ, marked / 100) << name;
  };
  // A new zoom: the old picture stands in until the part on screen is drawn between frames.
  gZoom = 1.1;
  LayoutViewAreas(width, height);
  ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  EXPECT_TRUE(MarkLayersStandingIn());
  gNeedsRepaint = false;
  for (int i = 0; i < 400 && !gNeedsRepaint; ++i) ASSERT_TRUE(DrawMarkLayersBetweenFrames());
  ASSERT_TRUE(gNeedsRepaint) << "the part on screen drawn asks for no frame";
  ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  EXPECT_FALSE(MarkLayersStandingIn()) << "the part on screen is drawn, yet the old picture stands in";
  EXPECT_TRUE(MarkLayersDrawing()) << "the layer was drawn whole before the screen showed it";
  gNeedsRepaint = false;
  for (int i = 0; i < 400 && MarkLayersDrawing(); ++i) ASSERT_TRUE(DrawMarkLayersBetweenFrames());
  EXPECT_FALSE(MarkLayersDrawing());
  EXPECT_FALSE(gNeedsRepaint) << "the parts off screen ask for a frame that would show nothing new";
  ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  sameAsDirect(L"layer-parts-shown");
  // Scrolled by whole pixels, the picture is copied as it is: the parts drawn off screen show.
  gScrollYShown = gScrollTarget = std::floor(0.5 * (f.y1 - f.y0));
  ASSERT_TRUE(CaptureFramePixels(width, height, pixels));
  EXPECT_FALSE(MarkLayersDrawing()) << "scrolling drew the layer again";
  sameAsDirect(L"layer-parts-scrolled");
}

// A text box, a long ink stroke and a highlight over many lines are laid out and made into paths
// once for each size they are drawn at (the page and its thumbnail), not on every frame; a change
// makes them again in place. The highlight's lines filled as one shape show as each line did.
TEST_P(MarkupShots, MarksKeepTheirPiecesBetweenFrames) {
  const float yellow[4] = {1, 0.85f, 0.10f, 1}, blue[4] = {0.10f, 0.35f, 0.85f, 1};
  MarkupObject lines = Mark(MarkupKind::Highlight, {0.10f, 0.05f, 0.60f, 0.06f}, yellow);
  for (int i = 1; i < 40; ++i) lines.rects.push_back({0.10f, 0.05f + 0.015f * i, 0.60f, 0.06f + 0.015f * i});
  MarkupObject text = Mark(MarkupKind::FreeText, {0.62f, 0.10f, 0.92f, 0.14f}, blue);
  text.text = L"Kept";
  text.textSize = 16.0f / 792;
  MarkupObject pen = Mark(MarkupKind::Ink, {0.10f, 0.70f, 0.90f, 0.90f}, blue);
  for (int i = 0; i < 300; ++i) pen.points.push_back({0.10f + 0.8f * i / 300, 0.80f + 0.05f * std::sin(i * 0.3f)});
  gDoc.marks = {lines, text, pen};
  DrawMarksDirectly(true);
  ReleaseMarkPieces();
  // While the view still moves into place the sizes change, and each new size gets its pieces;
  // once it rests, frames make none.
  size_t made = 0;
  for (int i = 0; i < 20; ++i) {
    Shoot(L"pieces");
    if (CountMarkPieces() == made) break;
    made = CountMarkPieces();
  }
  EXPECT_GE(made, 3u);
  Shoot(L"pieces");
  EXPECT_EQ(CountMarkPieces(), made) << "the next frames made their pieces again";
  gDoc.marks[2].points.back().second += 0.01f;
  gDoc.marks[1].text = L"Changed";
  Shoot(L"pieces");
  EXPECT_EQ(CountMarkPieces(), made) << "a changed mark's pieces are replaced";
  DrawMarksDirectly(false);
  for (int i : {0, 20, 39}) {
    const unsigned tint = At(0.35f, 0.055f + 0.015f * i);
    EXPECT_GT(tint >> 16 & 255, 230u) << "line " << i;
    EXPECT_LT(tint & 255, 200u) << "line " << i;
  }
  EXPECT_EQ(At(0.35f, 0.0625f), 0xffffffu) << "between two lines";
}

// Pen strokes with three points on one line (across, down, aslant, turning back on themselves),
// repeated points and strokes that close on their start draw nothing outside their own box: no
// line runs off from them across the window. Drawn at two zooms, directly and from the layer.
TEST_P(MarkupShots, PenStrokesStayWithinTheirBox) {
  const float blue[4] = {0.10f, 0.20f, 0.85f, 1};
  using Points = std::vector<MarkPoint>;
  const std::vector<Points> strokes = {
      {{0.20f, 0.10f}, {0.30f, 0.10f}, {0.40f, 0.10f}},                                 // across
      {{0.40f, 0.16f}, {0.30f, 0.16f}, {0.20f, 0.16f}, {0.25f, 0.18f}},                 // across, leftwards
      {{0.60f, 0.10f}, {0.60f, 0.20f}, {0.60f, 0.30f}},                                 // down
      {{0.70f, 0.30f}, {0.70f, 0.20f}, {0.70f, 0.10f}},                                 // up
      {{0.20f, 0.30f}, {0.40f, 0.30f}, {0.30f, 0.30f}},                                 // back on itself
      {{0.20f, 0.40f}, {0.25f, 0.45f}, {0.30f, 0.50f}, {0.35f, 0.55f}},                 // aslant
      {{0.50f, 0.40f}, {0.70f, 0.40f}, {0.60f, 0.55f}, {0.50f, 0.40f}},                 // closed
      {{0.20f, 0.65f}, {0.20f, 0.65f}, {0.30f, 0.70f}, {0.30f, 0.70f}, {0.20f, 0.65f}},  // repeated, closed
      {{0.60f, 0.65f}, {0.70f, 0.65f}, {0.70f, 0.75f}, {0.60f, 0.75f}, {0.60f, 0.65f}, {0.70f, 0.65f}},
      {{0.20f, 0.85f}, {0.40f, 0.85f}, {0.20f, 0.85001f}},                              // nearly back
      {{0.50f, 0.85f}, {0.60f, 0.85001f}, {0.70f, 0.85f}},                              // nearly straight
      {{0.80f, 0.85f}, {0.80f, 0.85f}},                                                 // a dot
  };
  gDoc.marks.clear();
  for (const Points& points : strokes) {
    MarkupObject ink = Mark(MarkupKind::Ink, PointsBox(points, 2.0f / 792), blue);
    ink.points = points;
    gDoc.marks.push_back(ink);
  }
  for (double zoom : {0.62, 1.3}) {
    gZoom = zoom;
    for (bool direct : {true, false}) {
      DrawMarksDirectly(direct);
      Shoot(std::wstring(L"pen-lines-") + (direct ? L"direct-" : L"layer-") + std::to_wstring(int(zoom * 100)));
      const PageScreenFrame f = GetPageScreenFrame(ComputePageLayout(), 0);
      // A sharp turn may end in a pointed join a few stroke widths long (the box keeps two).
      const float room = 4 * (f.y1 - f.y0) * 2.0f / 792 + 2;
      size_t blueSeen = 0, astray = 0;
      for (UINT y = static_cast<UINT>(gContentRect.top); y < height; ++y) {
        for (UINT x = static_cast<UINT>(gContentRect.left); x < width; ++x) {
          const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
          if (!(p[0] > 120 && p[2] < 120)) continue;  // blue
          ++blueSeen;
          bool inside = false;
          for (const MarkupObject& m : gDoc.marks) {
            const D2D1_RECT_F r = MarkBoxOnScreen(f, m);
            const float px = static_cast<float>(x), py = static_cast<float>(y);
            inside = inside ||
                     (px + room >= r.left && px <= r.right + room && py + room >= r.top && py <= r.bottom + room);
          }
          if (!inside && ++astray <= 5) ADD_FAILURE() << "a stroke drew at (" << x << ", " << y << "), zoom " << zoom;
        }
      }
      EXPECT_GT(blueSeen, 500u) << "the strokes are not drawn";
      EXPECT_EQ(astray, 0u) << "pixels drawn outside every stroke's box, zoom " << zoom
                            << (direct ? ", directly" : ", from the layer");
    }
  }
  DrawMarksDirectly(false);
}

TEST_P(MarkupShots, WatermarkAndPageNumbers) {
  gDoc.settings.watermarkText = English() ? L"CONFIDENTIAL" : L"内部资料 请勿外传";
  gDoc.settings.pageNumbers = true;
  gDoc.pages[1].rotation = 1;  // the second page is turned: its number stays at the bottom as shown
  gZoom = 0.45;                // the whole first page in view
  Shoot(L"watermark");
  int grey = 0;
  for (float v = 0.1f; v < 0.9f; v += 0.01f)
    for (float u = 0.1f; u < 0.9f; u += 0.01f) {
      const unsigned c = At(u, v);
      if (c != 0xffffffu && (c & 255) < 235) ++grey;
    }
  EXPECT_GT(grey, 100) << "no watermark on the page";
  int number = 0;
  for (float v = 1 - 36.0f / 792; v < 1 - 14.0f / 792; v += 0.002f)
    for (float u = 0.45f; u < 0.55f; u += 0.002f)
      if ((At(u, v) & 255) < 170) ++number;  // darker than the watermark
  EXPECT_GT(number, 0) << "no page number above the bottom edge";
}

// A large stamp picture is drawn from a copy of bounded size, and the copies kept for the screen
// stay within their budget however many distinct stamps have been shown: kept whole, 24 stamps of
// 8192 x 2048 held over 1.5 GB for as long as the window was open.
TEST_P(MarkupShots, ManyLargeStampPicturesStayWithinTheirBudget) {
  if (GetParam() != 1.0f) GTEST_SKIP() << "the same at every scale";
  const UINT w = 8192, h = 2048;
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  const std::wstring first = Shots() + L"\\big-stamp-" + tag + L"-0.png";
  {
    std::vector<uint8_t> big(static_cast<size_t>(w) * h * 4, 0);
    for (size_t i = 0; i < big.size(); i += 4) big[i] = 200, big[i + 3] = 255;
    ASSERT_TRUE(WritePngFile(gWicFactory, big.data(), w, h, first));
  }
  ReleaseMarkupBitmaps();
  auto privateBytes = [] {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return static_cast<int64_t>(counters.PrivateUsage);
  };
  const int64_t before = privateBytes();
  std::vector<std::wstring> copies;
  for (int i = 0; i < 24; ++i) {
    copies.push_back(Shots() + L"\\big-stamp-" + tag + L"-" + std::to_wstring(i + 1) + L".png");
    ASSERT_TRUE(CopyFileW(first.c_str(), copies.back().c_str(), FALSE));
    ID2D1Bitmap* bitmap = LoadCachedBitmap(copies.back());
    ASSERT_TRUE(bitmap) << i;
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    EXPECT_LE(static_cast<uint64_t>(size.width) * size.height, kMaxStampScreenPixels);
    EXPECT_NEAR(static_cast<double>(size.width) / size.height, 4.0, 0.01);
  }
  const int64_t grown = privateBytes() - before;
  EXPECT_LT(grown, static_cast<int64_t>(kMaxStampScreenCachePixels * 4) + (256 << 20))
      << "the stamps shown hold " << (grown >> 20) << " MB";
  // The first ones were given up for the later ones, and come back when asked for again.
  EXPECT_TRUE(LoadCachedBitmap(copies.front()));
  ReleaseMarkupBitmaps();
  for (const std::wstring& path : copies) DeleteFileW(path.c_str());
  DeleteFileW(first.c_str());
}

INSTANTIATE_TEST_SUITE_P(Scales, MarkupShots, ::testing::Values(1.0f, 1.5f));

}  // namespace
