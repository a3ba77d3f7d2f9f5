// The pieces that write markup, watermark and page numbers into a saved page: page frames, image
// placement, the raster kit, the content of each appearance kind, the annotation dictionaries and
// the placement that keeps overlays upright on pages the user turned.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>
#include <vector>

#include "engine/guards/Bounds.h"
#include "engine/MarkupRecord.h"
#include "engine/PageServices.h"
#include "output/MarkupAnnotations.h"
#include "output/MarkupAppearances.h"
#include "output/Overlays.h"
#include "output/PageFrame.h"
#include "output/RasterKit.h"
#include "output/TextUtf8.h"
#include "OutputTestImages.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

QPDFObjectHandle Parse(const std::string& text) { return QPDFObjectHandle::parse(text); }

// A document of pages made from the given page dictionaries (object text).
std::vector<QPDFPageObjectHelper> AddPages(QPDF& pdf, const std::vector<std::string>& pages) {
  // A QPDF object holds no document until emptyPDF sets one up, so this comes before the page
  // helper and the indirect objects. The handles returned belong to `pdf`, so the caller has to
  // keep it alive as long as it uses the pages.
  pdf.emptyPDF();
  QPDFPageDocumentHelper doc(pdf);
  // The `false` appends instead of inserting at the front, so the pages come back in the order of
  // `pages`, and tests can index them by that order.
  for (const std::string& text : pages) doc.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(Parse(text))), false);
  return doc.getAllPages();
}

