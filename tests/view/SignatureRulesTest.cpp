// The plain rules of signatures and tool popups: ink found in tiny synthetic photos, the size of a
// drawn signature's picture, where the popups, their items and the pad's parts lie, and what a
// colour or the background toggle changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "view/SignatureInk.h"
#include "view/ToolPopupRules.h"

namespace {

// A width x height BGRA image of one grey level, with some pixels set to other levels.
struct Photo {
  int width, height;
  // Four bytes a pixel and no padding between rows, so pixel (x, y) starts at byte (y * width + x)
  // * 4. The tests below index the buffer by the same formula.
  std::vector<uint8_t> bgra;
  Photo(int w, int h, uint8_t paper) : width(w), height(h), bgra(static_cast<size_t>(w) * h * 4, paper) {
    // The fill above also wrote the grey level into the alpha bytes. Making them 255 starts the
    // photo fully opaque, so an alpha of 0 seen later must come from the extraction.
    for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
  }
  // Takes the channels in the buffer's order, blue first, and leaves alpha as it was. The
  // coordinates are not checked, so they must lie inside the image.
  void Set(int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  uint8_t Alpha(int x, int y) const { return bgra[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

// The arguments run blue, green, red, which the single-channel cases pin down: a full third
// argument gives 76, the red weight. The results are cut, not rounded, since 587 * 255 / 1000 is
// 149.685 and 149 is expected.
TEST(SignatureInk, LuminanceAndPaperLevel) {
  EXPECT_EQ(PixelLuminance(255, 255, 255), 255);
  EXPECT_EQ(PixelLuminance(0, 0, 255), 76);   // 299 * 255 / 1000
  EXPECT_EQ(PixelLuminance(0, 255, 0), 149);  // 587 * 255 / 1000
  EXPECT_EQ(PixelLuminance(255, 0, 0), 29);

  std::vector<uint64_t> histogram(256, 0);
  histogram[30] = 10;   // ink
  histogram[200] = 90;  // paper: the running sum reaches 80 of 100 here
  EXPECT_EQ(PaperLevel(histogram, 100), 200);
  // With 85 of 100 pixels at level 30, the running sum from the dark end passes 80 before it gets
  // to the brighter level.
  histogram[30] = 85;
  histogram[200] = 15;
  EXPECT_EQ(PaperLevel(histogram, 100), 30) << "mostly dark: the level is found where 80 % is reached";
  // An empty histogram with a total of 100 leaves the sum at 0, and the result falls back to pure
  // white.
  EXPECT_EQ(PaperLevel(std::vector<uint64_t>(256, 0), 100), 255) << "never reached";
}

TEST(SignatureInk, InkOnWhitePaperBecomesOpaqueAndPaperTransparent) {
  Photo photo(60, 40, 250);
  for (int x = 20; x < 40; ++x)
    for (int y = 20; y < 22; ++y) photo.Set(x, y, 40, 30, 20);  // a dark line, luminance 28
  PixelBox keep;
  // The call rewrites the photo in place and reports the box to keep. Only 40 of the 2400 pixels
  // are dark, so the paper level stays 250, and ink has to be more than 40 below it, under 210, to
  // get any alpha.
  ASSERT_TRUE(ExtractSignatureInk(photo.bgra, photo.width, photo.height, &keep));
  // Paper level 250: the line's alpha is 6 * (210 - 28), clamped; paper is fully transparent.
  EXPECT_EQ(photo.Alpha(25, 20), 255);
  // Paper gives 6 * (210 - 250), a negative number, which has to be clamped to 0 and must not wrap
  // round in a byte.
  EXPECT_EQ(photo.Alpha(5, 5), 0);
  // Colours are halved.
  const uint8_t* ink = &photo.bgra[(20 * 60 + 25) * 4];
  EXPECT_EQ(ink[0], 20);
  EXPECT_EQ(ink[1], 15);
  EXPECT_EQ(ink[2], 10);
  // Paper pixels are halved as well, 250 to 125, although their alpha is 0.
  EXPECT_EQ(photo.bgra[(5 * 60 + 5) * 4], 125);
  // The kept box: columns 20..39 and rows 20..21 widened by 12.
  EXPECT_EQ(keep.left, 8);
  // Right and bottom are exclusive: the last ink column 39 plus 12 is 51, so the edge is 52. That
  // makes the box 52 - 8 = 44 wide and 34 - 8 = 26 high.
  EXPECT_EQ(keep.right, 52);
  EXPECT_EQ(keep.top, 8);
  EXPECT_EQ(keep.bottom, 34);

  // The copy has rows of its own, 44 pixels long, so a position in it counts from the box's
  // corner: photo pixel (25, 20) becomes (17, 12).
  std::vector<uint8_t> cut = CopyPixelBox(photo.bgra, photo.width, keep);
  ASSERT_EQ(cut.size(), static_cast<size_t>(44 * 26 * 4));
  EXPECT_EQ(cut[((20 - 8) * 44 + (25 - 8)) * 4 + 3], 255) << "the line inside the cut";
}

TEST(SignatureInk, BoxIsClampedToTheImage) {
  Photo photo(30, 30, 255);
  // Ink touches all four edges, so widening by 12 would give a box from -12 to 42 if it were not
  // cut to the image.
  for (int i = 0; i < 30; ++i) photo.Set(i, i, 0, 0, 0);  // a diagonal from corner to corner
  PixelBox keep;
  ASSERT_TRUE(ExtractSignatureInk(photo.bgra, photo.width, photo.height, &keep));
  EXPECT_EQ(keep.left, 0);
  EXPECT_EQ(keep.top, 0);
  EXPECT_EQ(keep.right, 30);
  EXPECT_EQ(keep.bottom, 30);
}

TEST(SignatureInk, NoInkFound) {
  struct Case {
    const char* name;
    Photo photo;
  };
  // The grey sheet shows that ink is judged against the sheet's own level: at paper level 128 ink
  // would have to be darker than 88, so an even grey holds none.
  std::vector<Case> cases = {{"blank white sheet", Photo(20, 20, 255)}, {"blank grey sheet", Photo(20, 20, 128)}};
  {
    Photo dot(20, 20, 255);
    dot.Set(10, 10, 0, 0, 0);
    // The extent is the distance between the first and last ink positions, which is 0 in both
    // directions for a single pixel.
    cases.push_back({"one dark pixel has no extent", dot});
  }
  {
    Photo line(20, 20, 255);
    // The line spans columns 2 to 17 but only row 10, so its height is 0, and one missing
    // direction is enough to refuse it.
    for (int x = 2; x < 18; ++x) line.Set(x, 10, 0, 0, 0);
    cases.push_back({"a line one pixel high has no extent", line});
  }
  {
    // The 64 faint pixels are 16 % of the sheet, so the paper level stays 250 and each mark's
    // alpha is 6 * (210 - 205) = 30. They cover several columns and rows, so it is the weak alpha
    // that refuses them, not the extent.
    Photo faint(20, 20, 250);
    for (int x = 2; x < 18; ++x)
      for (int y = 5; y < 9; ++y) faint.Set(x, y, 205, 205, 205);  // 45 below the paper: alpha 30
    cases.push_back({"faint marks stay below alpha 61", faint});
  }
  // The reference is not const because the extraction changes the pixels of the case's own photo.
  for (Case& c : cases) {
    PixelBox keep;
    EXPECT_FALSE(ExtractSignatureInk(c.photo.bgra, c.photo.width, c.photo.height, &keep)) << c.name;
  }
}

TEST(SignatureInk, PhotosAreReducedTo1800OnTheLongerSide) {
  struct Case {
    uint32_t w, h, outW, outH;
    // The expected return value: true only when the size was reduced. The output size is filled in
    // either way.
    bool scaled;
  } cases[] = {
      {4000, 3000, 1800, 1350, true},
      {3000, 4000, 1350, 1800, true},
      {1800, 1200, 1800, 1200, false},
      {640, 480, 640, 480, false},
      {20000, 1, 1800, 1, true},  // never zero
  };
  for (const Case& c : cases) {
    // Starting from 0 shows that the sizes are written even when nothing is scaled. For 20000 x 1
    // the short side would be 0.09 and is raised to 1.
    uint32_t w = 0, h = 0;
    EXPECT_EQ(ImportScaledSize(c.w, c.h, &w, &h), c.scaled) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}

// Stroke points are fractions of the writing box. The frame is their bounds widened by 0.03 across
// and 0.06 down, then cut to 0..1. For the two strokes x runs from 0.1 - 0.03 to 0.85 + 0.03, and
// 0.81 * 1536 gives 1244 pixels.
TEST(DrawnSignature, FrameOfTheStrokes) {
  struct Case {
    const char* name;
    std::vector<PadStroke> strokes;
    float scale;
    int width, height;
    float x0, y0, x1, y1;
  } cases[] = {
      {"a tap in the middle", {{{0.5f, 0.5f}}}, 1.0f, 92, 72, 0.47f, 0.44f, 0.53f, 0.56f},
      {"a tap at 150 %", {{{0.5f, 0.5f}}}, 1.5f, 92, 72, 0.47f, 0.44f, 0.53f, 0.56f},
      {"corner to corner is clamped", {{{0, 0}, {1, 1}}}, 1.0f, 1536, 600, 0, 0, 1, 1},
      {"two strokes share one frame", {{{0.1f, 0.6f}, {0.2f, 0.3f}}, {{0.6f, 0.4f}, {0.85f, 0.55f}}}, 1.0f,
       1244, 252, 0.07f, 0.24f, 0.88f, 0.66f},
  };
  for (const Case& c : cases) {
    DrawnSignatureFrame f;
    // The writing box is 512 x 200 pixels at 96 dpi.
    ASSERT_TRUE(ComputeDrawnSignatureFrame(c.strokes, 512 * c.scale, 200 * c.scale, c.scale, &f)) << c.name;
    // The full box maps to three picture pixels for each pixel at 96 dpi, 512 * 3 by 200 * 3. The
    // screen scale is divided out, so the same strokes give the same picture at 100 % and 150 %.
    EXPECT_EQ(f.kx, 1536) << c.name;
    EXPECT_EQ(f.ky, 600) << c.name;
    EXPECT_EQ(f.width, c.width) << c.name;
    EXPECT_EQ(f.height, c.height) << c.name;
    EXPECT_NEAR(f.x0, c.x0, 1e-5) << c.name;
    EXPECT_NEAR(f.y0, c.y0, 1e-5) << c.name;
    EXPECT_NEAR(f.x1, c.x1, 1e-5) << c.name;
    EXPECT_NEAR(f.y1, c.y1, 1e-5) << c.name;
  }
  DrawnSignatureFrame f;
  EXPECT_FALSE(ComputeDrawnSignatureFrame({}, 512, 200, 1, &f)) << "no strokes";
  EXPECT_FALSE(ComputeDrawnSignatureFrame({{}, {}}, 512, 200, 1, &f)) << "strokes without points";
  // A 20 x 10 box maps to 60 x 30 picture pixels, so a tap's frame would be only 0.06 * 60 = 3.6
  // pixels wide and 0.12 * 30 = 3.6 high.
  ASSERT_TRUE(ComputeDrawnSignatureFrame({{{0.5f, 0.5f}}}, 20, 10, 1, &f));
  EXPECT_EQ(f.width, 8) << "at least 8 pixels";
  EXPECT_EQ(f.height, 8);
}

TEST(ToolPopupLayout, SignaturePopupRows) {
  const UiRect button{268, 82, 304, 112};
  // Kind 1 is the signature popup. The card opens 8 below the button's bottom, 112 + 8 = 120, and
  // lines up with its left edge; its rows sit 10 inside the card.
  ToolPopupLayout layout = LayoutToolPopup(1, button, 3, 1.0f, 1120);
  ASSERT_EQ(layout.items.size(), 4u) << "three saved signatures and the new-signature row";
  EXPECT_FLOAT_EQ(layout.rect.left, 268);
  EXPECT_FLOAT_EQ(layout.rect.top, 120);
  EXPECT_FLOAT_EQ(layout.rect.right - layout.rect.left, 190);
  EXPECT_FLOAT_EQ(layout.rect.bottom - layout.rect.top, 20 + 4 * 72 + 3 * 6);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(layout.items[i].left, 278);
    EXPECT_FLOAT_EQ(layout.items[i].right, 448);
    // Rows repeat every 78: 72 of height and a gap of 6.
    EXPECT_FLOAT_EQ(layout.items[i].top, 130 + 78.0f * i);
    EXPECT_FLOAT_EQ(layout.items[i].bottom, 202 + 78.0f * i);
  }
  // The last row ends 10 pixels above the card's bottom.
  EXPECT_FLOAT_EQ(layout.items.back().bottom, layout.rect.bottom - 10);

  // The button's rectangle is already in screen pixels and is not scaled; the card's own measures
  // are: 190 * 1.5 = 285 wide and (20 + 72) * 1.5 = 138 high.
  ToolPopupLayout empty = LayoutToolPopup(1, button, 0, 1.5f, 1680);
  ASSERT_EQ(empty.items.size(), 1u) << "without signatures only the new-signature row";
  EXPECT_FLOAT_EQ(empty.rect.right - empty.rect.left, 285);
  EXPECT_FLOAT_EQ(empty.rect.bottom - empty.rect.top, 138);
  EXPECT_FLOAT_EQ(empty.rect.top, 112 + 12);
}

TEST(ToolPopupLayout, ColourPopupItemsAndRightEdge) {
  ToolPopupLayout layout = LayoutToolPopup(2, UiRect{322, 82, 358, 112}, 0, 1.0f, 1120);
  ASSERT_EQ(layout.items.size(), 7u);
  // Seven swatches of 26, six gaps of 8 and a margin of 10 at both ends make 182 + 48 + 20 = 250.
  EXPECT_FLOAT_EQ(layout.rect.right - layout.rect.left, 250);
  EXPECT_FLOAT_EQ(layout.rect.bottom - layout.rect.top, 46);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(layout.items[i].left, 332 + 34.0f * i);
    EXPECT_FLOAT_EQ(layout.items[i].right - layout.items[i].left, 26);
    EXPECT_FLOAT_EQ(layout.items[i].top, 130);
  }

  // Near the right edge the card and its items move left to end 8 pixels (scaled) before it.
  struct Case {
    int kind;
    float scale, anchorLeft, clientWidth;
  } cases[] = {{2, 1.0f, 900, 1000}, {2, 1.5f, 1400, 1500}, {1, 1.0f, 950, 1000}, {1, 1.5f, 1450, 1500}};
  for (const Case& c : cases) {
    ToolPopupLayout shifted = LayoutToolPopup(c.kind, UiRect{c.anchorLeft, 82, c.anchorLeft + 36, 112}, 2, c.scale,
                                              c.clientWidth);
    // The same popup in a window too wide to push it serves as the reference for how far the card
    // moved.
    ToolPopupLayout unshifted = LayoutToolPopup(c.kind, UiRect{c.anchorLeft, 82, c.anchorLeft + 36, 112}, 2, c.scale,
                                                100000);
    EXPECT_FLOAT_EQ(shifted.rect.right, c.clientWidth - 8 * c.scale) << c.kind << " at " << c.scale;
    const float moved = unshifted.rect.left - shifted.rect.left;
    EXPECT_GT(moved, 0);
    // The items have to move by the same distance as the card, or clicks would be tested against
    // places where nothing is drawn. In the first case the card would end at 1150 and is moved 158
    // left to end at 992.
    for (size_t i = 0; i < shifted.items.size(); ++i)
      EXPECT_FLOAT_EQ(unshifted.items[i].left - shifted.items[i].left, moved);
  }
}

TEST(ToolPopupLayout, ItemUnderThePoint) {
  ToolPopupLayout layout = LayoutToolPopup(1, UiRect{0, 0, 36, 30}, 2, 1.0f, 1000);
  // Rows: y 48..120, 126..198, 204..276; x 10..180.
  struct Case {
    float x, y;
    int item;
  } cases[] = {
      {10, 48, 0},    {179.9f, 119.9f, 0}, {180, 60, -1}, {50, 120, -1},  // half-open edges
      {50, 123, -1},  // the gap between two rows
      {50, 126, 1},   {50, 250, 2},        {5, 60, -1},   {50, 300, -1},
  };
  // An item holds its left and top edges but not its right and bottom ones, and -1 means that no
  // item is hit.
  for (const Case& c : cases) EXPECT_EQ(PopupItemAt(layout.items, c.x, c.y), c.item) << c.x << "," << c.y;
  // Overlapping items: the last one wins.
  std::vector<UiRect> overlapping = {{0, 0, 10, 10}, {5, 5, 15, 15}};
  EXPECT_EQ(PopupItemAt(overlapping, 7, 7), 1);
}

TEST(ToolPopupColours, WhatAColourChanges) {
  auto mark = [](MarkupKind kind) {
    MarkupObject m;
    m.kind = kind;
    return m;
  };
  // The cases below keep pointers to these marks, so they have to outlive the table.
  const MarkupObject highlight = mark(MarkupKind::Highlight), text = mark(MarkupKind::FreeText),
                     ink = mark(MarkupKind::Ink), stamp = mark(MarkupKind::ImageStamp),
                     note = mark(MarkupKind::Note), redaction = mark(MarkupKind::Redaction),
                     ellipse = mark(MarkupKind::Ellipse);
  struct Case {
    const char* name;
    const MarkupObject* selected;
    ToolKind tool;
    bool busy;
    bool recolour;
    // The default colour that the choice also sets. A mark that can take a colour decides it by
    // its kind, whatever the tool; with no mark or an image stamp the tool decides. So a note mark
    // gives the pen slot, but the note tool alone gives the text slot.
    ColorSlot slot;
  } cases[] = {
      {"highlight mark", &highlight, ToolKind::Select, false, true, ColorSlot::Highlight},
      {"text mark", &text, ToolKind::Pen, false, true, ColorSlot::Text},
      {"ink mark", &ink, ToolKind::Select, false, true, ColorSlot::Pen},
      {"note mark takes the pen colour", &note, ToolKind::Note, false, true, ColorSlot::Pen},
      {"redaction mark", &redaction, ToolKind::Select, false, true, ColorSlot::Pen},
      {"ellipse mark", &ellipse, ToolKind::Select, false, true, ColorSlot::Pen},
      {"image stamp: only the tool's default", &stamp, ToolKind::Highlight, false, false, ColorSlot::Highlight},
      {"image stamp with the select tool", &stamp, ToolKind::Select, false, false, ColorSlot::Text},
      {"no mark, pen", nullptr, ToolKind::Pen, false, false, ColorSlot::Pen},
      {"no mark, arrow", nullptr, ToolKind::Arrow, false, false, ColorSlot::Pen},
      {"no mark, box", nullptr, ToolKind::Box, false, false, ColorSlot::Pen},
      {"no mark, oval", nullptr, ToolKind::Oval, false, false, ColorSlot::Pen},
      {"no mark, note tool", nullptr, ToolKind::Note, false, false, ColorSlot::Text},
      {"no mark, redact tool", nullptr, ToolKind::Redact, false, false, ColorSlot::Text},
      {"no mark, text", nullptr, ToolKind::Text, false, false, ColorSlot::Text},
      {"busy: the mark is left alone", &ink, ToolKind::Select, true, false, ColorSlot::Pen},
      {"busy: text mark left alone", &text, ToolKind::Select, true, false, ColorSlot::Text},
  };
  for (const Case& c : cases) {
    // Being busy stops only the recolouring. The ink case shows that the slot still follows the
    // mark: the select tool by itself would give the text slot.
    ColorChoice choice = ChooseColorTarget(c.selected, c.tool, c.busy);
    EXPECT_EQ(choice.recolourMark, c.recolour) << c.name;
    EXPECT_EQ(choice.slot, c.slot) << c.name;
  }
}

TEST(ToolPopupColours, BackgroundToggle) {
  MarkupObject text;
  text.kind = MarkupKind::FreeText;
  MarkupObject ink;
  ink.kind = MarkupKind::Ink;
  EXPECT_EQ(ChooseBackgroundToggle(&text, false), BackgroundToggle::FlipMark);
  EXPECT_EQ(ChooseBackgroundToggle(&text, true), BackgroundToggle::Nothing) << "no document change while busy";
  EXPECT_EQ(ChooseBackgroundToggle(&ink, false), BackgroundToggle::FlipDefault);
  EXPECT_EQ(ChooseBackgroundToggle(nullptr, false), BackgroundToggle::FlipDefault);
  // Flipping the default for new text touches no mark, so it is allowed while busy.
  EXPECT_EQ(ChooseBackgroundToggle(nullptr, true), BackgroundToggle::FlipDefault);

  // The toggle shows the selected text box's background, else the default for new text.
  text.filled = true;
  // Each text case passes the opposite default, so the result can only come from the mark's own
  // background.
  EXPECT_TRUE(BackgroundToggleOn(&text, false));
  text.filled = false;
  EXPECT_FALSE(BackgroundToggleOn(&text, true));
  EXPECT_TRUE(BackgroundToggleOn(&ink, true));
  EXPECT_FALSE(BackgroundToggleOn(nullptr, false));
}

TEST(SignaturePadLayout, CardBoxAndButtons) {
  struct Case {
    double w, h;
    // The odd window size gives halves that round up: (1121 - 560) / 2 = 280.5 becomes 281. In the
    // 500 x 300 window the card is larger than the window and stays centred, with its corner at
    // (-30, -34).
    float scale;
  } cases[] = {{1120, 760, 1.0f}, {1121, 761, 1.0f}, {1680, 1140, 1.5f}, {500, 300, 1.0f}};
  for (const Case& c : cases) {
    const float s = c.scale;
    // The label widths decide the button widths: 60 + 32 = 92 passes the minimum of 84, while 30 +
    // 32 = 62 is raised to it.
    const float labels[4] = {60 * s, 30 * s, 30 * s, 30 * s};
    PadLayout pad = ComputePadLayout(c.w, c.h, s, labels);
    EXPECT_FLOAT_EQ(pad.card.left, std::round((c.w - 560 * s) / 2)) << c.w;
    EXPECT_FLOAT_EQ(pad.card.top, std::round((c.h - 368 * s) / 2)) << c.w;
    EXPECT_FLOAT_EQ(pad.card.right - pad.card.left, 560 * s);
    EXPECT_FLOAT_EQ(pad.card.bottom - pad.card.top, 368 * s);
    EXPECT_FLOAT_EQ(pad.box.left, pad.card.left + 24 * s);
    EXPECT_FLOAT_EQ(pad.box.right, pad.card.right - 24 * s);
    EXPECT_FLOAT_EQ(pad.box.top, pad.card.top + 92 * s);
    // The box is 560 - 48 = 512 wide and 292 - 92 = 200 high before scaling, the same writing box
    // that the drawn signature's frame is computed from above.
    EXPECT_FLOAT_EQ(pad.box.bottom, pad.card.top + 292 * s);
    // "从照片导入…" at the left: label + 32; the others the 84 minimum, right-aligned, 10 apart.
    EXPECT_FLOAT_EQ(pad.buttons[0].left, pad.card.left + 24 * s);
    EXPECT_FLOAT_EQ(pad.buttons[0].right - pad.buttons[0].left, 92 * s);
    EXPECT_FLOAT_EQ(pad.buttons[3].right, pad.card.right - 24 * s);
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(pad.buttons[i].right - pad.buttons[i].left, 84 * s);
    EXPECT_FLOAT_EQ(pad.buttons[2].right, pad.buttons[3].left - 10 * s);
    EXPECT_FLOAT_EQ(pad.buttons[1].right, pad.buttons[2].left - 10 * s);
    for (const UiRect& b : pad.buttons) {
      // The buttons start at 368 - 24 - 32 = 312, which leaves 20 between them and the writing
      // box.
      EXPECT_FLOAT_EQ(b.bottom, pad.card.bottom - 24 * s);
      EXPECT_FLOAT_EQ(b.bottom - b.top, 32 * s);
    }
  }
}

}  // namespace
