/*
 * Prepares a program run for a paste test and reads its results back. Open puts the bytes on disk,
 * starts the program on them and waits for its window and document; the window in the filled
 * `Opened` is what OnPage and PageDownChangesTheScreen then work on. SavedAnnots needs no window:
 * it parses the bytes of a PDF it is handed.
 */
#include "PasteRunSupport.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "engine/MarkupRecord.h"
#include "output/TextUtf8.h"
#include "support/ProgramMenus.h"
#include "support/ScreenCapture.h"
#include "support/TestPdfs.h"

bool Open(Opened& o, const std::wstring& name, const std::string& bytes) {
  const std::wstring work = MakeTestFolder(L"paste-" + name);
  o.pdf = work + L"\\" + name + L".pdf";
  o.folder = ShotFolder(L"paste-run-" + name);
  o.before = bytes;
  if (!WriteTestFile(o.pdf, bytes)) return false;
  if (!StartProgramWindow(o.run, ScriptArguments(L"size:1100,820;wait:240000;quit", {o.pdf}))) return false;
  // The script's size is in 96 dpi units, so at 144 dpi the wait is for 1650 x 1230 pixels.
  const float s = GetDpiForWindow(o.run.window) / 96.0f;
  WaitForWindowSize(o.run, static_cast<int>(1100 * s), static_cast<int>(820 * s));
  return WaitForDocument(o.run, name);
}

std::string TwoPages() {
  TestPage page;
  page.texts.push_back({72, 720, 20, "Paste into the editors"});
  TestPdfOptions options;
  options.pages = {page, page};
  return MakeTestPdf(options);
}

POINT OnPage(HWND window, bool markupRow, double xPt, double yFromBottomPt) {
  // The layout gets one page's width-to-height ratio, 612 / 792 or about 0.773.
  const D2D1_RECT_F r =
      PageViewOf(window, {static_cast<float>(kPastePageWidth / kPastePageHeight)}, markupRow).page;
  POINT p = PointOnPage(r, kPastePageWidth, kPastePageHeight, xPt, yFromBottomPt);
  ClientToScreen(window, &p);
  return p;
}

bool PageDownChangesTheScreen(HWND window, const std::wstring& folder) {
  Screen before, after;
  // The screen must be at rest before the key, or late drawing would pass for the answer to it.
  if (!CaptureSteady(window, folder, kStateWaitMs, &before)) return false;
  PressKeysIn(window, {VK_NEXT});
  const RECT all{0, 0, static_cast<LONG>(before.picture.width), static_cast<LONG>(before.picture.height)};
  return CaptureUntil(window, folder, kStateWaitMs, &after,
                      [&](const Screen& c) { return !SameRegion(before, c, all); });
}

namespace {

// Anything but an array gives an empty list, and items that are not numbers are skipped, so check
// the size before indexing: [0 0 /A 792] gives three values.
std::vector<double> Numbers(QPDFObjectHandle array) {
  std::vector<double> out;
  for (int i = 0; array.isArray() && i < array.getArrayNItems(); ++i) {
    QPDFObjectHandle item = array.getArrayItem(i);
    if (item.isNumber()) out.push_back(item.getNumericValue());
  }
  return out;
}

}  // namespace

std::vector<SavedAnnot> SavedAnnots(const std::string& bytes) {
  std::vector<SavedAnnot> annots;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("saved", bytes.data(), bytes.size());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      // A /MediaBox inherited from the page tree is found too.
      const std::vector<double> media = Numbers(page.getAttribute("/MediaBox", false));
      QPDFObjectHandle list = page.getObjectHandle().getKey("/Annots");
      for (int i = 0; list.isArray() && i < list.getArrayNItems(); ++i) {
        QPDFObjectHandle annot = list.getArrayItem(i);
        SavedAnnot a;
        a.subtype = annot.getKey("/Subtype").isName() ? annot.getKey("/Subtype").getName() : "";
        a.rect = Numbers(annot.getKey("/Rect"));
        if (annot.getKey("/Contents").isString()) a.contents = annot.getKey("/Contents").getUTF8Value();
        a.mediaBox = media;
        MarkupRecord record;
        if (annot.getKey("/TessaroData").isString() &&
            ParseMarkupRecord(FromUtf8(annot.getKey("/TessaroData").getUTF8Value()), record))
          a.textSizePt = record.textSizePt;
        annots.push_back(a);
      }
    }
  } catch (std::exception&) {
    // One exception drops the annotations already read, so an empty result can also mean an
    // unreadable file.
    annots.clear();
  }
  return annots;
}
