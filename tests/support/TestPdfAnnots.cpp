/*
 * Builds on qpdf to put links and form fields on a page of an existing PDF, and to make blank or
 * pageless documents. AddTestAnnotations parses the given bytes, appends to the page's annotation
 * array and, for widgets, also to the document's form, then serialises the result. The makers
 * start from an empty document instead, and all of them finish in Write. Since the result is again
 * a plain byte string, calls can be chained to add annotations to several pages.
 */
#include "support/TestPdfAnnots.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

std::string Write(QPDF& pdf) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // A fixed document ID instead of a generated one keeps the output from changing from run to run.
  writer.setStaticID(true);
  writer.write();
  // getBuffer hands ownership to the caller, so the bytes are copied out before the delete.
  Buffer* buffer = writer.getBuffer();
  std::string bytes(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  delete buffer;
  return bytes;
}

QPDFObjectHandle Rect(double x0, double y0, double x1, double y1) {
  return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(x0, y0, x1, y1));
}

QPDFObjectHandle AppearanceStream(QPDF& pdf, double w, double h, const std::string& content) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
  // The handle refers to the stream's own dictionary, so the keys set through it land in the
  // stream. The box has the widget's size, so the appearance is drawn unscaled.
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/BBox", Rect(0, 0, w, h));
  return stream;
}

}  // namespace

std::string AddTestAnnotations(const std::string& bytes, int pageIndex, const std::vector<TestLink>& links,
                               const std::vector<TestWidget>& widgets) {
  QPDF pdf;
  // qpdf reads from the caller's memory without copying it, so the bytes must stay alive until
  // Write has finished.
  pdf.processMemoryFile("test.pdf", bytes.data(), bytes.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  // at() throws for an index outside the document; a negative one becomes a huge size_t and throws
  // too.
  QPDFObjectHandle page = pages.at(static_cast<size_t>(pageIndex)).getObjectHandle();
  QPDFObjectHandle annots = page.getKey("/Annots");
  // Annotations already on the page are kept. A new array is attached first and filled later,
  // which works because the handles share one object.
  if (!annots.isArray()) {
    annots = QPDFObjectHandle::newArray();
    page.replaceKey("/Annots", annots);
  }
  for (const TestLink& link : links) {
    QPDFObjectHandle annot = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] >>");
    annot.replaceKey("/Rect", Rect(link.x0, link.y0, link.x1, link.y1));
    // A uri wins over destPage. With neither set, destPage is -1 and at() throws.
    if (!link.uri.empty()) {
      QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /URI >>");
      action.replaceKey("/URI", QPDFObjectHandle::newString(link.uri));
      annot.replaceKey("/A", action);
    } else {
      QPDFObjectHandle dest = QPDFObjectHandle::newArray();
      dest.appendItem(pages.at(static_cast<size_t>(link.destPage)).getObjectHandle());
      dest.appendItem(QPDFObjectHandle::newName("/Fit"));
      annot.replaceKey("/Dest", dest);
    }
    annots.appendItem(pdf.makeIndirectObject(annot));
  }
  // A call with links alone does not add a form to the document.
  if (!widgets.empty()) {
    QPDFObjectHandle acroForm = pdf.getRoot().getKey("/AcroForm");
    if (!acroForm.isDictionary()) {
      // The /DR font resource is what the name /Helv in the widgets' /DA strings refers to.
      acroForm = pdf.makeIndirectObject(QPDFObjectHandle::parse(
          "<< /Fields [] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
          "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >> >>"));
      pdf.getRoot().replaceKey("/AcroForm", acroForm);
    }
    QPDFObjectHandle fields = acroForm.getKey("/Fields");
    for (const TestWidget& w : widgets) {
      QPDFObjectHandle annot = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget >>");
      annot.replaceKey("/Rect", Rect(w.x0, w.y0, w.x1, w.y1));
      // Flag value 2 hides the annotation, and 4 makes it print.
      annot.replaceKey("/F", QPDFObjectHandle::newInteger(w.hidden ? 2 : 4));
      annot.replaceKey("/P", page);
      if (!w.name.empty()) annot.replaceKey("/T", QPDFObjectHandle::newString(w.name));
      // The cast drops fractions: a size of 12.5 is written as 12.
      annot.replaceKey("/DA", QPDFObjectHandle::newString("/Helv " + std::to_string(static_cast<int>(w.fontSize)) +
                                                          " Tf 0 g"));
      int flags = w.flags;
      double width = w.x1 - w.x0, height = w.y1 - w.y0;
      switch (w.kind) {
        case TestWidget::Text:
          annot.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
          annot.replaceKey("/V", QPDFObjectHandle::newUnicodeString(w.value));
          break;
        case TestWidget::CheckBox: {
          annot.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
          // Without an on-state there is nothing to name, so such a box is /Off even when checked
          // is set.
          std::string state = w.checked && !w.onState.empty() ? "/" + w.onState : "/Off";
          annot.replaceKey("/V", QPDFObjectHandle::newName(state));
          // /V is the field's value and /AS picks the appearance to show. Both take the same
          // state, so value and picture agree.
          annot.replaceKey("/AS", QPDFObjectHandle::newName(state));
          if (!w.onState.empty()) {
            QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
            // The keys under /N must match the state names used in /AS. "On" draws a 6 by 6 square
            // at (2, 2), and "Off" draws nothing.
            normal.replaceKey("/" + w.onState, AppearanceStream(pdf, width, height, "0 g 2 2 6 6 re f"));
            normal.replaceKey("/Off", AppearanceStream(pdf, width, height, ""));
            QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
            ap.replaceKey("/N", normal);
            annot.replaceKey("/AP", ap);
          }
          break;
        }
        case TestWidget::ComboBox: {
          annot.replaceKey("/FT", QPDFObjectHandle::newName("/Ch"));
          // Bit 18 makes a choice field a combo box; without it the field would be a list box.
          flags |= 1 << 17;
          QPDFObjectHandle options = QPDFObjectHandle::newArray();
          for (const std::string& o : w.options) options.appendItem(QPDFObjectHandle::newUnicodeString(o));
          annot.replaceKey("/Opt", options);
          // No choice leaves /V out, whereas a text field above gets an empty /V.
          if (!w.value.empty()) annot.replaceKey("/V", QPDFObjectHandle::newUnicodeString(w.value));
          break;
        }
        case TestWidget::PushButton:
          annot.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
          // Bit 17 marks a push button; without it a /Btn field counts as a check box.
          flags |= 1 << 16;
          break;
      }
      if (flags) annot.replaceKey("/Ff", QPDFObjectHandle::newInteger(flags));
      // One object serves as both widget and field, so the same reference goes into the page's
      // annotations and the form's field list.
      QPDFObjectHandle indirect = pdf.makeIndirectObject(annot);
      annots.appendItem(indirect);
      fields.appendItem(indirect);
    }
  }
  return Write(pdf);
}

std::string MakeWhitePdf(double width, double height, bool withSquare, double x, double y, double size) {
  QPDF pdf;
  pdf.emptyPDF();
  // PDF measures y from the bottom, so the top-left position is flipped: on a page 792 high, y =
  // 100 and size = 10 put the square's lower edge at 682. Without a square the content stream is
  // empty.
  std::string content;
  if (withSquare)
    content = "0 0 0 rg " + std::to_string(x) + " " + std::to_string(height - y - size) + " " +
              std::to_string(size) + " " + std::to_string(size) + " re f\n";
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  dict.replaceKey("/MediaBox", Rect(0, 0, width, height));
  dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  dict.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
  return Write(pdf);
}

std::string MakeEmptyPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  return Write(pdf);
}
