// Fixtures of the tests that check that outlines and form values are kept, made with qpdf.
#include "support/KeptContentPdfs.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <vector>

#include "support/TestPdfs.h"

namespace {

using OH = QPDFObjectHandle;

// An outline item titled `title` that opens `page`, below `parent`.
OH Bookmark(QPDF& pdf, const std::string& title, OH page, OH parent) {
  // Made indirect because the parent, the neighbours and any children point at the item. Handles
  // share the object they stand for, so a key set later through another handle, as Children does,
  // lands in this same item.
  OH item = pdf.makeIndirectObject(OH::newDictionary());
  item.replaceKey("/Title", OH::newUnicodeString(title));
  item.replaceKey("/Parent", parent);
  // The destination names the page object itself, not a page number, so it still means the same
  // page when pages are moved.
  item.replaceKey("/Dest", OH::newArray({page, OH::newName("/Fit")}));
  return item;
}

// Links the items as the children of `parent`, in order.
void Children(OH parent, std::vector<OH> items) {
  // The first item gets no /Prev and the last no /Next, which is how a reader finds the ends of
  // the chain. For {intro, end}, intro gets /Next end and end gets /Prev intro; a single item gets
  // neither.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) items[i].replaceKey("/Prev", items[i - 1]);
    if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
  }
  // At least one item is needed: front() and back() are undefined on an empty vector.
  parent.replaceKey("/First", items.front());
  parent.replaceKey("/Last", items.back());
  parent.replaceKey("/Count", OH::newInteger(static_cast<long long>(items.size())));
}

}  // namespace

// The outline is built in two steps: Bookmark makes each item with its /Parent, then Children
// links the items of each level. The field is added afterwards, with a value but no /AP.
std::string MakeOutlinedFilledForm(const std::string& value) {
  // qpdf reads from this buffer without copying it, and reads objects only when they are needed.
  // The string must therefore outlive `pdf`, which it does by being declared first.
  std::string base = MakeSimplePdf(3);
  QPDF pdf;
  pdf.processMemoryFile("form", base.data(), base.size());
  std::vector<OH> pages = pdf.getAllPages();
  OH outlines = pdf.makeIndirectObject(OH::parse("<< /Type /Outlines >>"));
  OH intro = Bookmark(pdf, "Intro", pages[0], outlines);
  // Its parent is intro, so it is linked by a Children call of its own and must stay out of the
  // list given for the top level.
  OH details = Bookmark(pdf, "Details", pages[1], intro);
  OH end = Bookmark(pdf, "End", pages[2], outlines);
  Children(outlines, {intro, end});
  Children(intro, {details});
  pdf.getRoot().replaceKey("/Outlines", outlines);

  OH helv = pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  OH dr = OH::parse("<< /Font << >> >>");
  // getKey returns a handle to the dictionary inside `dr`, so the font is added to `dr` in place.
  dr.getKey("/Font").replaceKey("/Helv", helv);
  // One dictionary serves as both the form field and its widget on the page. It is indirect so
  // that /Annots and /Fields refer to one object, and a change of the value shows in both.
  OH kept =
      pdf.makeIndirectObject(OH::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (kept) "
                                       "/Rect [72 400 372 430] /DA (/Helv 14 Tf 0 g) /F 4 >>"));
  // Takes UTF-8 and chooses the PDF string encoding that can hold it, so `value` need not be ASCII
  // here.
  kept.replaceKey("/V", OH::newUnicodeString(value));
  kept.replaceKey("/P", pages[0]);
  pages[0].replaceKey("/Annots", OH::newArray({kept}));
  // This 12 pt default is for fields without a /DA; "kept" has its own of 14 pt, which takes
  // precedence.
  OH form = OH::parse("<< /DA (/Helv 12 Tf 0 g) >>");
  form.replaceKey("/Fields", OH::newArray({kept}));
  form.replaceKey("/DR", dr);
  pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
  return WritePdfBytes(pdf);
}

