// The ink rules on tiny synthetic pixel buffers: what counts as ink, the widened content box,
// and when a page counts as blank.
#include <gtest/gtest.h>

#include <vector>

#include "engine/InkScan.h"

namespace {

// A white BGRA buffer with `padding` spare bytes at the end of every row.
struct Buffer {
  uint32_t w, h;
  size_t stride;
  std::vector<uint8_t> bytes;
  Buffer(uint32_t width, uint32_t height, size_t padding = 0)
      : w(width), h(height), stride(width * 4 + padding), bytes(stride * height, 255) {}
  void Set(uint32_t x, uint32_t y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = &bytes[y * stride + x * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  InkScan Scan() const { return ScanInk(bytes.data(), w, h, stride); }
};

TEST(InkScan, AnyChannelBelowTheThresholdIsInk) {
  struct Case {
    uint8_t b, g, r;
    bool ink;
  } cases[] = {{235, 235, 235, false}, {234, 255, 255, true}, {255, 255, 234, true}, {0, 0, 0, true}};
  for (const Case& c : cases) {
    Buffer buf(3, 3);
    buf.Set(1, 1, c.b, c.g, c.r);
    EXPECT_EQ(buf.Scan().count, c.ink ? 1 : 0) << int(c.b) << "," << int(c.g) << "," << int(c.r);
  }
  // The fourth byte (alpha) is not looked at, nor are the bytes past each row.
  Buffer padded(2, 2, 8);
  padded.bytes[3] = 0;
  padded.bytes[8] = 0;  // padding of row 0
  EXPECT_EQ(padded.Scan().count, 0);
}

TEST(InkScan, ContentBoxIsWidenedAndClamped) {
  Buffer buf(100, 50);
  buf.Set(10, 20, 0, 0, 0);
  buf.Set(59, 29, 0, 0, 0);
  InkScan s = buf.Scan();
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.minCol, 10);
  EXPECT_EQ(s.maxCol, 59);
  EXPECT_EQ(s.minRow, 20);
  EXPECT_EQ(s.maxRow, 29);
  FloatRect box;
  ASSERT_TRUE(InkBox(s, box));
  EXPECT_FLOAT_EQ(box.x0, 0.10f - 0.012f);
  EXPECT_FLOAT_EQ(box.y0, 0.40f - 0.012f);
  EXPECT_FLOAT_EQ(box.x1, 0.60f + 0.012f);
  EXPECT_FLOAT_EQ(box.y1, 0.60f + 0.012f);

  Buffer corner(10, 10);
  corner.Set(0, 9, 0, 0, 0);
  ASSERT_TRUE(InkBox(corner.Scan(), box));
  EXPECT_FLOAT_EQ(box.x0, 0.0f);
  EXPECT_FLOAT_EQ(box.y1, 1.0f);

  Buffer white(4, 4);
  FloatRect untouched{0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_FALSE(InkBox(white.Scan(), untouched));
  EXPECT_FLOAT_EQ(untouched.x0, 0.1f);
}

// Dots of a w x h block with its top-left corner at (x, y).
std::vector<std::pair<uint32_t, uint32_t>> Block(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  std::vector<std::pair<uint32_t, uint32_t>> dots;
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) dots.emplace_back(x + i, y + j);
  return dots;
}

TEST(InkScan, BlankPageRule) {
  // On a render of 1200 pixels a side, as the blank scan makes them.
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> dots;
    bool blank;
  } cases[] = {
      {"all white", {}, true},
      {"one dark pixel in a corner", {{0, 0}}, true},
      {"one dark pixel in the opposite corner", {{1199, 1199}}, true},
      {"one dark pixel on the middle of an edge", {{600, 0}}, true},
      {"one dark pixel in the middle", {{600, 600}}, false},
      {"one dark pixel a little inside the edge", {{600, 40}}, false},
      {"24 pixels in a corner", Block(0, 0, 4, 6), true},
      {"25 pixels in a corner", Block(0, 0, 5, 5), false},
      {"two specks at both ends of an edge", {{0, 0}, {1199, 0}}, false},
  };
  for (const Case& c : cases) {
    Buffer buf(1200, 1200);
    for (auto [x, y] : c.dots) buf.Set(x, y, 0, 0, 0);
    EXPECT_EQ(IsBlankByInk(buf.Scan()), c.blank) << c.name;
  }
  // A bitmap without rows is blank.
  EXPECT_TRUE(IsBlankByInk(ScanInk(nullptr, 10, 0, 40)));
}

}  // namespace
