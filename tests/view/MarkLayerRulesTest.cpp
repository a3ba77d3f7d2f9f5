// The cached layer of a page's marks is drawn again exactly when something it shows changes: each
// drawn field of a mark, the order of the marks and the inputs change the fingerprint; marks of
// other pages and marks drawn outside the layer do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "view/MarkLayerRules.h"
#include "view/MarkupGeometry.h"

namespace {

MarkupObject Mark(int32_t id, MarkupKind kind, int32_t pageId = 7) {
  MarkupObject m;
  m.id = id;
  m.kind = kind;
  m.pageId = pageId;
  m.rects = {FloatRect{0.1f, 0.1f, 0.3f, 0.2f}};
  m.points = {{0.1f, 0.1f}, {0.3f, 0.2f}};
  m.text = L"text";
  m.imagePath = L"C:\\sig-1.png";
  return m;
}

std::vector<MarkupObject> Page() {
  return {Mark(1, MarkupKind::Ink), Mark(2, MarkupKind::FreeText), Mark(3, MarkupKind::Rectangle),
          Mark(4, MarkupKind::Highlight), Mark(5, MarkupKind::ImageStamp), Mark(9, MarkupKind::Ink, 8)};
}

MarkLayerInputs Inputs() {
  MarkLayerInputs in;
  in.pageId = 7;
  in.highlightsInLayer = true;
  return in;
}

uint64_t Fingerprint(const std::vector<MarkupObject>& marks, const MarkLayerInputs& in) {
  return MarkLayerFingerprint(marks, MarksForLayer(marks, in), in);
}

TEST(MarkLayerRules, EveryDrawnChangeGivesAnotherFingerprint) {
  struct Change {
    const char* what;
    std::function<void(std::vector<MarkupObject>&, MarkLayerInputs&)> apply;
  };
  const std::vector<Change> changes = {
      {"colour", [](auto& m, auto&) { m[0].color[1] = 0.5f; }},
      {"opacity of the colour", [](auto& m, auto&) { m[0].color[3] = 0.5f; }},
      {"moved box", [](auto& m, auto&) { m[2].rects[0].x0 += 0.001f; }},
      {"another highlight line", [](auto& m, auto&) { m[3].rects.push_back({0.1f, 0.3f, 0.2f, 0.32f}); }},
      {"ink point", [](auto& m, auto&) { m[0].points[1].second += 0.001f; }},
      {"ink point added", [](auto& m, auto&) { m[0].points.push_back({0.4f, 0.4f}); }},
      {"stroke width", [](auto& m, auto&) { m[2].strokeWidth *= 2; }},
      {"turned text", [](auto& m, auto&) { m[1].rotation = 1; }},
      {"text", [](auto& m, auto&) { m[1].text = L"texT"; }},
      {"text size", [](auto& m, auto&) { m[1].textSize *= 1.1f; }},
      {"white background", [](auto& m, auto&) { m[1].filled = true; }},
      {"picture", [](auto& m, auto&) { m[4].imagePath = L"C:\\sig-2.png"; }},
      {"kind", [](auto& m, auto&) { m[2].kind = MarkupKind::Ellipse; }},
      {"order", [](auto& m, auto&) { std::swap(m[0], m[2]); }},
      {"deleted", [](auto& m, auto&) { m.erase(m.begin() + 2); }},
      {"added", [](auto& m, auto&) { m.push_back(Mark(10, MarkupKind::Arrow)); }},
      {"moved to this page", [](auto& m, auto&) { m[5].pageId = 7; }},
      {"text being edited", [](auto&, auto& in) { in.editingMark = 2; }},
      {"mark under a drag", [](auto&, auto& in) { in.activeMark = 3; }},
      {"night mode", [](auto&, auto& in) { in.night = true; }},
      {"highlights drawn over the page", [](auto&, auto& in) { in.highlightsInLayer = false; }},
      {"window scale", [](auto&, auto& in) { in.scale = 1.5f; }},
  };
  const uint64_t before = Fingerprint(Page(), Inputs());
  for (const Change& c : changes) {
    std::vector<MarkupObject> marks = Page();
    MarkLayerInputs in = Inputs();
    c.apply(marks, in);
    EXPECT_NE(Fingerprint(marks, in), before) << c.what;
  }
}

TEST(MarkLayerRules, WhatTheLayerLeavesOut) {
  std::vector<MarkupObject> marks = Page();
  MarkLayerInputs in = Inputs();
  const uint64_t before = Fingerprint(marks, in);
  // Another page's marks, and a mark without a box, are not this layer's business.
  marks[5].color[0] = 0;
  marks[5].rects[0].x1 = 0.9f;
  marks.push_back(Mark(11, MarkupKind::Ink, 8));
  MarkupObject empty = Mark(12, MarkupKind::Rectangle);
  empty.rects.clear();
  marks.push_back(empty);
  EXPECT_EQ(Fingerprint(marks, in), before);

  in.highlightsInLayer = false;
  in.editingMark = 2;
  in.activeMark = 1;
  EXPECT_EQ(MarksForLayer(marks, in), (std::vector<size_t>{2, 4}));
  // Drawn outside the layer, their changes leave it as it is.
  const uint64_t outside = Fingerprint(marks, in);
  marks[0].points.push_back({0.5f, 0.5f});  // the stroke being drawn
  marks[1].text = L"typed";                 // the text in its editor
  marks[3].color[0] = 0.2f;                 // a highlight blended with the page
  EXPECT_EQ(Fingerprint(marks, in), outside);
  // A free text is left out only while it is the one being edited.
  in.editingMark = 3;
  EXPECT_EQ(MarksForLayer(marks, in), (std::vector<size_t>{1, 2, 4}));
}

// A scroll copies the layer as it was drawn; once the page rests, or the marks change, it is drawn
// again where the page lies.
TEST(MarkLayerRules, WhereWithinAPixelTheLayerIsDrawn) {
  const MarkLayerOffset a{0.25f, 0.5f}, b{0.75f, 0.5f}, c{0.0f, 0.125f};
  MarkLayerPlace place;
  EXPECT_EQ(ChooseMarkLayerOffset(place, 1, a), a) << "nothing drawn yet";
  NoteMarkLayerDrawn(place, 1, a, a);
  EXPECT_EQ(ChooseMarkLayerOffset(place, 1, a), a) << "resting where it was drawn";
  EXPECT_EQ(ChooseMarkLayerOffset(place, 1, b), a) << "moving: copied as drawn";
  EXPECT_EQ(ChooseMarkLayerOffset(place, 2, b), b) << "moving, but the marks changed";
  NoteMarkLayerDrawn(place, 1, a, b);
  EXPECT_EQ(ChooseMarkLayerOffset(place, 1, c), a) << "still moving";
  EXPECT_EQ(ChooseMarkLayerOffset(place, 1, b), b) << "at rest: drawn again, sharp";
  NoteMarkLayerDrawn(place, 1, b, b);
  EXPECT_EQ(place.drawnAt, b);
  EXPECT_EQ(ChooseMarkLayerOffset(place, 1, b), b);
}

// Many marks, or a few that hold much, are drawn through a layer.
TEST(MarkLayerRules, WhichPagesUseALayer) {
  std::vector<MarkupObject> marks = Page();
  EXPECT_FALSE(MarkLayerWanted(marks, {0, 1, 2}));
  EXPECT_TRUE(MarkLayerWanted(marks, {0, 1, 2, 3, 4, 5, 0, 1}));
  marks[1].text = std::wstring(kMarkLayerMinWeight - 4, L'x');  // with its two points and one rectangle: one short
  EXPECT_FALSE(MarkLayerWanted(marks, {1}));
  marks[0].points.assign(1, {0.5f, 0.5f});
  EXPECT_TRUE(MarkLayerWanted(marks, {0, 1}));
}

TEST(MarkLayerRules, LayerSizes) {
  EXPECT_TRUE(MarkLayerSizeAllowed(1200, 1600));
  EXPECT_TRUE(MarkLayerSizeAllowed(4096, 1536));
  EXPECT_FALSE(MarkLayerSizeAllowed(4097, 100));
  EXPECT_FALSE(MarkLayerSizeAllowed(100, 5000));
  EXPECT_FALSE(MarkLayerSizeAllowed(3000, 3000));  // too many pixels for one page
  EXPECT_FALSE(MarkLayerSizeAllowed(0, 100));
  EXPECT_FALSE(MarkLayerSizeAllowed(100, -1));
}

}  // namespace