TEST(PageFrame, RotationAndBoxOfAPage) {
  // `rotation` counts clockwise quarter turns in 0..3, while width and height are those of the
  // displayed page, so they swap on odd turns. Angles are cut down to whole quarters and wrapped:
  // 135 gives 1, 450 gives 5 and so 1, -90 gives 3. The real number 90.0 counts as no rotation.
  // Corners given in reverse are put in order. A crop box is clipped to the media box ([-10 50 100
  // 300] becomes [0 50 100 200]), one wholly outside it is taken as it stands, and one with three
  // numbers is ignored.
  struct Case {
    const char* page;
    int rotation;
    double x0, y0, x1, y1, width, height;
  } cases[] = {
      {"<< /Type /Page /MediaBox [0 0 200 100] /Rotate 45 >>", 0, 0, 0, 200, 100, 200, 100},
      {"<< /Type /Page /MediaBox [0 0 200 100] /Rotate -90 >>", 3, 0, 0, 200, 100, 100, 200},
      {"<< /Type /Page /MediaBox [0 0 200 100] /Rotate 450 >>", 1, 0, 0, 200, 100, 100, 200},
      {"<< /Type /Page /MediaBox [0 0 200 100] /Rotate 135 >>", 1, 0, 0, 200, 100, 100, 200},
      {"<< /Type /Page /MediaBox [0 0 200 100] /Rotate 90.0 >>", 0, 0, 0, 200, 100, 200, 100},
      {"<< /Type /Page /MediaBox [200 100 0 0] >>", 0, 0, 0, 200, 100, 200, 100},
      {"<< /Type /Page /MediaBox [0 0 200 200] /CropBox [300 300 400 450] >>", 0, 300, 300, 400, 450, 100, 150},
      {"<< /Type /Page /MediaBox [0 0 200 200] /CropBox [-10 50 100 300] /Rotate 270 >>", 3, 0, 50, 100, 200, 150, 100},
      {"<< /Type /Page /MediaBox [0 0 200 200] /CropBox [1 2 3] >>", 0, 0, 0, 200, 200, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // A new document for each case, declared ahead of the frame because the page handle read in
    // the next statement depends on it.
    QPDF pdf;
    PageFrame f = GetPageFrame(AddPages(pdf, {c.page}).front());
    EXPECT_EQ(f.rotation, c.rotation);
    EXPECT_DOUBLE_EQ(f.x0, c.x0);
    EXPECT_DOUBLE_EQ(f.y0, c.y0);
    EXPECT_DOUBLE_EQ(f.x1, c.x1);
    EXPECT_DOUBLE_EQ(f.y1, c.y1);
    EXPECT_DOUBLE_EQ(f.width, c.width);
    EXPECT_DOUBLE_EQ(f.height, c.height);
  }
}

TEST(PageFrame, FractionsMapToTheCornerDisplayedThere) {
  // Box [10 20 110 220]: (0, 0) is the displayed top-left corner, (1, 0) the top-right one.
  struct Case {
    // The fraction x runs to the right and y downwards on the displayed page. With rotation 1, x
    // moves up user space and y moves right: (0.25, 0.25) is 10 + 0.25 * 100 = 35 across and 20 +
    // 0.25 * 200 = 70 up. Unturned, the same fraction is at y = 220 - 50 = 170.
    int rotation;
    double topLeft[2], topRight[2], middle[2];
  } cases[] = {
      {0, {10, 220}, {110, 220}, {35, 170}},
      {1, {10, 20}, {10, 220}, {35, 70}},
      {2, {110, 20}, {10, 20}, {85, 70}},
      {3, {110, 220}, {110, 20}, {85, 170}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    // MakePageFrame takes degrees, unlike the frame's `rotation` field, which holds quarter turns.
    PageFrame f = MakePageFrame(10, 20, 110, 220, 90 * c.rotation);
    double x = 0, y = 0;
    MapPagePoint(f, 0, 0, x, y);
    EXPECT_DOUBLE_EQ(x, c.topLeft[0]);
    EXPECT_DOUBLE_EQ(y, c.topLeft[1]);
    MapPagePoint(f, 1, 0, x, y);
    EXPECT_DOUBLE_EQ(x, c.topRight[0]);
    EXPECT_DOUBLE_EQ(y, c.topRight[1]);
    // The overload for a stored mark point. 0.25 is exact as a float, so widening it to double
    // adds no error and the strict comparison holds.
    MapPagePoint(f, std::pair<float, float>(0.25f, 0.25f), x, y);
    EXPECT_DOUBLE_EQ(x, c.middle[0]);
    EXPECT_DOUBLE_EQ(y, c.middle[1]);
  }
}

TEST(PageFrame, ImagesFillTheirRectTurnedClockwise) {
  // The six numbers map the unit square of the image onto the page. One clockwise turn, "0 -200
  // 100 0 0 200", sends the image's top-left corner (0, 1) to (100, 200), the top right of the
  // page. What counts is the image's turns less those of the page, modulo 4: page 1 with image 0
  // gives 3 and so the same matrix as {0, 3}, and page 3 with image 3 cancels out to an upright
  // one.
  struct Case {
    int pageRotation, turns;
    const char* op;
  } cases[] = {
      {0, 0, "q 100.0000 0.0000 0.0000 200.0000 0.0000 0.0000 cm /TsA Do Q\n"},
      {0, 1, "q 0.0000 -200.0000 100.0000 0.0000 0.0000 200.0000 cm /TsA Do Q\n"},
      {0, 2, "q -100.0000 0.0000 0.0000 -200.0000 100.0000 200.0000 cm /TsA Do Q\n"},
      {0, 3, "q 0.0000 200.0000 -100.0000 0.0000 100.0000 0.0000 cm /TsA Do Q\n"},
      {0, 5, "q 0.0000 -200.0000 100.0000 0.0000 0.0000 200.0000 cm /TsA Do Q\n"},
      // A page turned by its own /Rotate 90: the left edge of user space is displayed on top.
      {1, 0, "q 0.0000 200.0000 -100.0000 0.0000 100.0000 0.0000 cm /TsA Do Q\n"},
      {2, 0, "q -100.0000 0.0000 0.0000 -200.0000 100.0000 200.0000 cm /TsA Do Q\n"},
      {3, 3, "q 100.0000 0.0000 0.0000 200.0000 0.0000 0.0000 cm /TsA Do Q\n"},
      {3, 1, "q -100.0000 0.0000 0.0000 -200.0000 100.0000 200.0000 cm /TsA Do Q\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pageRotation << "/" << c.turns);
    PageFrame f = MakePageFrame(0, 0, 100, 200, 90 * c.pageRotation);
    EXPECT_EQ(PlaceImageOp(f, FloatRect{0, 0, 1, 1}, c.turns, "/TsA"), c.op);
  }
  // A part of the page: the rect (0.1, 0.2)-(0.5, 0.6) of an unrotated page.
  PageFrame f = MakePageFrame(0, 0, 100, 200, 0);
  // Width is 0.4 * 100 = 40 and height 0.5 * 200 = 100. Fractions count from the top but PDF space
  // from the bottom, so the origin comes from the lower edge of the rect: 200 - 0.75 * 200 = 50.
  EXPECT_EQ(PlaceImageOp(f, FloatRect{0.1f, 0.25f, 0.5f, 0.75f}, 0, "/TsIm1"),
            "q 40.0000 0.0000 0.0000 100.0000 10.0000 50.0000 cm /TsIm1 Do Q\n");
  double w = 0, h = 0;
  RectSizePt(f, FloatRect{0, 0, 0.5f, 0.25f}, 0, w, h);
  EXPECT_DOUBLE_EQ(w, 50);
  EXPECT_DOUBLE_EQ(h, 50);
  // The rect measures 50 x 100 points on the page. An odd number of turns swaps the sides, giving
  // the size the content has before it is turned: 100 x 50.
  RectSizePt(f, FloatRect{0, 0, 0.5f, 0.5f}, 3, w, h);
  EXPECT_DOUBLE_EQ(w, 100);
  EXPECT_DOUBLE_EQ(h, 50);
}

TEST(RasterKit, PixelsAreUnpremultiplied) {
  // Four pixels in B, G, R, A order: fully transparent, opaque, half covered, and one whose blue
  // exceeds its alpha. The first must come out black without a division by its zero alpha. In the
  // third, blue 64 * 255 / 128 = 127.5 rounds to 128. In the last, green 7 * 255 / 100 = 17.85
  // rounds to 18, and blue would be 510 and is held at 255.
  const uint8_t bgra[] = {0, 0, 0, 0,  10, 20, 30, 255,  64, 0, 128, 128,  200, 7, 100, 100};
  RasterImage image;
  UnpremultiplyBgra(bgra, 4, 1, image);
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.height, 1u);
  // The explicit length is needed because the data begins with zero bytes, at which a plain C
  // string would end.
  const std::string rgb("\0\0\0" "\x1e\x14\x0a" "\xff\x00\x80" "\xff\x12\xff", 12);
  EXPECT_EQ(image.rgb, rgb);
  EXPECT_EQ(image.alpha, std::string("\x00\xff\x80\x64", 4));
}

TEST(RasterKit, Base64WithoutLineBreaks) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("a"), "YQ==");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  // 300 bytes are 100 groups of three, so 400 characters without padding. That is well past the
  // line length at which some encoders insert breaks, and a break would end up inside the record
  // that carries the picture.
  std::string long_text = Base64Encode(std::string(300, 'x'));
  EXPECT_EQ(long_text.size(), 400u);
  EXPECT_EQ(long_text.find_first_of("\r\n"), std::string::npos);
}