// The value is stored twice, as the field's /V and as text drawn by its appearance stream, and
// both come from `value` so that they agree.
std::string MakeOneFieldForm(const std::string& value) {
  std::string base = MakeSimplePdf(1);
  QPDF pdf;
  pdf.processMemoryFile("form", base.data(), base.size());
  OH page = pdf.getAllPages().at(0);
  OH helv = pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  OH fonts = OH::newDictionary();
  fonts.replaceKey("/Helv", helv);
  OH resources = OH::newDictionary();
  resources.replaceKey("/Font", fonts);
  // The value is put between the parentheses unescaped, so it must hold no backslash and no
  // unbalanced parenthesis.
  OH appearance = OH::newStream(&pdf, "/Tx BMC BT /Helv 14 Tf 2 8 Td (" + value + ") Tj ET EMC\n");
  // The box has the size of the field's /Rect (372 - 72 = 300 by 430 - 400 = 30), so the
  // appearance is drawn unscaled. This call replaces the whole dictionary, which is why /Resources
  // is added after it.
  appearance.replaceDict(OH::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 300 30] >>"));
  appearance.getDict().replaceKey("/Resources", resources);
  OH name =
      pdf.makeIndirectObject(OH::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) "
                                       "/Rect [72 400 372 430] /DA (/Helv 14 Tf 0 g) /F 4 >>"));
  name.replaceKey("/V", OH::newString(value));
  name.replaceKey("/AP", OH::newDictionary());
  name.getKey("/AP").replaceKey("/N", appearance);
  name.replaceKey("/P", page);
  page.replaceKey("/Annots", OH::newArray({name}));
  OH form = OH::parse("<< /DA (/Helv 12 Tf 0 g) >>");
  form.replaceKey("/Fields", OH::newArray({name}));
  form.replaceKey("/DR", OH::newDictionary());
  // The same fonts serve the appearance and the form's defaults, so /Helv means one font object in
  // both.
  form.getKey("/DR").replaceKey("/Font", fonts);
  pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
  return WritePdfBytes(pdf);
}

// `daFont` is used twice: it decides whether the Chinese font joins the resources, and it is the
// font name written in every /DA. A name other than "Helv" or "STSong" would have no entry in /DR.
std::string MakeChineseValuesForm(const std::string& daFont) {
  std::string base = MakeSimplePdf(3);
  QPDF pdf;
  pdf.processMemoryFile("form", base.data(), base.size());
  std::vector<OH> pages = pdf.getAllPages();
  OH fonts = OH::newDictionary();
  fonts.replaceKey("/Helv",
                   pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")));
  if (daFont == "STSong")
    fonts.replaceKey("/STSong", pdf.makeIndirectObject(OH::parse(
                                    "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
                                    "/DescendantFonts [ << /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
                                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> /DW 1000 "
                                    "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
                                    "/FontBBox [ -25 -254 1000 880 ] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                                    "/CapHeight 880 /StemV 93 >> >> ] >>")));
  // For "STSong" this is "/STSong 14 Tf 0 g".
  const std::string da = "/" + daFont + " 14 Tf 0 g";
  // `page` counts from 0, so 2 is the third page. The values must reach newUnicodeString as UTF-8.
  struct Field {
    const char* name;
    const char* value;
    size_t page;
    const char* rect;
  } table[] = {{"name", "张伟", 0, "[72 500 372 530]"},
               {"address", "北京市海淀区中关村大街 1 号", 0, "[72 400 540 430]"},
               {"city", "Paris Office", 2, "[72 400 372 430]"}};
  std::vector<OH> fields;
  // Widgets are gathered by page first, because setting /Annots replaces the array: page 1 has two
  // fields and would keep only the second if each were set on its own.
  std::vector<std::vector<OH>> annots(pages.size());
  for (const Field& f : table) {
    OH widget = pdf.makeIndirectObject(
        OH::parse(std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect ") + f.rect + " >>"));
    widget.replaceKey("/T", OH::newUnicodeString(f.name));
    widget.replaceKey("/V", OH::newUnicodeString(f.value));
    widget.replaceKey("/DA", OH::newString(da));
    widget.replaceKey("/P", pages[f.page]);
    annots[f.page].push_back(widget);
    fields.push_back(widget);
  }
  // The lists hold 2, 0 and 1 widgets, so the middle page gets no /Annots.
  for (size_t i = 0; i < pages.size(); ++i)
    if (!annots[i].empty()) pages[i].replaceKey("/Annots", OH::newArray(annots[i]));
  OH form = OH::parse("<< /NeedAppearances true >>");
  form.replaceKey("/DA", OH::newString(da));
  form.replaceKey("/Fields", OH::newArray(fields));
  form.replaceKey("/DR", OH::newDictionary());
  form.getKey("/DR").replaceKey("/Font", fonts);
  pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
  return WritePdfBytes(pdf);
}

// Builds a regular outline first, then adds the links that make it loop.
std::string MakeLoopedOutlinePdf() {
  std::string base = MakeSimplePdf(2);
  QPDF pdf;
  pdf.processMemoryFile("loop", base.data(), base.size());
  std::vector<OH> pages = pdf.getAllPages();
  OH outlines = pdf.makeIndirectObject(OH::parse("<< /Type /Outlines >>"));
  OH a = Bookmark(pdf, "A", pages[0], outlines);
  OH b = Bookmark(pdf, "B", pages[1], outlines);
  OH c = Bookmark(pdf, "C", pages[1], a);
  Children(outlines, {a, b});
  Children(a, {c});
  // Children left b and c, each the last of its level, without /Next. These links close a ring of
  // two (A, B, A) and a ring of one (C, C), so a reader that follows /Next without remembering the
  // items it has seen never stops.
  b.replaceKey("/Next", a);
  c.replaceKey("/Next", c);
  pdf.getRoot().replaceKey("/Outlines", outlines);
  return WritePdfBytes(pdf);
}
