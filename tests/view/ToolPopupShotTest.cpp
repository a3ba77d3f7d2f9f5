// The tool popups and the signature pad as the frame draws them and as they answer the mouse and
// keys: pictures of the colour popup, the signature popup and the pad at 100 % and 150 % (saved
// to TESSARO_SHOT_DIR when set, else to a temporary folder; the language is the process's
// TESSARO_LANG), and the handlers driven with the messages the window would pass on.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ImageExtraction.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Graphics.h"
#include "shell/Menus.h"
#include "shell/ScriptShot.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "support/TestPdfs.h"
#include "support/ProgramRun.h"
#include "support/ShotWindow.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/Panels.h"
#include "view/SignatureFiles.h"
#include "view/SignatureImages.h"
#include "view/SignaturePad.h"
#include "view/ToolPopupRules.h"
#include "view/ToolPopups.h"
#include "view/View.h"
#include "view/ViewState.h"

namespace {

LPARAM At(float x, float y) { return MAKELPARAM(static_cast<int>(x), static_cast<int>(y)); }
POINT Pt(float x, float y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; }

class ToolPopups : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    gScale = GetParam();
    ShotWindowSpec spec;
    spec.className = L"TessaroPopupShot";
    spec.width = static_cast<int>(1120 * gScale);
    spec.height = static_cast<int>(760 * gScale);
    ASSERT_TRUE(OpenShotWindow(spec));
    gMousePos = POINT{-100, -100};
    gDoc = Document();
    gUndo.clear();
    gRedo.clear();
    gSavedState = EditSnapshot();
    gSelectedMark = -1;
    gTool = ToolKind::Select;
    gBusy = false;
    gTextFilled = false;
    folder = MakeTestFolder(L"popup-shots");
  }
  void TearDown() override {
    gPopup = 0;
    gSignaturePad = false;
    CloseMenuOverlay();
    gDialogs = DialogState{};
    CloseShotWindow();
  }

  void Shoot(const std::wstring& name) {
    const std::wstring path = ShotFolder(L"tessaro-popup-shots") + L"\\" + name + L"-" + UiLanguageTag() + L"-" +
                              std::to_wstring(static_cast<int>(gScale * 100 + 0.5f)) + L".png";
    ASSERT_TRUE(ShootShotWindow(path, &last, &width)) << "cannot draw or write the picture";
  }
  // The pixel as 0xRRGGBB.
  unsigned Pixel(float x, float y) const { return PixelOf(last, width, x, y); }
  static bool Near(unsigned a, unsigned b, int tolerance = 3) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance)
        return false;
    return true;
  }
  // Dark pixels (all channels below 80) inside the rectangle.
  int DarkPixels(const UiRect& r) const {
    int n = 0;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
      for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
        unsigned p = Pixel(static_cast<float>(x), static_cast<float>(y));
        if (((p >> 16) & 255) < 80 && ((p >> 8) & 255) < 80 && (p & 255) < 80) ++n;
      }
    return n;
  }

  // The markup row's signature and colour buttons at this scale.
  D2D1_RECT_F Button(float left) const {
    const float s = gScale;
    return D2D1::RectF(left * s, 82 * s, (left + 36) * s, 112 * s);
  }

  // A saved signature picture in the test's folder.
  std::wstring MakeSignature(const std::vector<PadStroke>& strokes, uint64_t number) {
    DrawnSignatureFrame frame;
    EXPECT_TRUE(ComputeDrawnSignatureFrame(strokes, 512, 200, 1, &frame));
    return WriteNewSignatureFile(folder, RenderDrawnSignaturePng(gWicFactory, gD2DFactory, strokes, frame), number);
  }

  std::vector<uint8_t> last;
  UINT width = 0;
  std::wstring folder;
};