// The calls pass the same page yet must give different names, so a name handed out once is not
// handed out again. Gaps are used up first: 1 is taken, 2 is free, 3 is taken, then 4 and 5
// follow.
TEST(RasterKit, ImageNamesSkipThoseOfThePage) {
  PageOverlay page;
  page.existingNames = {"/TsIm1", "/TsIm3"};
  EXPECT_EQ(NextImageName(page), "/TsIm2");
  EXPECT_EQ(NextImageName(page), "/TsIm4");
  EXPECT_EQ(NextImageName(page), "/TsIm5");
}

TEST(RasterKit, MergedResourcesLeaveSharedDictionariesAlone) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle object = QPDFObjectHandle::newInteger(7);
  ObjectMap map{{"/TsIm1", object}};

  QPDFObjectHandle resources = Parse("<< /Font << >> >>");
  // An empty map leaves the resources as they are and does not add an empty /XObject.
  MergeResources(resources, "/XObject", {});
  EXPECT_FALSE(resources.hasKey("/XObject"));

  // An indirect dictionary may also be in use by other pages. Merging therefore puts a direct copy
  // into these resources, with the old /Im0 and the new name, and leaves the shared object without
  // /TsIm1.
  QPDFObjectHandle shared = pdf.makeIndirectObject(Parse("<< /Im0 1 >>"));
  resources.replaceKey("/XObject", shared);
  MergeResources(resources, "/XObject", map);
  EXPECT_FALSE(shared.hasKey("/TsIm1"));
  EXPECT_FALSE(resources.getKey("/XObject").isIndirect());
  EXPECT_TRUE(resources.getKey("/XObject").hasKey("/Im0"));
  EXPECT_TRUE(resources.getKey("/XObject").hasKey("/TsIm1"));

  // An entry that is not a dictionary has nothing to merge with, so it is replaced by one that
  // holds just the new names.
  resources.replaceKey("/ExtGState", QPDFObjectHandle::newInteger(3));
  MergeResources(resources, "/ExtGState", map);
  EXPECT_EQ(resources.getKey("/ExtGState").getKeys(), std::set<std::string>{"/TsIm1"});
}

