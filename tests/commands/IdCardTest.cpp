// The ID card copy: the crop frame's limits and resizing, the dialog's rectangles and hit test, the
// crop in photo pixels, the A4 canvas composed on a plain buffer, and two photos made into a page
// that is A4 for pdfinfo, with the front upright and the turned back placed at their rows.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <string>

#include "commands/DocumentCommands.h"
#include "commands/IdCardCopy.h"
#include "commands/IdCardLayout.h"
#include "engine/FileHelpers.h"
#include "engine/Worker.h"
#include "engine/WorkerMessages.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Overlay.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/ViewState.h"
#include "output/ImageToPdfPage.h"
#include "output/OutputFiles.h"
#include "output/TextUtf8.h"
#include "support/HostTools.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

// Builds a frame in the units the tests share: cx and size are fractions of the displayed width,
// cy a fraction of the displayed height. w and h are the photo's own pixels before turning, and
// rotation 1 is a quarter turn clockwise, so a 3000 x 4000 photo with rotation 1 shows as 4000 x
// 3000.
IdCardFrame Frame(int rotation, uint32_t w, uint32_t h, float cx, float cy, float size) {
  IdCardFrame f;
  f.rotation = rotation;
  f.width = w;
  f.height = h;
  f.cx = cx;
  f.cy = cy;
  f.size = size;
  return f;
}

TEST(IdCardFrame, ClampKeepsTheFrameInsideThePhotoAndWithinItsSizes) {
  const float hf09 = 0.9f * 4000 / 3000 / kIdCardRatio;  // frame height of size 0.9 on 4000 x 3000
  // Each row gives a frame and the centre and size expected after clamping. A centre stops half a
  // frame from the edge: at size 0.9 the left limit is 0.9 / 2 = 0.45 and the right one 1 - 0.45 =
  // 0.55. At size 1 only 0.5 is left for cx, which is why 0.2 moves there too.
  struct Row {
    const char* what;
    IdCardFrame in;
    float cx, cy, size;
  } rows[] = {
      {"fits", Frame(0, 4000, 3000, 0.5f, 0.5f, 0.9f), 0.5f, 0.5f, 0.9f},
      {"too small", Frame(0, 4000, 3000, 0.5f, 0.5f, 0.01f), 0.5f, 0.5f, 0.08f},
      {"too large", Frame(0, 4000, 3000, 0.2f, 0.5f, 2.0f), 0.5f, 0.5f, 1.0f},
      {"past the left and bottom", Frame(0, 4000, 3000, -1, 5, 0.9f), 0.45f, 1 - hf09 / 2, 0.9f},
      {"past the right and top", Frame(0, 4000, 3000, 1, -1, 0.9f), 0.55f, hf09 / 2, 0.9f},
      {"turned portrait photo shows landscape", Frame(1, 3000, 4000, -1, 5, 0.9f), 0.45f, 1 - hf09 / 2, 0.9f},
      // A strip wider than any card: the frame cannot be taller than the photo, below the minimum.
      {"very wide photo", Frame(0, 10000, 100, 0.5f, 0.5f, 0.9f), 0.5f, 0.5f, 100 * kIdCardRatio / 10000},
      {"portrait photo, frame as wide as it", Frame(0, 1000, 3000, 0.5f, 0.5f, 1.5f), 0.5f, 0.5f, 1.0f},
  };
  for (const Row& r : rows) {
    IdCardFrame f = r.in;
    ClampIdCardFrame(f);
    EXPECT_NEAR(f.size, r.size, 1e-5) << r.what;
    EXPECT_NEAR(f.cx, r.cx, 1e-5) << r.what;
    EXPECT_NEAR(f.cy, r.cy, 1e-5) << r.what;
    // The frame has the card's proportions in photo pixels.
    float w = 0, h = 0;
    // Size is a fraction of the width and the frame height a fraction of the height, so each must
    // be multiplied by its own displayed side before the two can be compared as a ratio.
    IdCardDisplayedSize(f, w, h);
    EXPECT_NEAR(f.size * w / (IdCardFrameHeight(f, f.size) * h), kIdCardRatio, 1e-3) << r.what;
  }
}