TEST_P(ToolPopups, ColourPopupPicture) {
  const float s = gScale;
  OpenToolPopup(2, Button(322));
  ASSERT_EQ(gPopup, 2);
  gTextFilled = true;
  gPopupProgress = 1;
  Shoot(L"popup-colours");
  // Each colour fills its circle; the card is dark; the background toggle is white with a blue
  // ring because new text gets a background.
  for (size_t i = 0; i < 6; ++i) {
    const UiRect& item = gPopupItems[i];
    const float* c = kPopupColors[i];
    auto channel = [](float v) { return static_cast<unsigned>(v * 255 + 0.5f); };
    const unsigned expected = (channel(c[0]) << 16) | (channel(c[1]) << 8) | channel(c[2]);
    EXPECT_TRUE(Near(Pixel((item.left + item.right) / 2, (item.top + item.bottom) / 2), expected))
        << "colour " << i << ": " << std::hex << Pixel((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  }
  EXPECT_TRUE(Near(Pixel(gPopupRect.left + 5 * s, gPopupRect.bottom - 5 * s), 0x2b2b2e, 6));
  const UiRect& toggle = gPopupItems[6];
  EXPECT_EQ(Pixel(toggle.left + 3 * s, toggle.top + 3 * s), 0xffffffu);
  EXPECT_TRUE(Near(Pixel(toggle.left - 2 * s, (toggle.top + toggle.bottom) / 2), 0x0a85ff, 12)) << "the ring";
  EXPECT_GT(DarkPixels(toggle), 0) << "the character on the toggle";
  EXPECT_LE(MeasureUiText(L"底", 8), toggle.right - toggle.left);
}

TEST_P(ToolPopups, SignaturePopupPicture) {
  const float s = gScale;
  const std::vector<std::wstring> saved = {MakeSignature({{{0.1f, 0.6f}, {0.3f, 0.3f}, {0.5f, 0.7f}}}, 100),
                                           MakeSignature({{{0.2f, 0.5f}, {0.8f, 0.5f}}}, 200)};
  OpenToolPopup(1, Button(268));
  ASSERT_EQ(gPopup, 1);
  // The rows of this test's signatures (the listing of the real folder is checked by the
  // whole-program test).
  gSavedSignatures = saved;
  ToolPopupLayout layout = LayoutToolPopup(1, UiRect{268 * s, 82 * s, 304 * s, 112 * s}, saved.size(), s, 1120 * s);
  gPopupRect = layout.rect;
  gPopupItems = layout.items;
  gPopupProgress = 1;
  gMousePos = Pt((gPopupItems[1].left + gPopupItems[1].right) / 2, gPopupItems[1].top + 3 * s);
  Shoot(L"popup-signatures");
  ASSERT_EQ(gPopupItems.size(), 3u);
  // Light rows on the dark card; the hovered one whiter; the new-signature row's text inside.
  // (0.96, 0.96, 0.97) at 0.9 and white at 0.95 over the card.
  EXPECT_TRUE(Near(Pixel(gPopupItems[0].left + 6 * s, gPopupItems[0].top + 3 * s), 0xe1e1e3, 6))
      << std::hex << Pixel(gPopupItems[0].left + 6 * s, gPopupItems[0].top + 3 * s);
  EXPECT_TRUE(Near(Pixel(gPopupItems[1].left + 6 * s, gPopupItems[1].top + 3 * s), 0xf4f4f4, 6))
      << std::hex << Pixel(gPopupItems[1].left + 6 * s, gPopupItems[1].top + 3 * s);
  EXPECT_GT(DarkPixels(gPopupItems[2]), 20) << "the new-signature label";
  EXPECT_LE(MeasureUiText(L"＋ 新建签名…", 5), gPopupItems[2].right - gPopupItems[2].left);
  EXPECT_TRUE(Near(Pixel(gPopupRect.left + 5 * s, (gPopupItems[0].bottom + gPopupItems[1].top) / 2), 0x2b2b2e, 6))
      << "the gap between rows shows the card";
}

TEST_P(ToolPopups, SignaturePadPicture) {
  const float s = gScale;
  OpenSignaturePad();
  ASSERT_TRUE(gSignaturePad);
  gPadStrokes = {{{0.1f, 0.6f}, {0.2f, 0.3f}, {0.3f, 0.7f}, {0.4f, 0.35f}, {0.55f, 0.65f}},
                 {{0.6f, 0.4f}, {0.85f, 0.55f}}};
  gPadProgress = 1;
  Shoot(L"signature-pad");
  const UiRect box = gPadBox;
  EXPECT_EQ(Pixel(box.left + 12 * s, box.top + 12 * s), 0xffffffu) << "the writing box";
  const float bw = box.right - box.left, bh = box.bottom - box.top;
  // Ink on the middle of the first stroke's first segment.
  EXPECT_TRUE(Near(Pixel(box.left + 0.15f * bw, box.top + 0.45f * bh), 0x141a40, 40))
      << std::hex << Pixel(box.left + 0.15f * bw, box.top + 0.45f * bh);
  // The primary button is enabled (blue) with strokes.
  const UiRect& done = gPadButtons[3];
  EXPECT_TRUE(Near(Pixel(done.left + 6 * s, done.top + 6 * s), 0x0a85ff, 4));
  // Everything fits: the texts of the card and the button labels.
  EXPECT_LE(MeasureUiText(L"用鼠标在白框里写你的名字，或者从照片导入写在白纸上的签名。", 4), bw);
  EXPECT_LE(MeasureUiText(L"新建签名", 2), bw);
  for (int i = 0; i < 4; ++i) {
    static const wchar_t* labels[4] = {L"从照片导入…", L"清除", L"取消", L"完成"};
    EXPECT_LE(MeasureUiText(labels[i], 10) + 16 * s, gPadButtons[i].right - gPadButtons[i].left);
  }
  EXPECT_LT(gPadButtons[0].right + 10 * s, gPadButtons[1].left) << "the buttons do not overlap";

  // Without strokes the primary button is dimmed.
  gPadStrokes.clear();
  Shoot(L"signature-pad-empty");
  EXPECT_FALSE(Near(Pixel(done.left + 6 * s, done.top + 6 * s), 0x0a85ff, 4));
}

TEST_P(ToolPopups, ColourChoicesChangeTheSelectedMarkAsOneUndoStep) {
  PageItem page;
  page.id = 1;
  gDoc.pages = {page};
  MarkupObject ink;
  ink.kind = MarkupKind::Ink;
  ink.id = 7;
  ink.pageId = 1;
  MarkupObject stamp = ink;
  stamp.kind = MarkupKind::ImageStamp;
  stamp.id = 8;
  MarkupObject text = ink;
  text.kind = MarkupKind::FreeText;
  text.id = 9;
  gDoc.marks = {ink, stamp, text};
  gSavedState = CaptureEditSnapshot();
  auto clickItem = [](int kind, int item) {
    OpenToolPopup(kind, D2D1::RectF(300, 82, 336, 112));
    const UiRect& r = gPopupItems[static_cast<size_t>(item)];
    return PopHandle(WM_LBUTTONDOWN, Pt((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  const float* red = kPopupColors[4];

  gSelectedMark = 7;
  ASSERT_TRUE(clickItem(2, 4));
  EXPECT_EQ(gPopup, 0) << "a choice closes the popup";
  EXPECT_FLOAT_EQ(FindMark(7)->color[0], red[0]);
  EXPECT_FLOAT_EQ(FindMark(7)->color[1], red[1]);
  EXPECT_FLOAT_EQ(gPenColor[1], red[1]) << "the ink's default follows";
  EXPECT_EQ(gUndo.size(), 1u);
  EXPECT_TRUE(gDoc.edited);

  // An image stamp keeps its look; the tool's default changes.
  gSelectedMark = 8;
  gTool = ToolKind::Highlight;
  ASSERT_TRUE(clickItem(2, 1));
  EXPECT_FLOAT_EQ(FindMark(8)->color[1], 0.85f);
  EXPECT_FLOAT_EQ(gHighlightColor[1], kPopupColors[1][1]);
  EXPECT_EQ(gUndo.size(), 1u) << "no undo step";

  // While a job runs the document does not change.
  gSelectedMark = 7;
  gBusy = true;
  ASSERT_TRUE(clickItem(2, 2));
  EXPECT_FLOAT_EQ(FindMark(7)->color[0], red[0]);
  ASSERT_TRUE(clickItem(2, 6));
  gSelectedMark = 9;
  ASSERT_TRUE(clickItem(2, 6));
  EXPECT_FALSE(FindMark(9)->filled);
  EXPECT_EQ(gUndo.size(), 1u);
  gBusy = false;

  // The background toggle on a selected text box is undoable and sets the default.
  ASSERT_TRUE(clickItem(2, 6));
  EXPECT_TRUE(FindMark(9)->filled);
  EXPECT_TRUE(gTextFilled);
  EXPECT_EQ(gUndo.size(), 2u);
  EXPECT_FALSE(gUndo.back().marks[2].filled) << "the snapshot holds the state before";
  // Without a text box it flips only the default.
  gSelectedMark = -1;
  const bool before = gTextFilled;
  ASSERT_TRUE(clickItem(2, 6));
  EXPECT_NE(gTextFilled, before);
  EXPECT_EQ(gUndo.size(), 2u);
}

TEST_P(ToolPopups, MouseOutsideInsideAndTheDeleteMenu) {
  const float s = gScale;
  OpenToolPopup(2, D2D1::RectF(300, 82, 336, 112));
  EXPECT_FALSE(PopHandle(WM_MOUSEMOVE, Pt(400, 140))) << "moves go on to the view";
  EXPECT_TRUE(PopHandle(WM_RBUTTONDOWN, Pt(gPopupRect.left + 2, gPopupRect.top + 2))) << "inside: consumed";
  EXPECT_EQ(gPopup, 2);
  EXPECT_TRUE(PopHandle(WM_LBUTTONDOWN, Pt(gPopupItems[0].right + 2 * s, gPopupItems[0].top + 5 * s)))
      << "between items";
  EXPECT_EQ(gPopup, 2) << "a press between items keeps the popup";
  EXPECT_FALSE(PopHandle(WM_RBUTTONUP, Pt(10, 500))) << "right button outside goes on to the view";
  EXPECT_EQ(gPopup, 0);
  OpenToolPopup(2, D2D1::RectF(300, 82, 336, 112));
  EXPECT_TRUE(PopHandle(WM_LBUTTONDOWN, Pt(10, 500))) << "the press that closes does nothing else";
  EXPECT_EQ(gPopup, 0);
  EXPECT_FALSE(PopHandle(WM_LBUTTONDOWN, Pt(10, 500))) << "no popup: nothing taken";

  // A right click on a saved signature opens the one-item menu; the file goes only when the item
  // is chosen, into the removed folder, and a mark showing it follows.
  const std::wstring signatures = GetSignaturesDir();
  const std::wstring path = WriteNewSignatureFile(signatures, "x", 800000000000ULL + GetCurrentProcessId());
  ASSERT_FALSE(path.empty());
  OpenToolPopup(1, D2D1::RectF(268, 82, 304, 112));
  auto found = std::find(gSavedSignatures.begin(), gSavedSignatures.end(), path);
  ASSERT_NE(found, gSavedSignatures.end()) << "the popup lists the signatures folder";
  EXPECT_EQ(gPopupItems.size(), gSavedSignatures.size() + 1);
  const UiRect row = gPopupItems[static_cast<size_t>(found - gSavedSignatures.begin())];
  MarkupObject stamp;
  stamp.kind = MarkupKind::ImageStamp;
  stamp.id = 3;
  stamp.imagePath = path;
  gDoc.marks = {stamp};
  EXPECT_TRUE(PopHandle(WM_RBUTTONUP, Pt(row.left + 5, row.top + 5)));
  EXPECT_EQ(gPopup, 0);
  ASSERT_TRUE(gMenu.open);
  ASSERT_EQ(gMenu.items.size(), 1u);
  EXPECT_EQ(gMenu.items[0].label, L"删除这个签名");
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "not deleted before the choice";
  ActivateMenuItem(0);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  const std::wstring moved = signatures + L"\\removed" + path.substr(path.find_last_of(L'\\'));
  EXPECT_EQ(gDoc.marks[0].imagePath, moved);
  DeleteFileW(moved.c_str());

  // The new-signature row opens the pad.
  OpenToolPopup(1, D2D1::RectF(268, 82, 304, 112));
  const UiRect last = gPopupItems.back();
  EXPECT_TRUE(PopHandle(WM_LBUTTONDOWN, Pt(last.left + 5, last.top + 5)));
  EXPECT_EQ(gPopup, 0);
  EXPECT_TRUE(gSignaturePad);
}

TEST_P(ToolPopups, PadKeysAndMouse) {
  const float s = gScale;
  EXPECT_FALSE(SignaturePadHandle(WM_KEYDOWN, VK_ESCAPE, 0)) << "closed: nothing taken";
  OpenSignaturePad();
  const UiRect box = gPadBox;
  // Enter and a click on "完成" do nothing while the box is empty.
  EXPECT_TRUE(SignaturePadHandle(WM_KEYDOWN, VK_RETURN, 0));
  const UiRect done = gPadButtons[3];
  EXPECT_TRUE(SignaturePadHandle(WM_LBUTTONDOWN, MK_LBUTTON, At(done.left + 4, done.top + 4)));
  EXPECT_TRUE(gSignaturePad);
  EXPECT_FALSE(SignaturePadHandle(WM_KEYUP, VK_RETURN, 0)) << "other messages go on";
  EXPECT_TRUE(SignaturePadHandle(WM_MOUSEWHEEL, 0, 0));

  // A stroke: press in the box, move with the button down (clamped to the box), release.
  EXPECT_TRUE(SignaturePadHandle(WM_LBUTTONDOWN, MK_LBUTTON, At(box.left + 0.25f * (box.right - box.left),
                                                                 box.top + 0.5f * (box.bottom - box.top))));
  EXPECT_TRUE(gPadDrawing);
  EXPECT_TRUE(SignaturePadHandle(WM_MOUSEMOVE, MK_LBUTTON, At(box.right + 40 * s, box.top - 40 * s)));
  EXPECT_TRUE(SignaturePadHandle(WM_LBUTTONUP, 0, At(box.right + 40 * s, box.top - 40 * s)));
  EXPECT_FALSE(gPadDrawing);
  EXPECT_TRUE(SignaturePadHandle(WM_MOUSEMOVE, 0, At(box.left + 5, box.top + 5))) << "no button: no point";
  ASSERT_EQ(gPadStrokes.size(), 1u);
  ASSERT_EQ(gPadStrokes[0].size(), 2u);
  EXPECT_NEAR(gPadStrokes[0][0].first, 0.25f, 0.01f);
  EXPECT_FLOAT_EQ(gPadStrokes[0][1].first, 1.0f);
  EXPECT_FLOAT_EQ(gPadStrokes[0][1].second, 0.0f);
  // Hover follows the buttons.
  const UiRect clear = gPadButtons[1];
  SignaturePadHandle(WM_MOUSEMOVE, 0, At(clear.left + 3, clear.top + 3));
  EXPECT_EQ(gPadHover, 1);
  // "清除" removes the strokes, "取消" closes.
  EXPECT_TRUE(SignaturePadHandle(WM_LBUTTONDOWN, MK_LBUTTON, At(clear.left + 3, clear.top + 3)));
  EXPECT_TRUE(gPadStrokes.empty());
  EXPECT_TRUE(gSignaturePad);
  const UiRect cancel = gPadButtons[2];
  EXPECT_TRUE(SignaturePadHandle(WM_LBUTTONDOWN, MK_LBUTTON, At(cancel.left + 3, cancel.top + 3)));
  EXPECT_FALSE(gSignaturePad);
  // Reopening starts empty; Esc closes.
  OpenSignaturePad();
  EXPECT_TRUE(gPadStrokes.empty());
  EXPECT_TRUE(SignaturePadHandle(WM_KEYDOWN, VK_ESCAPE, 0));
  EXPECT_FALSE(gSignaturePad);

  // Losing the mouse in the middle of a stroke ends it: later moves with the button down (a drag
  // started outside the box) add nothing to it.
  OpenSignaturePad();
  const LPARAM middle = At((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  SignaturePadHandle(WM_LBUTTONDOWN, MK_LBUTTON, middle);
  EXPECT_FALSE(SignaturePadHandle(WM_CAPTURECHANGED, 0, 0)) << "left to the others too";
  EXPECT_FALSE(gPadDrawing);
  SignaturePadHandle(WM_MOUSEMOVE, MK_LBUTTON, At(box.left + 4, box.top + 4));
  SignaturePadHandle(WM_LBUTTONDOWN, MK_LBUTTON, At(gPadRect.left + 4 * s, gPadRect.top + 4 * s));
  SignaturePadHandle(WM_MOUSEMOVE, MK_LBUTTON, At(box.left + 8, box.top + 8));
  ASSERT_EQ(gPadStrokes.size(), 1u);
  EXPECT_EQ(gPadStrokes[0].size(), 1u);

  // A double click in the box (a quick second press) is a stroke too; on a button it is nothing.
  SignaturePadHandle(WM_LBUTTONUP, 0, middle);
  EXPECT_TRUE(SignaturePadHandle(WM_LBUTTONDBLCLK, MK_LBUTTON, middle));
  EXPECT_TRUE(gPadDrawing);
  SignaturePadHandle(WM_LBUTTONUP, 0, middle);
  EXPECT_EQ(gPadStrokes.size(), 2u);
  EXPECT_TRUE(SignaturePadHandle(WM_LBUTTONDBLCLK, MK_LBUTTON, At(clear.left + 3, clear.top + 3)));
  EXPECT_EQ(gPadStrokes.size(), 2u) << "not cleared by a double click";

  // Finishing closes the pad; without a picture it says the signature was not saved.
  FinishSignature(L"");
  EXPECT_FALSE(gSignaturePad);
  ASSERT_TRUE(gDialogs.open);
  EXPECT_EQ(gDialogs.spec.title, L"没能存下签名");
  EXPECT_EQ(gDialogs.spec.message, L"没认出笔迹。换一张更清楚、背景更白的照片试试。");
  CloseDialog(0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ToolPopups, ::testing::Values(1.0f, 1.5f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return info.param > 1.25f ? std::string("At150") : std::string("At100");
                         });

}  // namespace
