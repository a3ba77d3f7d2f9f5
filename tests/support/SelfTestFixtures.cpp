/*
 * Builds PDFs and pictures in memory and writes them to disk under fixed names. Pages of plain
 * text go through MakeTestPdf, while forms and image pages are put together from qpdf objects and
 * serialized by Written. The form makers work in one order: font, pages, widgets that add
 * themselves to a page's /Annots, the field tree, and last the /AcroForm that holds its roots.
 * WriteSelfTestFixtures runs the makers in turn and stops at the first failure.
 */
#include "support/SelfTestFixtures.h"

#include <windows.h>
#include <wincodec.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <vector>

#include "support/ImagePdfs.h"
#include "support/TestImages.h"
#include "support/TestPdfs.h"

namespace {

using OH = QPDFObjectHandle;

// The static ID replaces one that qpdf would derive partly from the time, so the same objects give
// the same bytes on each run. The buffer can be fetched only after write().
std::string Written(QPDF& pdf) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

TestPage WhitePage() {
  TestPage page;
  page.fill = "1 1 1";
  return page;
}

// The 20 by 20 /BBox has the size of the button rectangles used below, such as [72 640 92 660], so
// a viewer draws the content unscaled.
OH Appearance(QPDF& pdf, const std::string& content) {
  OH stream = OH::newStream(&pdf, content);
  stream.replaceDict(OH::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>"));
  return stream;
}

// /AP with the on state drawn as a filled square and /Off as an empty one.
OH OnOff(QPDF& pdf, const std::string& onState) {
  // `onState` is the name that /AS and /V take when the button is on. It needs its leading slash
  // and must differ from /Off.
  OH normal = OH::newDictionary();
  normal.replaceKey(onState, Appearance(pdf, "0 g 4 4 12 12 re f"));
  normal.replaceKey("/Off", Appearance(pdf, "0 G 1 1 18 18 re S"));
  OH ap = OH::newDictionary();
  ap.replaceKey("/N", normal);
  return ap;
}

OH NewPage(QPDF& pdf, OH font, const std::string& content) {
  // /Annots and the /Font dictionary must exist from the start: Widget appends to the one, and the
  // font goes into the other as /F1, the name the content streams use.
  OH page = OH::parse("<< /Type /Page /MediaBox [0 0 612 792] /Annots [] /Resources << /Font << >> >> >>");
  page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
  page.replaceKey("/Contents", OH::newStream(&pdf, content));
  // Made indirect before it is added, so the returned handle is the page in the document and
  // widgets appended later through it are saved.
  OH indirect = pdf.makeIndirectObject(page);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(indirect), false);
  return indirect;
}

// A widget annotation on the page with the extra keys of `dict`, appended to its /Annots.
OH Widget(QPDF& pdf, OH page, const std::string& rect, const std::string& dict) {
  OH widget = pdf.makeIndirectObject(OH::parse("<< /Type /Annot /Subtype /Widget /F 4 /Rect " + rect + " >>"));
  OH extra = OH::parse(dict);
  // Keys of `dict` win over the defaults above. A field with a single widget passes its /FT and /T
  // here, so that one dictionary serves as both field and annotation.
  for (const std::string& key : extra.getKeys()) widget.replaceKey(key, extra.getKey(key));
  widget.replaceKey("/P", page);
  // The order of the Widget calls sets the annotation indices.
  page.getKey("/Annots").appendItem(widget);
  return widget;
}

// A kid widget of `parent` with its own on state.
OH ButtonKid(QPDF& pdf, OH page, OH parent, const std::string& rect, const std::string& onState) {
  // The kid has no /T, which makes it a widget of `parent` and not a field of its own. `parent`
  // must be indirect and already hold a /Kids array: the two refer to each other, and direct
  // objects cannot form such a loop.
  OH kid = Widget(pdf, page, rect, "<< /AS /Off >>");
  kid.replaceKey("/Parent", parent);
  kid.replaceKey("/AP", OnOff(pdf, onState));
  parent.getKey("/Kids").appendItem(kid);
  return kid;
}

void SetAcroForm(QPDF& pdf, OH font, OH fields) {
  // The /DA strings name their font /Helv, which is looked up in /DR; without that entry the field
  // text would have no font. The /DA here serves fields that bring none, and its size 0 means a
  // size fitted to the field.
  OH form = pdf.makeIndirectObject(OH::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << >> >> >>"));
  form.replaceKey("/Fields", fields);
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", font);
  pdf.getRoot().replaceKey("/AcroForm", form);
}

// One of the standard 14 fonts, so the dictionary needs neither widths nor an embedded font file.
OH Helvetica(QPDF& pdf) {
  return pdf.makeIndirectObject(
      OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

bool WriteFixture(const std::wstring& folder, const wchar_t* name, const std::string& bytes, std::wstring& error) {
  // Empty bytes count as a maker's failure, so no empty fixture is written and `error` names the
  // file.
  if (!bytes.empty() && WriteTestFile(folder + L"\\" + name, bytes)) return true;
  error = name;
  return false;
}

}  // namespace

std::string MakeThirtyPdf() {
  TestPdfOptions options;
  for (int n = 0; n < 30; ++n) {
    TestPage page = WhitePage();
    // Page numbers in the text start at 0, so the last page shows "Potato 29". The y is measured
    // from the bottom: 682 is 110 points below the top edge.
    page.texts.push_back({72, 792 - 110, 36, "Potato " + std::to_string(n)});
    options.pages.push_back(page);
  }
  return MakeTestPdf(options);
}

std::string MakeImagesPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  // A photo-like picture with grain, stored losslessly: recompressing it as JPEG saves much.
  const int width = 640, height = 480;
  std::string pixels(static_cast<size_t>(width) * height * 3, '\0');
  // A fixed seed gives the same grain on every run.
  uint32_t seed = 2024;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The top five bits, 0
      // to 31, become a grain of -16 to 15.
      seed = seed * 1664525u + 1013904223u;
      int grain = static_cast<int>(seed >> 27) - 16;
      size_t at = (static_cast<size_t>(y) * width + x) * 3;
      // Two channels ramp across and down, the third along the diagonal. At (320, 240) the base is
      // 127, 127, 138, and a grain of -16 makes it 111, 111, 122. At the edges the sum can leave
      // the byte range, as 254 + 15 = 269, hence the clamp.
      int base[3] = {x * 255 / width, y * 255 / height, 128 + (x - y) / 8};
      for (int c = 0; c < 3; ++c) pixels[at + c] = static_cast<char>(std::clamp(base[c] + grain, 0, 255));
    }
  OH picture = OH::newStream(&pdf, pixels);
  // The size must match the 640 x 480 x 3 bytes of the stream, as raw samples carry no header of
  // their own.
  picture.replaceDict(OH::parse("<< /Type /XObject /Subtype /Image /Width 640 /Height 480 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8 >>"));
  // The JPEG goes in still encoded; /DCTDecode tells the reader how to decode it, and the
  // dictionary repeats the size asked for here.
  OH jpeg = OH::newStream(&pdf, MakeTestJpeg(320, 240, 3, 7));
  jpeg.replaceDict(OH::parse("<< /Type /XObject /Subtype /Image /Width 320 /Height 240 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Filter /DCTDecode >>"));
  OH images[2] = {picture, jpeg};
  for (OH image : images) {
    OH page = OH::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /XObject << >> >> >>");
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    // The matrix stretches the unit square of an image to 480 by 360 points with its corner at
    // (66, 360), centred across the 612 points. Both pictures are 4:3, so neither is distorted;
    // they show at 96 and 48 pixels per inch.
    page.replaceKey("/Contents", OH::newStream(&pdf, std::string("q 480 0 0 360 66 360 cm /Im0 Do Q")));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  return Written(pdf);
}

// One page; its annotations in this order (the self-test names widgets by these indices):
//   0 text "name", 1 check box "agree" (/Yes), 2 combo box "edu", 3 and 4 radio group "gender"
//   (/male, /female), 5 text "city" = "Paris", 6 and 7 radio group "info.color" (/red, /blue)
//   under the field "info", 8 and 9 check boxes "opt" of one field (/a, /b).
std::string MakeSelfTestFormPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  OH font = Helvetica(pdf);
  OH page = NewPage(pdf, font, "BT /F1 18 Tf 72 740 Td (Sign-up form) Tj ET\n");
  OH fields = OH::newArray();
  fields.appendItem(Widget(pdf, page, "[72 680 300 700]", "<< /FT /Tx /T (name) /DA (/Helv 12 Tf 0 g) >>"));
  // /V and /AS agree on /Off; a box whose value and appearance state differ would show something
  // other than its value.
  OH agree = Widget(pdf, page, "[72 640 92 660]", "<< /FT /Btn /T (agree) /V /Off /AS /Off >>");
  agree.replaceKey("/AP", OnOff(pdf, "/Yes"));
  fields.appendItem(agree);
  // /Ff 131072 is the flag that makes a choice field a combo box instead of a list.
  fields.appendItem(Widget(pdf, page, "[72 600 272 620]",
                           "<< /FT /Ch /Ff 131072 /T (edu) /Opt [(High School) (Bachelor) (Master)] "
                           "/DA (/Helv 0 Tf 0 g) >>"));
  // /Ff 49152 is 32768 + 16384: radio buttons, of which the chosen one cannot be clicked off. Each
  // kid has its own on state, so the group's /V tells which is chosen.
  OH gender = pdf.makeIndirectObject(OH::parse("<< /FT /Btn /Ff 49152 /T (gender) /V /Off /Kids [] >>"));
  ButtonKid(pdf, page, gender, "[72 560 92 580]", "/male");
  ButtonKid(pdf, page, gender, "[112 560 132 580]", "/female");
  fields.appendItem(gender);
  fields.appendItem(Widget(pdf, page, "[72 520 272 540]", "<< /FT /Tx /T (city) /V (Paris) /DA (/Helv 12 Tf 0 g) >>"));
  // `info` has no type or widget and only lends its name: the full name of the child is
  // "info.color".
  OH info = pdf.makeIndirectObject(OH::parse("<< /T (info) /Kids [] >>"));
  OH color = pdf.makeIndirectObject(OH::parse("<< /FT /Btn /Ff 49152 /T (color) /V /Off /Kids [] >>"));
  color.replaceKey("/Parent", info);
  info.getKey("/Kids").appendItem(color);
  ButtonKid(pdf, page, color, "[72 480 92 500]", "/red");
  ButtonKid(pdf, page, color, "[112 480 132 500]", "/blue");
  // Only the root of the branch goes into /Fields; `color` is reached through /Kids.
  fields.appendItem(info);
  // Without the radio flag the kids are check boxes, though they still share one value, /a, /b or
  // /Off.
  OH opt = pdf.makeIndirectObject(OH::parse("<< /FT /Btn /T (opt) /V /Off /Kids [] >>"));
  ButtonKid(pdf, page, opt, "[72 440 92 460]", "/a");
  ButtonKid(pdf, page, opt, "[112 440 132 460]", "/b");
  fields.appendItem(opt);
  SetAcroForm(pdf, font, fields);
  return Written(pdf);
}

std::string MakeSharedFieldPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  OH font = Helvetica(pdf);
  std::vector<OH> pages;
  for (int i = 0; i < 3; ++i) {
    std::string content = "BT /F1 18 Tf 72 740 Td (Shared field, page " + std::to_string(i + 1) + ") Tj ET\n";
    // Enough text that a copy without the other pages is visibly smaller.
    content += "BT /F1 10 Tf 72 600 Td 12 TL\n";
    // The ' operator moves down by the 12 point leading before it draws, so the lines run from y =
    // 588 to y = 120.
    for (int line = 0; line < 40; ++line)
      content += "(Page " + std::to_string(i + 1) + " line " + std::to_string(line) + " of running text) '\n";
    content += "ET\n";
    pages.push_back(NewPage(pdf, font, content));
  }
  OH shared = pdf.makeIndirectObject(OH::parse("<< /FT /Tx /T (shared) /DA (/Helv 12 Tf 0 g) /Kids [] >>"));
  // Both kids inherit type, name and value from `shared`, so text entered on one page belongs to
  // the other too. The third page gets no widget.
  for (int i = 0; i < 2; ++i) {
    OH kid = Widget(pdf, pages[static_cast<size_t>(i)], "[72 680 300 700]", "<< >>");
    kid.replaceKey("/Parent", shared);
    shared.getKey("/Kids").appendItem(kid);
  }
  OH fields = OH::newArray();
  fields.appendItem(shared);
  SetAcroForm(pdf, font, fields);
  return Written(pdf);
}