TEST(IdCardFrame, ResizeByHandleKeepsTheTopLeftAndMatchesBothDirections) {
  const IdCardFrame start = Frame(0, 4000, 3000, 0.5f, 0.5f, 0.5f);
  // The resize handle is at the bottom right, so the corner opposite it has to stay put. The
  // corner is derived from the centre because the frame stores no edges.
  const float left = start.cx - start.size / 2, top = start.cy - IdCardFrameHeight(start, start.size) / 2;
  IdCardFrame down = start, across = start;
  ResizeIdCardFrame(down, start, 0, 0.1f);  // straight down
  // A drag of 0.1 down on 3000 rows is 300 pixels of height. Multiplied by the card ratio this is
  // the matching growth in width, and dividing by 4000 turns it into a fraction of the width. The
  // same drag made sideways must therefore give the same frame.
  const float equivalent = 0.1f * kIdCardRatio * 3000 / 4000;
  ResizeIdCardFrame(across, start, equivalent, 0);
  EXPECT_NEAR(down.size, 0.5f + equivalent, 1e-5);
  EXPECT_NEAR(across.size, down.size, 1e-5);
  EXPECT_NEAR(down.cx - down.size / 2, left, 1e-5);
  EXPECT_NEAR(down.cy - IdCardFrameHeight(down, down.size) / 2, top, 1e-5);
  IdCardFrame shrunk = start;
  // Taking 0.9 from a size of 0.5 would make it negative; the resize stops at the minimum instead.
  ResizeIdCardFrame(shrunk, start, -0.9f, -0.9f);
  EXPECT_NEAR(shrunk.size, kIdMinFrame, 1e-6);
  IdCardFrame moved = start;
  // A frame of size 0.5 reaches the right edge with its centre at 1 - 0.25 = 0.75, and the top
  // edge with its centre half its own height down.
  MoveIdCardFrame(moved, start, 5, -5);  // stops at the edges
  EXPECT_NEAR(moved.cx, 0.75f, 1e-6);
  EXPECT_NEAR(moved.cy, IdCardFrameHeight(start, 0.5f) / 2, 1e-6);
}

TEST(IdCardDialog, LayoutAndHitTest) {
  // At 100 %, labels 30 and 28 px wide, in a 1120 x 760 client area.
  IdCardRects r = LayoutIdCardRects(1120, 760, 1.0f, 30, 28);
  // The dialog is 660 x 424 and centred: (1120 - 660) / 2 = 230 and (760 - 424) / 2 = 168. The
  // boxes are 296 wide, 24 in from the sides and 20 apart, and each turn button ends at its box's
  // right edge, 4 above it.
  EXPECT_EQ(r.dialog, (UiRect{230, 168, 890, 592}));
  EXPECT_EQ(r.parts[kIdFrontBox], (UiRect{254, 286, 550, 516}));
  EXPECT_EQ(r.parts[kIdBackBox], (UiRect{570, 286, 866, 516}));
  EXPECT_EQ(r.parts[kIdFrontTurn], (UiRect{516, 258, 550, 282}));
  EXPECT_EQ(r.parts[kIdBackTurn], (UiRect{832, 258, 866, 282}));
  EXPECT_EQ(r.parts[kIdCreate], (UiRect{770, 536, 866, 568}));
  EXPECT_EQ(r.parts[kIdCancel], (UiRect{676, 536, 760, 568}));
  // At 150 % with long labels the buttons grow with their text.
  IdCardRects big = LayoutIdCardRects(1680, 1140, 1.5f, 200, 150);
  // All measures scale by 1.5: 660 x 424 becomes 990 x 636, centred again. Each button is its
  // label plus 48 px, so 200 gives 248 and 150 gives 198, and the gap of 10 between them becomes
  // 15.
  EXPECT_EQ(big.dialog, (UiRect{345, 252, 1335, 888}));
  EXPECT_FLOAT_EQ(big.parts[kIdCreate].right - big.parts[kIdCreate].left, 248);
  EXPECT_FLOAT_EQ(big.parts[kIdCancel].right, big.parts[kIdCreate].left - 15);
  EXPECT_FLOAT_EQ(big.parts[kIdCancel].right - big.parts[kIdCancel].left, 198);

  // front and back say whether that side has a photo; a turn button is hit only when its own side
  // has one. Left and top edges belong to a part and right edges do not, so x = 254 hits the front
  // box while x = 550 misses it.
  struct Hit {
    float x, y;
    bool front, back;
    int part;
  } hits[] = {
      {520, 270, false, false, -1},         {520, 270, true, false, kIdFrontTurn}, {840, 270, true, false, -1},
      {840, 270, false, true, kIdBackTurn}, {254, 286, false, false, kIdFrontBox}, {550, 300, false, false, -1},
      {569, 300, false, false, -1},         {570, 300, false, false, kIdBackBox},  {700, 550, true, true, kIdCancel},
      {865, 567, true, true, kIdCreate},    {866, 550, true, true, -1},            {10, 10, true, true, -1},
  };
  for (const Hit& h : hits) EXPECT_EQ(IdCardHitTestIn(r, h.front, h.back, h.x, h.y), h.part) << h.x << "," << h.y;
}