TEST(MarkLayerRules, AStandInSpreadsTheDrawingOverFrames) {
  const std::vector<size_t> marks(200, 1);
  EXPECT_EQ(MarkLayerStepsNow(marks, 0, 0, false), 200u);  // nothing to show meanwhile
  EXPECT_EQ(MarkLayerStepsNow(marks, 150, 0, false), 50u);
  EXPECT_EQ(MarkLayerStepsNow(marks, 0, 0, true), kMarkLayerCostPerFrame);
  EXPECT_EQ(MarkLayerStepsNow(marks, 190, 0, true), 10u);
  EXPECT_EQ(MarkLayerStepsNow(marks, 0, kMarkLayerCostPerFrame - 3, true), 3u);  // another layer spent the rest
  EXPECT_EQ(MarkLayerStepsNow(marks, 0, kMarkLayerCostPerFrame, true), 0u);
  EXPECT_EQ(MarkLayerStepsNow(marks, 200, 0, true), 0u);
  // Parts of a long stroke cost more: fewer of them fit in a frame, but one always does.
  const std::vector<size_t> parts(40, 16);
  EXPECT_EQ(MarkLayerStepsNow(parts, 0, 0, true), kMarkLayerCostPerFrame / 16);
  EXPECT_EQ(MarkLayerStepsNow(std::vector<size_t>{100, 1}, 0, 0, true), 1u);
  EXPECT_EQ(MarkLayerStepsNow(std::vector<size_t>{100, 1}, 0, 1, true), 0u);
}