std::string MakeTablePdf() {
  TestPdfOptions options;
  TestPage page = WhitePage();
  const char* rows[][3] = {{"Item", "Qty", "Price"}, {"Apple", "3", "1,200.50"}, {"Pear", "12", "0.75"}};
  const double columns[3] = {72, 220, 340};
  // Baselines fall at 700, 676 and 652, and each column keeps one x, so the cells line up as a
  // grid without ruled lines.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) page.texts.push_back({columns[c], 700.0 - r * 24, 12, rows[r][c]});
  options.pages.push_back(page);
  return MakeTestPdf(options);
}

std::string MakeColumnsPdf() {
  TestPdfOptions options;
  TestPage page = WhitePage();
  page.texts.push_back({150, 720, 24, "Title Across"});
  const char* words[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
  // Drawn row by row across both columns, on shared baselines: the content order, or lines read
  // across the page, mix the columns; only a reading order that finds them keeps each whole. The
  // lines run over a third of the page, as a column's lines do; short level lines would make a
  // two-column table, which is read across.
  for (int i = 0; i < 10; ++i) {
    page.texts.push_back({72, 660.0 - i * 16, 11, std::string("Left ") + words[i] + " of the first column of text"});
    page.texts.push_back({330, 660.0 - i * 16, 11, std::string("Right ") + words[i] + " of the second column of text"});
  }
  options.pages.push_back(page);
  return MakeTestPdf(options);
}

std::string MakeDamagedPdf() {
  // Three fifths of the file stay: 1000 bytes would become 600.
  std::string bytes = MakeSimplePdf(3);
  // Cut in the middle of the objects and end with a cross-reference table that points nowhere.
  bytes.resize(bytes.size() * 3 / 5);
  // The table announces nine entries but lists two, so a reader has to search the body for the
  // objects.
  bytes += "\nxref\n0 9\n0000000000 65535 f \n0000099999 00000 n \ntrailer\n<< /Size 9 /Root 1 0 R >>\n"
           "startxref\n123456\n%%EOF\n";
  return bytes;
}

bool WriteSelfTestFixtures(const std::wstring& folder, std::wstring& error) {
  std::wstring dir = folder + L"\\fixtures";
  // CreateDirectoryW makes one level at a time, so the parent comes first. The results are not
  // checked because an existing folder also reports failure; a folder that is really missing shows
  // up when the first file is written.
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW(dir.c_str(), nullptr);
  TestPdfOptions locked;
  locked.pages = {WhitePage(), WhitePage()};
  locked.pages[0].texts.push_back({72, 700, 24, "Locked"});
  locked.userPassword = "locked-fixture";
  // The && chain makes each fixture only after the one before it was written, so `error` names the
  // first failure and the later files are not attempted.
  return WriteFixture(dir, L"thirty.pdf", MakeThirtyPdf(), error) &&
         WriteFixture(dir, L"manual.pdf", MakeSimplePdf(3), error) &&
         WriteFixture(dir, L"images.pdf", MakeImagesPdf(), error) &&
         WriteFixture(dir, L"photo.jpg", MakeTestJpeg(800, 600, 3, 3), error) &&
         WriteFixture(dir, L"shot.png", EncodeTestImage(GUID_ContainerFormatPng, 400, 300), error) &&
         WriteFixture(dir, L"sig.png", EncodeTestImage(GUID_ContainerFormatPng, 300, 120), error) &&
         WriteFixture(dir, L"form.pdf", MakeSelfTestFormPdf(), error) &&
         WriteFixture(dir, L"form2.pdf", MakeSharedFieldPdf(), error) &&
         WriteFixture(dir, L"locked.pdf", MakeTestPdf(locked), error) &&
         WriteFixture(dir, L"table.pdf", MakeTablePdf(), error) &&
         WriteFixture(dir, L"columns.pdf", MakeColumnsPdf(), error) &&
         WriteFixture(dir, L"damaged.pdf", MakeDamagedPdf(), error);
}