TEST(IdCardDialog, ADroppedPhotoGoesToItsBoxOrTheEmptySide) {
  IdCardRects r = LayoutIdCardRects(1120, 760, 1.0f, 30, 28);  // front box 254..550, back 570..866
  // The point decides only for the first file of a drop, and only when it lies on a box, even a
  // taken one. Otherwise the file goes to the front if that is empty, else to the back. So a later
  // file at (600, 300) still goes to the empty front.
  struct Row {
    const char* what;
    bool front, back;
    float x, y;
    bool first;
    int side;
  } rows[] = {
      {"empty dialog, outside", false, false, 10, 10, true, 0},
      {"on the back box", false, false, 600, 300, true, 1},
      {"on the front box", false, false, 300, 300, true, 0},
      {"outside, front taken", true, false, 10, 10, true, 1},
      {"outside, both taken: the back is replaced", true, true, 10, 10, true, 1},
      {"on the taken front box: replaces it", true, false, 300, 300, true, 0},
      {"on the taken back box: replaces it", false, true, 600, 300, true, 1},
      {"a later file ignores the point", false, false, 600, 300, false, 0},
      {"a later file after the front", true, false, 300, 300, false, 1},
      {"outside, only the back taken", false, true, 10, 10, true, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ChooseIdCardDropSide(r, row.front, row.back, row.x, row.y, row.first), row.side) << row.what;
}

TEST(IdCardDialog, WhileOpenItTakesTheKeysAndEscCloses) {
  // The busy flag is global, so it is cleared again before the second attempt; left set, it would
  // also keep the dialog shut in later tests.
  gBusy = true;
  OpenIdCardCopy();
  EXPECT_FALSE(IsIdCardDialogShown()) << "opened while a job runs";
  gBusy = false;
  OpenIdCardCopy();
  ASSERT_TRUE(IsIdCardDialogShown());
  EXPECT_TRUE(IsOverlayOpen());
  // The open dialog reports input it has no use for as handled, so that typing, the wheel or a
  // right click does not act on the document behind it. WM_SETCURSOR is the exception here and is
  // passed on.
  EXPECT_TRUE(HandleIdCardMouse(WM_CHAR, 'a', 0));
  EXPECT_TRUE(HandleIdCardMouse(WM_MOUSEWHEEL, 0, 0));
  EXPECT_TRUE(HandleIdCardMouse(WM_RBUTTONDOWN, 0, 0));
  EXPECT_TRUE(HandleIdCardMouse(WM_KEYDOWN, 'S', 0));
  EXPECT_FALSE(HandleIdCardMouse(WM_SETCURSOR, 0, 0));
  EXPECT_TRUE(HandleIdCardMouse(WM_KEYDOWN, VK_RETURN, 0));  // no photo: nothing is made
  EXPECT_TRUE(IsIdCardDialogShown());
  EXPECT_TRUE(HandleIdCardMouse(WM_KEYDOWN, VK_ESCAPE, 0));
  EXPECT_FALSE(IsIdCardDialogShown());
  // Once closed, the handler must let the same key through, or Esc would stay dead for the rest of
  // the program.
  EXPECT_FALSE(HandleIdCardMouse(WM_KEYDOWN, VK_ESCAPE, 0));
  EXPECT_FALSE(IsOverlayOpen());
}

TEST(IdCardDialog, PhotoAndFrameOnScreen) {
  const UiRect box{254, 286, 550, 516};
  IdCardFrame f = Frame(0, 4000, 3000, 0.5f, 0.5f, 0.5f);
  // The 296 x 230 box leaves 6 px free on every side, so 284 x 218 is available. At full width
  // 4000 x 3000 needs 284 * 3 / 4 = 213 rows, which fits, and the photo is centred at (402, 401).
  UiRect p = IdCardPhotoRectIn(box, f, 1.0f);  // limited by the width: 284 x 213
  EXPECT_NEAR(p.right - p.left, 284, 1e-3);
  EXPECT_NEAR(p.bottom - p.top, 213, 1e-3);
  EXPECT_NEAR((p.left + p.right) / 2, 402, 1e-3);
  EXPECT_NEAR((p.top + p.bottom) / 2, 401, 1e-3);
  f.rotation = 1;  // turned: 3000 x 4000 shown, limited by the height
  // Now 218 rows are the limit, and the width follows as 218 * 3 / 4 = 163.5.
  p = IdCardPhotoRectIn(box, f, 1.0f);
  EXPECT_NEAR(p.bottom - p.top, 218, 1e-3);
  EXPECT_NEAR(p.right - p.left, 163.5, 1e-3);
  UiRect frame = IdCardFrameRectIn(UiRect{0, 0, 300, 400}, Frame(0, 3000, 4000, 0.5f, 0.5f, 0.5f));
  // The frame height as a fraction of the photo height: half of 3000 columns divided by the card
  // ratio, over 4000 rows. On screen the frame is 150 px wide, from 75 to 225.
  const float hf = 0.5f * 3000 / 4000 / kIdCardRatio;
  EXPECT_NEAR(frame.left, 75, 1e-3);
  EXPECT_NEAR(frame.right, 225, 1e-3);
  EXPECT_NEAR(frame.bottom - frame.top, hf * 400, 1e-3);
  EXPECT_NEAR((frame.right - frame.left) / (frame.bottom - frame.top), kIdCardRatio, 1e-3);
}

TEST(IdCardCopy, CropInPhotoPixels) {
  IdCardCrop c = IdCardCropRect(Frame(0, 4000, 3000, 0.5f, 0.5f, 0.5f), 4000, 3000);
  // The left edge is (0.5 - 0.5 / 2) * 4000 = 1000 and the width 0.5 * 4000 = 2000. Height and top
  // do not come out whole and are cut down, not rounded, to pixels.
  EXPECT_EQ(c.left, 1000u);
  EXPECT_EQ(c.width, 2000u);
  EXPECT_EQ(c.height, static_cast<uint32_t>(std::trunc(0.5 * 4000 / 3000 / kIdCardRatio * 3000)));
  EXPECT_EQ(c.top, static_cast<uint32_t>(std::trunc((0.5 - 0.5 * 4000 / 3000 / kIdCardRatio / 2) * 3000)));
  // A frame at the very edge never reaches outside the photo.
  IdCardCrop edge = IdCardCropRect(Frame(0, 4000, 3000, 0.04f, 0.999f, 0.08f), 4000, 3000);
  // This frame is passed without clamping. Its centre at 0.999 puts nearly half of it below the
  // last row, so the crop itself has to stay within the 3000 rows and still keep at least one.
  EXPECT_EQ(edge.left, 0u);
  EXPECT_LE(edge.top + edge.height, 3000u);
  EXPECT_GE(edge.height, 1u);
}

TEST(IdCardCopy, CanvasIsWhiteA4WithTheSidesAtTheirRows) {
  std::vector<uint8_t> canvas;
  ASSERT_TRUE(MakeIdCardCanvas(canvas));
  // 2480 x 3508 pixels of 3 bytes each, with no padding between rows.
  ASSERT_EQ(canvas.size(), 26099520u);
  // The card buffer is packed the same way, 3 bytes a pixel and rows end to end; the size passed
  // here is what the placing relies on, since it gets only a pointer.
  std::vector<uint8_t> card(static_cast<size_t>(kIdCardWidth) * 3 * kIdCardHeight);
  for (size_t i = 0; i < card.size(); i += 3) {
    card[i] = 10;
    card[i + 1] = 20;
    card[i + 2] = 30;
  }
  PlaceIdCardSide(canvas, 1, card.data());  // only the back
  // Reads the third byte of a pixel, which is 30 in the card and 255 on white paper.
  auto px = [&](int x, int y) { return canvas[(static_cast<size_t>(y) * kIdCanvasWidth + x) * 3 + 2]; };
  // The card covers 1011 x 638 pixels from (734, 2034). Its first and last pixels are checked
  // here, then the pixels just outside each edge, so a shift by one in any direction shows.
  EXPECT_EQ(px(734, 2034), 30);
  EXPECT_EQ(px(734 + 1010, 2034 + 637), 30);
  EXPECT_EQ(px(733, 2034), 255);
  EXPECT_EQ(px(734 + 1011, 2034), 255);
  EXPECT_EQ(px(734, 2033), 255);
  EXPECT_EQ(px(734, 2034 + 638), 255);
  EXPECT_EQ(px(734, 947), 255) << "the front stays white without a photo";
  // The second side goes onto the same canvas, because placing one side writes only that side's
  // rectangle.
  PlaceIdCardSide(canvas, 0, card.data());
  EXPECT_EQ(px(734, 947), 30);
  EXPECT_EQ(px(1000, 946), 255);
}

// Holds COM and an imaging factory for the length of a test. A test declares it first so that it
// is destroyed after everything that uses the factory; wic stays null when creation fails.
struct Com {
  IWICImagingFactory* wic = nullptr;
  Com() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
  }
  ~Com() {
    // The factory has to be released while COM is still initialised.
    if (wic) wic->Release();
    CoUninitialize();
  }
};