TEST(RasterKit, DrawsAndLoadsPictures) {
  // Declared before the raster and the images, so that it is destroyed after them.
  WicScope com;
  Raster raster;
  RasterImage image;
  bool called = false;
  auto fill = [&](ID2D1RenderTarget* target, IDWriteFactory*) {
    called = true;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush;
    target->CreateSolidColorBrush(D2D1::ColorF(1, 0, 0, 0.5f), &brush);
    target->FillRectangle(D2D1::RectF(0, 0, 2, 2), brush.Get());
  };
  // With a side of zero there is nothing to draw on: the call fails before the callback runs,
  // which `called` shows.
  EXPECT_FALSE(DrawRaster(raster, 0, 4, fill, image));
  EXPECT_FALSE(DrawRaster(raster, 4, 0, fill, image));
  EXPECT_FALSE(called);

  ASSERT_TRUE(DrawRaster(raster, 4, 2, fill, image));
  EXPECT_TRUE(called);
  ASSERT_EQ(image.rgb.size(), 24u);
  ASSERT_EQ(image.alpha.size(), 8u);
  // Half opacity is about 128 of 255, with a little room for the renderer's rounding. The colour
  // bytes below are nevertheless full red, because the premultiplied value is divided by alpha
  // again when the pixels are read out.
  EXPECT_NEAR(static_cast<uint8_t>(image.alpha[0]), 128, 2);
  EXPECT_EQ(static_cast<uint8_t>(image.rgb[0]), 255);
  EXPECT_EQ(static_cast<uint8_t>(image.rgb[1]), 0);
  EXPECT_EQ(static_cast<uint8_t>(image.alpha[3]), 0);  // outside the filled square

  std::wstring folder = MakeTestFolder(L"raster");
  std::wstring png = folder + L"\\halves.png";
  ASSERT_TRUE(WriteTestFile(png, EncodeTestImage(GUID_ContainerFormatPng, 6, 3)));
  RasterImage loaded;
  ASSERT_TRUE(LoadRasterImage(raster, png, loaded));
  EXPECT_EQ(loaded.width, 6u);
  EXPECT_EQ(loaded.height, 3u);
  EXPECT_EQ(loaded.rgb.substr(0, 3), std::string("\xff\x00\x00", 3));   // left half red
  // Offset 15 is pixel 5 at three bytes a pixel, the last one of the six-pixel first row.
  EXPECT_EQ(loaded.rgb.substr(15, 3), std::string("\x00\x00\xff", 3));  // right half blue
  // The two failing loads are given the picture loaded above, and the image object below still
  // expects its 6 x 3 pixels. A failed load must therefore leave its target as it was.
  EXPECT_FALSE(LoadRasterImage(raster, folder + L"\\missing.png", loaded));
  ASSERT_TRUE(WriteTestFile(folder + L"\\broken.png", "\x89PNG not really"));
  EXPECT_FALSE(LoadRasterImage(raster, folder + L"\\broken.png", loaded));

  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle xobject = MakeImageXObject(pdf, loaded);
  EXPECT_EQ(xobject.getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
  EXPECT_EQ(xobject.getDict().getKey("/Width").getIntValue(), 6);
  // Raw stream data is what is stored before any filter is undone: 6 * 3 * 3 = 54 bytes of plain
  // RGB. The soft mask holds one byte a pixel, so 18.
  EXPECT_EQ(xobject.getRawStreamData()->getSize(), 54u);
  QPDFObjectHandle mask = xobject.getDict().getKey("/SMask");
  ASSERT_TRUE(mask.isStream());
  EXPECT_EQ(mask.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
  EXPECT_EQ(mask.getDict().getKey("/BitsPerComponent").getIntValue(), 8);
  EXPECT_EQ(mask.getRawStreamData()->getSize(), 18u);
}

// Builds a mark the way the window holds it: positions as fractions of the displayed page, counted
// from the top left, colours from 0 to 1, and the stroke as a fraction of the page height. On a
// page 100 points high the default 0.0028 is 0.28 points.
MarkupObject Mark(MarkupKind kind, std::vector<FloatRect> rects, std::vector<std::pair<float, float>> points,
                  float r, float g, float b, float stroke = 0.0028f) {
  MarkupObject m;
  m.kind = kind;
  m.rects = std::move(rects);
  m.points = std::move(points);
  m.color[0] = r;
  m.color[1] = g;
  m.color[2] = b;
  m.strokeWidth = stroke;
  return m;
}

// The exact content of each vector appearance on a 200 x 100 page, where the fraction (fx, fy) is
// the point (200 fx, 100 - 100 fy).
TEST(MarkupAppearances, ContentOfEachKind) {
  const PageFrame f = MakePageFrame(0, 0, 200, 100, 0);
  // The first rect spans y 0.2 to 0.3, so its lower edge is 100 - 30 = 70 and its height 10. Both
  // lines are filled under one /TsHL graphics state, a name the resources of the appearance have
  // to define.
  EXPECT_EQ(HighlightContent(f, Mark(MarkupKind::Highlight, {{0.1f, 0.2f, 0.5f, 0.3f}, {0.1f, 0.4f, 0.3f, 0.5f}}, {},
                                     1, 0.85f, 0.1f)),
            "q /TsHL gs 1.000 0.850 0.100 rg\n20.000 70.000 80.000 10.000 re f\n20.000 50.000 40.000 10.000 re f\nQ\n");
  // The one-point border is drawn half a point inside the 40 x 40 square, so its outer edge meets
  // the edge of the fill. The three text lines scale with the note: x runs from 20 + 0.22 * 40 =
  // 28.8 to 20 + 0.78 * 40 = 51.2, and they lie 0.18 * 40 = 7.2 points apart.
  EXPECT_EQ(NoteContent(f, {0.1f, 0.2f, 0.3f, 0.6f}),
            "q 1 0.86 0.25 rg 20.000 40.000 40.000 40.000 re f 0.75 0.58 0.05 RG 1 w 20.500 40.500 39.000 39.000 re S\n"
            "0.45 0.33 0 RG 1.2 w 28.800 65.600 m 51.200 65.600 l S\n"
            "0.45 0.33 0 RG 1.2 w 28.800 58.400 m 51.200 58.400 l S\n"
            "0.45 0.33 0 RG 1.2 w 28.800 51.200 m 51.200 51.200 l S\nQ\n");
  // An ink mark with one point yields the pen settings but no path. The arrow runs between its
  // first two points and ignores the third, and its head legs reach 7.712 points back and 4.640 to
  // either side. The rectangle's 80 x 30 box is drawn in by half the 2-point stroke to 78 x 28.
  // The ellipse's stroke of 0.1 points is raised to 0.3, and its radii stay 0.5, half of its 1 x 1
  // point box. The offset 0.276 is 0.5 * 0.5523, the usual factor for a quarter circle as a Bézier
  // curve.
  struct Case {
    const char* name;
    MarkupObject mark;
    const char* content;
  } cases[] = {
      {"ink", Mark(MarkupKind::Ink, {{0, 0, 1, 1}}, {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.3f, 0.1f}}, 1, 0, 0, 0.01f),
       "q 1.000 w 1 J 1 j 1.000 0.000 0.000 RG\n20.000 90.000 m\n40.000 70.000 l\n60.000 90.000 l\nS\nQ\n"},
      {"ink of one point", Mark(MarkupKind::Ink, {{0, 0, 1, 1}}, {{0.1f, 0.1f}}, 1, 0, 0, 0.01f),
       "q 1.000 w 1 J 1 j 1.000 0.000 0.000 RG\nQ\n"},
      {"arrow of three points",
       Mark(MarkupKind::Arrow, {{0, 0, 1, 1}}, {{0.1f, 0.5f}, {0.4f, 0.5f}, {0.9f, 0.9f}}, 0, 0, 0, 0.02f),
       "q 2.000 w 1 J 1 j 0.000 0.000 0.000 RG\n"
       "20.000 50.000 m 80.000 50.000 l S 72.288 54.640 m 80.000 50.000 l 72.288 45.360 l S\nQ\n"},
      {"rectangle", Mark(MarkupKind::Rectangle, {{0.5f, 0.1f, 0.9f, 0.4f}}, {}, 0, 0, 1, 0.02f),
       "q 2.000 w 1 J 1 j 0.000 0.000 1.000 RG\n101.000 61.000 78.000 28.000 re S\nQ\n"},
      {"ellipse smaller than its stroke, stroke below 0.3 points",
       Mark(MarkupKind::Ellipse, {{0.5f, 0.5f, 0.505f, 0.51f}}, {}, 0, 0.5f, 0, 0.001f),
       "q 0.300 w 1 J 1 j 0.000 0.500 0.000 RG\n"
       "101.000 49.500 m 101.000 49.776 100.776 50.000 100.500 50.000 c 100.224 50.000 100.000 49.776 100.000 49.500 c\n"
       "100.000 49.224 100.224 49.000 100.500 49.000 c 100.776 49.000 101.000 49.224 101.000 49.500 c S\nQ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StrokeContent(f, c.mark), c.content);
  }
}

// One annotation per mark, as other readers need it, with the record this program reads back.
TEST(MarkupAnnotations, DictionaryOfEachKind) {
  QPDF pdf;
  QPDFPageObjectHelper page = AddPages(pdf, {"<< /Type /Page /MediaBox [0 0 200 100] >>"}).front();
  const PageFrame f = GetPageFrame(page);
  AppearanceParts parts;
  parts.content = "q Q\n";

  MarkupObject highlight = Mark(MarkupKind::Highlight, {{0.1f, 0.2f, 0.5f, 0.3f}, {0.1f, 0.4f, 0.3f, 0.5f}}, {}, 1, 0.5f, 0);
  AddMarkupAnnotation(pdf, page, f, highlight, 1, parts, "");
  // An arrow with a single point has a start but no end. It still becomes a /Line with an
  // appearance, but without /L and /LE.
  MarkupObject arrow = Mark(MarkupKind::Arrow, {{0, 0, 1, 1}}, {{0.5f, 0.5f}}, 0, 0, 0, 0.01f);
  AddMarkupAnnotation(pdf, page, f, arrow, 0, parts, "");
  MarkupObject ink = Mark(MarkupKind::Ink, {{0, 0, 1, 1}}, {}, 0, 0, 0);
  AddMarkupAnnotation(pdf, page, f, ink, 0, parts, "");
  MarkupObject stamp = Mark(MarkupKind::ImageStamp, {{0, 0, 0.5f, 0.5f}}, {}, 0, 0, 0);
  stamp.rotation = 3;
  AddMarkupAnnotation(pdf, page, f, stamp, 2, parts, "abc");
  MarkupObject note = Mark(MarkupKind::Note, {{0, 0, 0.1f, 0.1f}}, {}, 0, 0, 0);
  // U+001F is the character that separates the fields of the record, put into the text here to see
  // that it cannot add a field.
  note.text = std::wstring(L"便签") + L'\x1f' + L"!";
  AddMarkupAnnotation(pdf, page, f, note, 0, parts, "");

  QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 5);
  QPDFObjectHandle h = annots.getArrayItem(0);
  EXPECT_EQ(h.getKey("/Subtype").getName(), "/Highlight");
  // Eight numbers for each line of text, in the order top left, top right, bottom left, bottom
  // right. /Rect is the box around both lines: x 20 to 100, y 50 to 80.
  EXPECT_EQ(h.getKey("/QuadPoints").unparse(), "[ 20 80 100 80 20 70 100 70 20 60 60 60 20 50 60 50 ]");
  EXPECT_EQ(h.getKey("/Rect").unparse(), "[ 20 50 100 80 ]");
  EXPECT_EQ(h.getKey("/C").unparse(), "[ 1 0.5 0 ]");
  // 4 is the Print flag: without it, readers leave the annotation off the paper.
  EXPECT_EQ(h.getKey("/F").getIntValue(), 4);
  EXPECT_EQ(h.getKey("/T").getUTF8Value(), "Tessaro");
  QPDFObjectHandle ap = h.getKey("/AP").getKey("/N");
  ASSERT_TRUE(ap.isStream());
  // Readers fit /BBox to /Rect. With both boxes equal, content written in page coordinates is
  // neither moved nor scaled.
  EXPECT_EQ(ap.getDict().getKey("/BBox").unparse(), "[ 20 50 100 80 ]");
  EXPECT_EQ(ap.getDict().getKey("/Subtype").getName(), "/Form");
  EXPECT_FALSE(ap.getDict().getKey("/Resources").hasKey("/XObject"));
  EXPECT_FALSE(h.hasKey("/BS"));
  // Turns are the mark's own plus the user's; sizes in points of the 100-point-high page.
  EXPECT_EQ(h.getKey("/TessaroData").getUTF8Value(),
            ToUtf8(L"TS1\x1f" L"0\x1f" L"1\x1f" L"1.660\x1f" L"1.0000\x1f" L"0.5000\x1f" L"0.0000\x1f" L"0\x1f\x1f\x1f" L"0.280\x1f"));

  QPDFObjectHandle a = annots.getArrayItem(1);
  EXPECT_EQ(a.getKey("/Subtype").getName(), "/Line");
  EXPECT_FALSE(a.hasKey("/L"));
  EXPECT_FALSE(a.hasKey("/LE"));
  EXPECT_EQ(a.getKey("/BS").getKey("/W").unparse(), "1");
  EXPECT_TRUE(a.getKey("/AP").isDictionary());

  QPDFObjectHandle i = annots.getArrayItem(2);
  EXPECT_EQ(i.getKey("/Subtype").getName(), "/Ink");
  EXPECT_EQ(i.getKey("/InkList").unparse(), "[ [ ] ]");
  EXPECT_EQ(i.getKey("/BS").getKey("/W").unparse(), "0.28");

  QPDFObjectHandle s = annots.getArrayItem(3);
  EXPECT_EQ(s.getKey("/Subtype").getName(), "/Stamp");
  std::string record = s.getKey("/TessaroData").getUTF8Value();
  EXPECT_NE(record.find("\x1f" "1\x1f"), std::string::npos);  // (3 + 2) & 3
  EXPECT_NE(record.find("\x1fYWJj\x1f"), std::string::npos);
  EXPECT_FALSE(s.hasKey("/BS"));

  QPDFObjectHandle n = annots.getArrayItem(4);
  EXPECT_EQ(n.getKey("/Subtype").getName(), "/Text");
  EXPECT_EQ(n.getKey("/Name").getName(), "/Note");
  // /Contents keeps the text unchanged, separator included, because other readers show it. Only
  // the copy in the record has to give way.
  EXPECT_EQ(n.getKey("/Contents").getUTF8Value(), ToUtf8(note.text));
  EXPECT_FALSE(n.hasKey("/BS"));
  // The record keeps its twelve fields although the text holds a separator.
  std::string noteRecord = n.getKey("/TessaroData").getUTF8Value();
  // Eleven separators make twelve fields. One more would shift the fields behind the text when the
  // record is split again.
  EXPECT_EQ(std::count(noteRecord.begin(), noteRecord.end(), '\x1f'), 11);
}

// Annotations of other programs stay, and so do the program's own ones whose record is not read
// back when the file is opened (they stay on screen as ordinary annotations, so a save must not
// drop them); an /Annots array shared by two pages is not changed.
TEST(MarkupAnnotations, AnnotationsReadBackAreReplacedOthersKept) {
  QPDF pdf;
  std::vector<QPDFPageObjectHelper> pages =
      AddPages(pdf, {"<< /Type /Page /MediaBox [0 0 200 100] >>", "<< /Type /Page /MediaBox [0 0 200 100] >>"});
  // Makes an annotation carrying a record. The string goes through unparse, so that control
  // characters such as U+001F reach the parser in valid PDF string syntax.
  auto annot = [&](const std::string& subtype, const std::string& record, const std::string& more,
                   const std::string& rect = "/Rect [0 0 10 10]") {
    return pdf.makeIndirectObject(Parse("<< /Type /Annot /Subtype " + subtype + " " + rect + " " + more +
                                        " /TessaroData " + QPDFObjectHandle::newUnicodeString(record).unparse() +
                                        " >>"));
  };
  // A record with its twelve fields, in which just the kind and the picture vary. The picture is
  // the tenth field, Base64 text for stamps and empty otherwise.
  auto record = [](int kind, const std::string& image) {
    std::string r = "TS1\x1f" + std::to_string(kind) + "\x1f" "0\x1f" "12\x1f" "0\x1f" "0\x1f" "0\x1f" "0\x1f" "\x1f";
    return r + image + "\x1f" "1\x1f";
  };
  QPDFObjectHandle square = annot("/Square", record(5, ""), "");
  std::string manyQuads;
  // The `<=` makes one quad more than a mark can hold, which is enough for the annotation not to
  // be read back.
  for (size_t i = 0; i <= kMaxMarkRects; ++i) manyQuads += "0 10 10 10 0 0 10 0 ";
  // Encoding the test picture and decoding it again go through the Windows imaging components,
  // which need COM on this thread first.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  QPDFObjectHandle stamp = annot("/Stamp", record(2, Base64Encode(EncodeTestImage(GUID_ContainerFormatPng, 4, 4))), "");
  QPDFObjectHandle highlight = annot("/Highlight", record(0, ""), "/QuadPoints [0 10 10 10 0 0 10 0]");
  // Readers take a box from any /Rect (one missing or not of four numbers reads as empty), so
  // these are read back too.
  QPDFObjectHandle noRect = annot("/Square", record(5, ""), "", "");
  QPDFObjectHandle twoNumbers = annot("/Square", record(5, ""), "", "/Rect [10 10]");
  const QPDFObjectHandle kept[] = {
      pdf.makeIndirectObject(Parse("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>")),
      annot("/Square", "TS1", ""),                                     // too few fields
      annot("/Square", "TS2" + record(5, "").substr(3), ""),           // another tag
      annot("/Stamp", record(2, ""), ""),                              // a stamp without its picture
      annot("/Stamp", record(2, "YWJj"), ""),                          // a picture that is not one
      annot("/Highlight", record(0, ""), "/QuadPoints [" + manyQuads + "]"),  // more lines than a mark holds
      annot("/Square", record(0, ""), "/QuadPoints [0 10 10 10 0 0 10 0]"),  // lines only on highlights
      annot("/Highlight", record(0, ""), ""),                          // a highlight without lines
      // Readers drop a language tag (between two U+001B) of a text string: fields go missing.
      annot("/Square", "TS1\x1f" "5\x1f" "0\x1f" "12\x1f" "0\x1f\x1b" "en\x1f" "0\x1f" "0\x1f\x1b" "x\x1f\x1f" "1\x1f", ""),
  };
  // Own and foreign entries are mixed, so removal has to keep the order of what stays. Of the 14
  // entries, square, stamp, highlight, noRect and twoNumbers go, which leaves the 9 of `kept`.
  std::vector<QPDFObjectHandle> all{square, kept[0], stamp, highlight, noRect, twoNumbers};
  all.insert(all.end(), std::begin(kept) + 1, std::end(kept));
  QPDFObjectHandle shared = pdf.makeIndirectObject(QPDFObjectHandle::newArray(all));
  for (auto& p : pages) p.getObjectHandle().replaceKey("/Annots", shared);

  RemoveOwnAnnotations(pages[0]);
  QPDFObjectHandle first = pages[0].getObjectHandle().getKey("/Annots");
  ASSERT_EQ(first.getArrayNItems(), static_cast<int>(std::size(kept)));
  // Compared by object number: the entries that stay must be the same objects, since other parts
  // of the document may refer to them.
  for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(first.getArrayItem(static_cast<int>(i)).getObjGen(), kept[i].getObjGen()) << i;
  EXPECT_EQ(shared.getArrayNItems(), static_cast<int>(all.size()));

  AppearanceParts parts;
  parts.content = "q Q\n";
  // The second page still points at the shared array, so adding must first give this page an array
  // of its own. Otherwise the mark would turn up on the first page's old array too.
  AddMarkupAnnotation(pdf, pages[1], GetPageFrame(pages[1]), Mark(MarkupKind::Rectangle, {{0, 0, 1, 1}}, {}, 0, 0, 0),
                      0, parts, "");
  EXPECT_EQ(pages[1].getObjectHandle().getKey("/Annots").getArrayNItems(), static_cast<int>(all.size()) + 1);
  EXPECT_EQ(shared.getArrayNItems(), static_cast<int>(all.size()));
  // What this program writes is read back.
  EXPECT_TRUE(IsReadBackAnnotation(pages[1].getObjectHandle().getKey("/Annots").getArrayItem(static_cast<int>(all.size()))));

  // A page without own annotations keeps its array object.
  QPDFObjectHandle before = pages[0].getObjectHandle().getKey("/Annots");
  RemoveOwnAnnotations(pages[0]);
  EXPECT_TRUE(pages[0].getObjectHandle().getKey("/Annots").isSameObjectAs(before));
}

// Opening reads marks from the first kMaxPageAnnots entries of a page only: a mark past them was
// never in the window, so the save keeps it as it is, unless it names an annotation read earlier,
// which is written once as the window's mark.
TEST(MarkupAnnotations, EntriesPastWhatOpeningReadsStay) {
  QPDF pdf;
  std::vector<QPDFPageObjectHelper> pages = AddPages(pdf, {"<< /Type /Page /MediaBox [0 0 200 100] >>"});
  const std::string record = "TS1\x1f" "5\x1f" "0\x1f" "12\x1f" "0\x1f" "0\x1f" "0\x1f" "0\x1f" "\x1f" "\x1f" "1\x1f";
  const std::string square =
      "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /TessaroData " + QPDFObjectHandle::newUnicodeString(record).unparse() + " >>";
  std::vector<QPDFObjectHandle> all;
  for (int i = 0; i < kMaxPageAnnots; ++i) all.push_back(pdf.makeIndirectObject(Parse(square)));
  // pastDirect is written straight into the array and has no object number, so it cannot be a
  // repeat of an entry read before. For the same reason it is compared by its text below.
  QPDFObjectHandle pastOwn = pdf.makeIndirectObject(Parse(square)), pastDirect = Parse(square);
  all.push_back(pastOwn);
  all.push_back(all[0]);  // read before: one mark
  all.push_back(pastDirect);
  all.push_back(all[7]);
  pages[0].getObjectHandle().replaceKey("/Annots", QPDFObjectHandle::newArray(all));
  // Everything within the limit goes, and so do the later repeats of all[0] and all[7]. If those
  // stayed, the file would hold the old annotation beside the mark written anew from the window.
  // What remains is pastOwn and pastDirect, in that order.
  RemoveOwnAnnotations(pages[0]);
  QPDFObjectHandle left = pages[0].getObjectHandle().getKey("/Annots");
  ASSERT_EQ(left.getArrayNItems(), 2);
  EXPECT_TRUE(left.getArrayItem(0).isSameObjectAs(pastOwn));
  EXPECT_EQ(left.getArrayItem(1).unparse(), pastDirect.unparse());
}

TEST(Overlays, PlacedTurnedBackByTheUsersTurns) {
  const PageFrame a4 = MakePageFrame(0, 0, 595, 842, 0);
  struct Case {
    int turns;
    // Unturned, the box is 80 x 22 points, centred and 14 points above the bottom edge: 0.957245 *
    // 842 = 806 and 0.983373 * 842 = 828. After one clockwise user turn the right edge of the page
    // is displayed at the bottom, so the box lies there, 22 wide and 80 high, from x = 559 to 581
    // of 595. Two turns put it at the top, three at the left.
    double x0, y0, x1, y1;  // the page-number box in the frame's fractions
    // The raster has 1.5 pixels to the point: 842 gives 1263, and 595 gives 892.5, which becomes
    // 892. Odd turns swap the sides, because the watermark is drawn upright as the user sees it.
    uint32_t width, height;  // the watermark raster
  } cases[] = {
      {0, 0.432773, 0.957245, 0.567227, 0.983373, 892, 1263},
      {1, 0.939496, 0.452494, 0.976471, 0.547506, 1263, 892},
      {2, 0.432773, 0.016627, 0.567227, 0.042755, 892, 1263},
      {3, 0.023529, 0.452494, 0.060504, 0.547506, 1263, 892},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turns);
    FloatRect box = PageNumberBox(a4, c.turns);
    EXPECT_NEAR(box.x0, c.x0, 1e-5);
    EXPECT_NEAR(box.y0, c.y0, 1e-5);
    EXPECT_NEAR(box.x1, c.x1, 1e-5);
    EXPECT_NEAR(box.y1, c.y1, 1e-5);
    uint32_t w = 0, h = 0;
    WatermarkRasterSize(a4, c.turns, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // A page turned by its own /Rotate is measured as displayed; rasters stay within 4000 pixels.
  uint32_t w = 0, h = 0;
  // Displayed, this page is 5000 x 100 points, so 7500 x 150 pixels. The limit applies to each
  // side by itself: the width is cut to 4000 while the height stays 150.
  WatermarkRasterSize(MakePageFrame(0, 0, 100, 5000, 90), 0, w, h);
  EXPECT_EQ(w, 4000u);
  EXPECT_EQ(h, 150u);
}

TEST(MarkupAppearances, DeletedSignaturesAreFoundInTheRemovedFolder) {
  std::wstring signatures = MakeTestFolder(L"signatures");
  std::wstring removed = signatures + L"\\removed";
  CreateDirectoryW(removed.c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(removed + L"\\sig-1.png", "x"));
  ASSERT_TRUE(WriteTestFile(signatures + L"\\sig-2.png", "x"));
  // sig-2 exists in both folders, so that the lookup has to choose between them.
  ASSERT_TRUE(WriteTestFile(removed + L"\\sig-2.png", "old"));
  std::wstring elsewhere = MakeTestFolder(L"pictures");

  // The removed folder is a fallback: it is used for sig-1, which is gone from its own place, but
  // not for sig-2, which is still there. sig-3 is in neither folder and comes back unchanged.
  EXPECT_EQ(ResolveStampImagePathIn(signatures + L"\\sig-1.png", signatures), removed + L"\\sig-1.png");
  EXPECT_EQ(ResolveStampImagePathIn(signatures + L"\\sig-2.png", signatures), signatures + L"\\sig-2.png");
  EXPECT_EQ(ResolveStampImagePathIn(signatures + L"\\sig-3.png", signatures), signatures + L"\\sig-3.png");
  // A path outside the signatures folder is left alone even though the removed folder holds a file
  // of that name. Otherwise a missing picture could be replaced by an unrelated signature.
  EXPECT_EQ(ResolveStampImagePathIn(elsewhere + L"\\sig-1.png", signatures), elsewhere + L"\\sig-1.png");
}

}  // namespace
