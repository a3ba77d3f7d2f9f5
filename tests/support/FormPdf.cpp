/*
 * Builds small fillable PDFs in memory with qpdf and reads the field values back out of a PDF's
 * bytes. Each builder makes its pages first, then its widgets, and last hangs the collected field
 * array on the catalog as /AcroForm. A widget is one indirect object reached both from its page's
 * /Annots and from the form, through the field array or a parent's /Kids. qpdf handles share the
 * object they name, so a change through one handle shows in the page and the form alike.
 */
#include "support/FormPdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <vector>

#include "support/TestPdfs.h"

namespace {

using OH = QPDFObjectHandle;

// The new dictionary replaces the stream's whole dictionary, so anything the stream needs must be
// in the text given here. The drawings passed in must fit the 20 by 20 box, which is the size of
// the button widgets below.
OH Appearance(QPDF& pdf, const std::string& content) {
  OH stream = OH::newStream(&pdf, content);
  stream.replaceDict(OH::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>"));
  return stream;
}

// The keys under /N are the names a button's /AS picks from: the on state is a filled 12-point
// square, /Off an outline. `onState` needs its leading slash, as qpdf takes names in that form.
OH OnOff(QPDF& pdf, const char* onState) {
  OH normal = OH::newDictionary();
  normal.replaceKey(onState, Appearance(pdf, "0 g 4 4 12 12 re f"));
  normal.replaceKey("/Off", Appearance(pdf, "0 G 1 1 18 18 re S"));
  OH ap = OH::newDictionary();
  ap.replaceKey("/N", normal);
  return ap;
}

// A widget on the page with the extra keys of `dict`, added to the page's annotations.
OH Widget(QPDF& pdf, OH page, const std::string& rect, const std::string& dict) {
  // The widget must be indirect: page and form then hold references to one object, where a direct
  // dictionary would be written out once in each place.
  OH widget = pdf.makeIndirectObject(OH::parse("<< /Type /Annot /Subtype /Widget /F 4 /Rect " + rect + " >>"));
  OH extra = OH::parse(dict);
  // Keys of `dict` win over those set above, so a caller could replace /F or /Rect here, but not
  // /P, which is set afterwards.
  for (const std::string& key : extra.getKeys()) widget.replaceKey(key, extra.getKey(key));
  widget.replaceKey("/P", page);
  // The page must already have an /Annots array. The order of calls is the order of the
  // annotations, so moving a call renumbers those after it.
  page.getKey("/Annots").appendItem(widget);
  return widget;
}

}  // namespace

// Fields that are their own widget get /FT and /T straight in the widget; "twice" and "pick" have
// a separate parent that holds these, with the widgets as /Kids. The order in /Fields differs from
// that of the annotations, since "twice" joins the array only once its second widget on page 2 is
// made.
std::string MakeFormPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  OH font = pdf.makeIndirectObject(
      OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  std::vector<OH> pages;
  for (int i = 0; i < 2; ++i) {
    std::string text = "BT /F1 18 Tf 300 740 Td (Form page " + std::to_string(i + 1) + ") Tj ET\n";
    OH page = OH::parse("<< /Type /Page /MediaBox [0 0 612 792] /Annots [] /Resources << /Font << >> >> >>");
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Contents", OH::newStream(&pdf, text));
    OH indirect = pdf.makeIndirectObject(page);
    // The false appends the page at the end. The page is indirect already, so the handle kept in
    // `pages` is the page in the tree and later widgets land on it.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(indirect), false);
    pages.push_back(indirect);
  }
  OH p1 = pages[0], p2 = pages[1];
  OH fields = OH::newArray();
  fields.appendItem(Widget(pdf, p1, "[72 700 272 720]", "<< /FT /Tx /T (name) /V (Alice) /DA (/Helv 12 Tf 0 g) >>"));
  fields.appendItem(Widget(pdf, p1, "[72 660 172 680]", "<< /FT /Tx /T (code) /MaxLen 5 /DA (/Helv 10 Tf 0 g) >>"));

  // The field lives on two pages, so type, name and /DA stand here and both widgets inherit them.
  // The size 0 in /DA asks the viewer to choose the font size.
  OH twice = pdf.makeIndirectObject(OH::parse("<< /FT /Tx /T (twice) /DA (/Helv 0 Tf 0 g) /Kids [] >>"));
  OH first = Widget(pdf, p1, "[72 620 272 640]", "<< >>");
  first.replaceKey("/Parent", twice);
  twice.getKey("/Kids").appendItem(first);

  OH agree = Widget(pdf, p1, "[72 580 92 600]", "<< /FT /Btn /T (agree) /V /Off /AS /Off >>");
  agree.replaceKey("/AP", OnOff(pdf, "/Yes"));
  fields.appendItem(agree);

  // 49152 is 32768 (radio) plus 16384 (one button always stays on). The /V /A here must agree with
  // the /AS of the widgets below: /A on the first, /Off on the second.
  OH pick = pdf.makeIndirectObject(OH::parse("<< /FT /Btn /Ff 49152 /T (pick) /V /A /Kids [] >>"));
  const char* states[] = {"/A", "/B"};
  const char* rects[] = {"[72 540 92 560]", "[112 540 132 560]"};
  for (int i = 0; i < 2; ++i) {
    OH radio = Widget(pdf, p1, rects[i], i == 0 ? "<< /AS /A >>" : "<< /AS /Off >>");
    radio.replaceKey("/Parent", pick);
    radio.replaceKey("/AP", OnOff(pdf, states[i]));
    pick.getKey("/Kids").appendItem(radio);
  }
  fields.appendItem(pick);

  // 393216 is 131072 (combo box) plus 262144 (editable). The next field, also /Ch, has no /Ff and
  // is therefore a list box.
  fields.appendItem(Widget(pdf, p1, "[72 500 272 520]",
                           "<< /FT /Ch /Ff 393216 /T (city) /Opt [(Paris) (Rome) (Tokyo)] /V (Rome) "
                           "/DA (/Helv 0 Tf 0 g) >>"));
  fields.appendItem(Widget(pdf, p1, "[72 420 272 480]",
                           "<< /FT /Ch /T (color) /Opt [(Red) (Green) (Blue)] /V (Red) /DA (/Helv 0 Tf 0 g) >>"));
  // The flags of these three text fields are single bits: 1 read-only, 4096 multi-line, 8192
  // password.
  fields.appendItem(Widget(pdf, p1, "[72 380 272 400]", "<< /FT /Tx /Ff 1 /T (fixed) /V (Locked) /DA (/Helv 0 Tf 0 g) >>"));
  fields.appendItem(Widget(pdf, p1, "[72 300 272 360]", "<< /FT /Tx /Ff 4096 /T (notes) /DA (/Helv 0 Tf 0 g) >>"));
  fields.appendItem(Widget(pdf, p1, "[72 260 272 280]", "<< /FT /Tx /Ff 8192 /T (secret) /DA (/Helv 0 Tf 0 g) >>"));

  OH second = Widget(pdf, p2, "[72 700 272 720]", "<< >>");
  second.replaceKey("/Parent", twice);
  twice.getKey("/Kids").appendItem(second);
  fields.appendItem(twice);
  OH later = Widget(pdf, p2, "[72 660 92 680]", "<< /FT /Btn /T (later) /V /Off /AS /Off >>");
  later.replaceKey("/AP", OnOff(pdf, "/On"));
  fields.appendItem(later);

  OH form = pdf.makeIndirectObject(OH::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << >> >> >>"));
  form.replaceKey("/Fields", fields);
  // The key must be /Helv, the font name that the /DA strings use; viewers look it up in /DR when
  // they draw a field anew.
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", font);
  pdf.getRoot().replaceKey("/AcroForm", form);

  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  // The buffer exists only after write(), and its size must be passed on because the PDF may hold
  // zero bytes.
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string MakeFilledFormPdf(int pages, int fieldsPerPage) {
  QPDF pdf;
  pdf.emptyPDF();
  OH font = pdf.makeIndirectObject(
      OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  OH resources = pdf.makeIndirectObject(OH::parse("<< /Font << >> >>"));
  // One indirect resource dictionary serves all appearances, so each of them holds a reference and
  // not its own copy.
  resources.getKey("/Font").replaceKey("/Helv", font);
  OH fields = OH::newArray();
  constexpr int kColumns = 12;
  for (int p = 0; p < pages; ++p) {
    OH page = pdf.makeIndirectObject(OH::parse("<< /Type /Page /MediaBox [0 0 612 792] /Annots [] >>"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    for (int i = 0; i < fieldsPerPage; ++i) {
      // For i = 13 the column is 1 and the row 1, giving x = 66, y = 735 and the rectangle [66 715
      // 110 735]. Column 11 ends at 590 and row 29 at 15, both inside the page. From i = 360 on
      // the rows start again at the top, over the earlier fields.
      const int x = 18 + (i % kColumns) * 48, y = 760 - (i / kColumns % 30) * 25;
      // Names count through the whole file and values restart on each page: with 20 fields a page,
      // field 13 of the second page is "f33" with the value 113.
      const std::string n = std::to_string(p * fieldsPerPage + i), value = std::to_string(100 + i);
      OH normal = OH::newStream(&pdf, "0.6 0.8 1 rg 0 0 44 20 re f /Tx BMC BT /Helv 10 Tf 0 g 3 6 Td (" + value +
                                          ") Tj ET EMC");
      normal.replaceDict(OH::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 44 20] >>"));
      normal.getDict().replaceKey("/Resources", resources);
      OH ap = OH::newDictionary();
      ap.replaceKey("/N", normal);
      const std::string rect = "[" + std::to_string(x) + " " + std::to_string(y - 20) + " " + std::to_string(x + 44) +
                               " " + std::to_string(y) + "]";
      OH widget = Widget(pdf, page, rect, "<< /FT /Tx /T (f" + n + ") /V (" + value + ") /DA (/Helv 10 Tf 0 g) >>");
      widget.replaceKey("/AP", ap);
      fields.appendItem(widget);
    }
  }
  OH form = pdf.makeIndirectObject(OH::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << >> >> >>"));
  form.replaceKey("/Fields", fields);
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", font);
  pdf.getRoot().replaceKey("/AcroForm", form);
  QPDFWriter writer(pdf);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  return WritePdfBytes(writer);
}

// An empty map can also mean a readable PDF with no fields. Where two fields share a full name,
// the later one read replaces the earlier.
std::map<std::string, std::string> SavedFormValues(const std::string& bytes) {
  std::map<std::string, std::string> values;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("saved", bytes.data(), bytes.size());
    for (QPDFFormFieldObjectHelper field : QPDFAcroFormDocumentHelper(pdf).getFormFields()) {
      QPDFObjectHandle v = field.getValue();
      // Button states are PDF names and keep their slash; other values come through the text
      // accessor.
      values[field.getFullyQualifiedName()] = v.isName() ? v.getName() : field.getValueAsString();
    }
  } catch (std::exception&) {
    // Drops what was read before the failure, so a caller does not get half a form.
    values.clear();
  }
  return values;
}