TEST(IdCardCopy, TwoPhotosBecomeAnA4PageAtActualSize) {
  Com com;
  ASSERT_TRUE(com.wic);
  std::wstring folder = MakeTestFolder(L"idcard");
  // Photos with the left half red and the right half blue; the back is a portrait photo turned a
  // quarter clockwise, so its red half comes on top.
  IdCardPhoto sides[2];
  sides[0].path = folder + L"\\front.png";
  sides[1].path = folder + L"\\back.png";
  ASSERT_TRUE(WriteTestFile(sides[0].path, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(sides[1].path, EncodeTestImage(GUID_ContainerFormatPng, 600, 800)));
  // Both frames are centred, so the border between red and blue falls in the middle of each card:
  // near column 505 on the front and row 319 on the turned back. The points checked below lie well
  // away from it.
  sides[0].frame = Frame(0, 800, 600, 0.5f, 0.5f, 0.9f);
  sides[1].frame = Frame(1, 600, 800, 0.5f, 0.5f, 0.9f);
  std::wstring jpg = folder + L"\\" + kIdCardFileName;
  ASSERT_EQ(WriteIdCardPage(com.wic, sides, jpg), IdCardWrite::Done);

  TestPicture page;
  ASSERT_TRUE(ReadTestPicture(jpg, &page));
  ASSERT_EQ(page.width, 2480u);
  ASSERT_EQ(page.height, 3508u);
  // Pixels are read back as blue, green, red, alpha. The colour limits are loose because scaling
  // and encoding may shift the values a little.
  auto at = [&](int x, int y) { return &page.bgra[(static_cast<size_t>(y) * page.width + x) * 4]; };
  auto red = [&](int x, int y) { return at(x, y)[2] > 200 && at(x, y)[0] < 60; };
  auto blue = [&](int x, int y) { return at(x, y)[0] > 200 && at(x, y)[2] < 60; };
  auto white = [&](int x, int y) { return at(x, y)[0] > 240 && at(x, y)[1] > 240 && at(x, y)[2] > 240; };
  EXPECT_TRUE(white(100, 100));
  // The white checks stay 20 pixels off the card, so that blur at its edge cannot disturb them.
  EXPECT_TRUE(white(734 + 505, 947 - 20));
  EXPECT_TRUE(red(734 + 200, 947 + 319)) << "front: left half";
  EXPECT_TRUE(blue(734 + 800, 947 + 319)) << "front: right half";
  EXPECT_TRUE(red(734 + 505, 2034 + 100)) << "back turned: the red half on top";
  EXPECT_TRUE(blue(734 + 505, 2034 + 540));
  EXPECT_TRUE(white(734 - 20, 2034 + 319));
  EXPECT_TRUE(white(734 + 505, 2034 + 638 + 20));

  // As a page of a PDF it is A4.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(jpg, bytes));
  QPDF out;
  out.emptyPDF();
  std::wstring error;
  ASSERT_TRUE(AddImagePage(out, com.wic, jpg, std::make_shared<const ByteVector>(bytes.begin(), bytes.end()), error));
  std::wstring pdf = folder + L"\\copy.pdf";
  std::string pdfPath = HostPathOf(pdf);
  {
    // The inner scope ends the writer's life before pdfinfo opens the file.
    QPDFWriter writer(out, ToUtf8(pdf).c_str());
    writer.write();
  }
  // Without a host path pdfinfo cannot be run; the picture has been checked by then, so only the
  // page size is skipped.
  if (pdfPath.empty()) GTEST_SKIP() << "not under Wine: no host pdfinfo";
  std::string info;
  int code = -1;
  ASSERT_TRUE(RunHostCommand("pdfinfo '" + pdfPath + "'", info, code));
  ASSERT_EQ(code, 0) << info;
  // Only the whole points of the height are compared, as the decimals depend on how pdfinfo
  // rounds.
  EXPECT_NE(info.find(" 595 x 841."), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
}

// The copy of an identity document does not stay in the temporary folder: the page opens after
// the current page and its folder goes once the worker has read it.
TEST(IdCardCopy, TheGeneratedPageOpensAfterTheCurrentPageAndItsFolderGoes) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&gWicFactory))));
  // A message-only window takes the worker's result. It is created before the worker starts, so
  // there is a window to post to from the beginning.
  gMainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(gMainWnd);
  StartWorker();
  gDoc = Document{};
  // Three pages with the second one current (index 1), so the new page belongs at index 2.
  gDoc.pages.resize(3);
  gCurrentPage = 1;
  std::wstring folder = MakeTestFolder(L"idcard-open");
  std::wstring photo = folder + L"\\front.png", text = folder + L"\\notes.txt";
  ASSERT_TRUE(WriteTestFile(photo, EncodeTestImage(GUID_ContainerFormatPng, 800, 600)));
  ASSERT_TRUE(WriteTestFile(text, "not a photo"));

  OpenIdCardCopy();
  // A file that is no picture brings up the message box and leaves the back empty. The front loads
  // afterwards all the same, and one side is enough to make a page.
  LoadIdCardPhoto(1, text);
  EXPECT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"打不开这张照片");
  LoadIdCardPhoto(0, photo);
  GenerateIdCardCopy();
  EXPECT_FALSE(IsIdCardDialogShown());
  EXPECT_EQ(gToast.text, L"已生成身份证复印件（A4，按实物大小）");

  MSG msg{};
  bool arrived = false;
  // Waits up to 400 * 50 ms = 20 s for the worker, taking only the load result from the queue.
  for (int i = 0; i < 400 && !arrived; ++i) {
    arrived = PeekMessageW(&msg, gMainWnd, WM_APP_LOAD_RESULT, WM_APP_LOAD_RESULT, PM_REMOVE) != FALSE;
    if (!arrived) Sleep(50);
  }
  ASSERT_TRUE(arrived);
  // The message carries the result as a raw pointer in its parameters; taking it here gives the
  // test ownership, so it is freed on every path.
  std::unique_ptr<LoadResult> result = TakeLoadResult(msg.wParam, msg.lParam);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->sources.size(), 1u);
  EXPECT_TRUE(result->sources[0].isImage);
  EXPECT_EQ(result->sources[0].displayName, L"身份证复印件");
  EXPECT_EQ(result->insertAt, 2);
  ASSERT_EQ(result->sizes.size(), 1u);
  // The page is 595 points wide and its height follows from the pixels: 595 * 3508 / 2480 =
  // 841.64. The first index is the source, the second the page.
  EXPECT_NEAR(result->sizes[0][0].first, 595, 0.01);
  EXPECT_NEAR(result->sizes[0][0].second, 841.64, 0.01);
  // The process id in the pattern keeps folders of other running copies out of the search. It runs
  // right after the result arrives, so the folder must be gone before the worker posts.
  std::wstring left = GetTempFolder() + L"\\id-" + std::to_wstring(GetCurrentProcessId()) + L"-*";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(left.c_str(), &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "the copy stayed in the temporary folder";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);

  // The worker stops first, so that nothing is posted to a destroyed window. The globals are then
  // reset for later tests, and the factory goes before COM does.
  StopWorker();
  DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
  gDoc = Document{};
  gDialogs = DialogState{};
  gWicFactory->Release();
  gWicFactory = nullptr;
  CoUninitialize();
}

TEST(IdCardCopy, AFailedWriteLeavesNothingAndIsReported) {
  Com com;
  std::wstring folder = MakeTestFolder(L"idcard-fail");
  IdCardPhoto sides[2];  // no photos: a white page
  // The parent folder is never created, so the file cannot be opened for writing.
  std::wstring file = folder + L"\\missing-folder\\" + kIdCardFileName;
  EXPECT_EQ(WriteIdCardPage(com.wic, sides, file), IdCardWrite::WriteFailed);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  // The folder of a copy is the program's, named by this process.
  std::wstring made = MakeIdCardFolder();
  ASSERT_FALSE(made.empty());
  std::wstring expected = GetTempFolder() + L"\\id-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  // Compares only the beginning of the name, since what follows the last dash is not fixed.
  EXPECT_EQ(made.compare(0, expected.size(), expected), 0);
  DeleteFolderTree(made);
}

}  // namespace