TEST(MarkLayerRules, AStepCostsWhatItPaints) {
  auto mark = [](MarkupKind kind) {
    MarkupObject m;
    m.kind = kind;
    m.rects = {FloatRect{0.1f, 0.1f, 0.2f, 0.2f}};
    m.points = {{0.1f, 0.1f}, {0.2f, 0.2f}};
    m.text = L"text";
    return m;
  };
  const struct {
    MarkupKind kind;
    size_t cost;
  } plain[] = {{MarkupKind::Highlight, 1}, {MarkupKind::FreeText, 3}, {MarkupKind::ImageStamp, 1},
               {MarkupKind::Arrow, 1},     {MarkupKind::Rectangle, 1}, {MarkupKind::Ellipse, 1},
               {MarkupKind::Note, 4},      {MarkupKind::Redaction, 1}};
  for (const auto& c : plain) EXPECT_EQ(MarkStepCost(mark(c.kind), 0, 1, 800, 1000), c.cost) << static_cast<int>(c.kind);

  // A handwritten part: 128 segments of a few pixels each.
  MarkupObject hand = mark(MarkupKind::Ink);
  hand.points.clear();
  for (int i = 0; i <= 128; ++i) hand.points.emplace_back(0.3f + 0.003f * static_cast<float>(i), 0.5f);
  EXPECT_EQ(MarkStepCost(hand, 0, 128, 800, 1000), 1u);
  // The same number of segments each running across the page costs many plain shapes, and more on
  // a larger page (longer and wider strokes).
  MarkupObject across = hand;
  for (size_t i = 0; i < across.points.size(); ++i) across.points[i] = {i % 2 ? 0.9f : 0.1f, i % 2 ? 0.9f : 0.1f};
  const size_t fit = MarkStepCost(across, 0, 128, 800, 1000), zoomed = MarkStepCost(across, 0, 128, 1000, 1250);
  EXPECT_GT(fit, 10u);
  EXPECT_LT(fit, kMarkLayerCostPerFrame);  // a part always fits in a frame's share
  EXPECT_GT(zoomed, fit + fit / 2);
  // Only the part's own points count; a range past the end is cut to the points there are.
  EXPECT_EQ(MarkStepCost(across, 0, 64, 800, 1000), (fit + 1) / 2);
  EXPECT_EQ(MarkStepCost(across, 0, 1000, 800, 1000), fit);
}

// A layer is drawn in parts: first what shows (widened to whole pixels, kept within the layer),
// then the bands around it; together they cover every pixel of the layer exactly once.
TEST(MarkLayerRules, TheLayersPartsBeginWithWhatShows) {
  struct Case {
    const char* name;
    float l, t, r, b;
    std::vector<MarkLayerArea> parts;
  };
  const std::vector<Case> cases = {
      {"all shown", -5, -5, 200, 300, {{0, 0, 100, 200}}},
      {"none shown", 0, 250, 100, 400, {{0, 0, 100, 200}}},
      {"nothing", 10, 10, 10, 50, {{0, 0, 100, 200}}},
      {"the top", -10, -10, 150, 80.5f, {{0, 0, 100, 81}, {0, 81, 100, 200}}},
      {"the bottom", 0, 120.2f, 100, 260, {{0, 120, 100, 200}, {0, 0, 100, 120}}},
      {"the middle", 20.5f, 50, 79.5f, 150,
       {{20, 50, 80, 150}, {0, 0, 100, 50}, {0, 150, 100, 200}, {0, 50, 20, 150}, {80, 50, 100, 150}}},
  };
  for (const Case& c : cases) {
    const std::vector<MarkLayerArea> parts = MarkLayerParts(100, 200, c.l, c.t, c.r, c.b);
    EXPECT_EQ(parts, c.parts) << c.name;
    std::vector<int> covered(100 * 200, 0);
    for (const MarkLayerArea& a : parts)
      for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x) ++covered[static_cast<size_t>(y) * 100 + x];
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), 100 * 200) << c.name;
  }
  EXPECT_TRUE(MarkLayerAreaWithin({20, 50, 80, 150}, {20, 50, 80, 150}));
  EXPECT_TRUE(MarkLayerAreaWithin({30, 60, 30, 90}, {0, 0, 10, 10})) << "an empty area";
  EXPECT_FALSE(MarkLayerAreaWithin({20, 49, 80, 150}, {20, 50, 80, 150}));
}
