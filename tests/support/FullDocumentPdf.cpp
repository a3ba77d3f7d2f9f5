/*
 * Builds one four-page PDF in memory with qpdf, filling the catalog part by part: outline, form,
 * links, attachment, destinations, metadata, labels, viewer settings and layer. The pages come
 * first, because the later parts point at them through the handles kept in `pages`. Objects named
 * from several places are made indirect so that each place holds a reference to the same one. The
 * helpers change their arguments in place, as qpdf handles share the object they name.
 */
#include "support/FullDocumentPdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <vector>

namespace {

using OH = QPDFObjectHandle;

OH Name(const char* name) { return OH::newName(name); }

// `page` must be an indirect object: the array then holds a reference to it, which is what a
// destination within the document needs. Each call returns a new direct array, so no two places
// share one.
OH Dest(OH page) {
  OH dest = OH::newArray();
  dest.appendItem(page);
  dest.appendItem(Name("/Fit"));
  return dest;
}

OH Appearance(QPDF& pdf, const std::string& content) {
  OH stream = OH::newStream(&pdf, content);
  stream.replaceDict(OH::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>"));
  return stream;
}

// A widget at `rect` on `page`, added to the page's annotations.
OH AddWidget(QPDF& pdf, OH page, const char* rect) {
  OH widget = pdf.makeIndirectObject(OH::parse(std::string("<< /Type /Annot /Subtype /Widget /F 4 /Rect ") +
                                               rect + " >>"));
  widget.replaceKey("/P", page);
  page.getKey("/Annots").appendItem(widget);
  return widget;
}

// A text-like field whose one widget is the field itself.
OH AddMergedField(QPDF& pdf, OH page, const char* rect, const std::string& dict) {
  OH field = AddWidget(pdf, page, rect);
  OH extra = OH::parse(dict);
  for (const std::string& key : extra.getKeys()) field.replaceKey(key, extra.getKey(key));
  // The appearance is a plain blue box and does not draw the value. Viewers fit its 20 by 20 box
  // to the widget's rectangle, so a 200-point-wide field shows as a blue bar.
  field.replaceKey("/AP", OH::newDictionary());
  field.getKey("/AP").replaceKey("/N", Appearance(pdf, "0 0 1 rg 0 0 20 20 re f"));
  return field;
}

// The state names under /N must match the /AS the caller sets. /Off has an empty drawing, so an
// unset button shows nothing.
OH OnOffAppearances(QPDF& pdf, const char* onState) {
  OH normal = OH::newDictionary();
  normal.replaceKey(onState, Appearance(pdf, "0 g 4 4 12 12 re f"));
  normal.replaceKey("/Off", Appearance(pdf, ""));
  OH ap = OH::newDictionary();
  ap.replaceKey("/N", normal);
  return ap;
}

// Keeps the children of an outline node as a doubly linked list. The first child becomes /First
// and /Last; a second one gets /Prev to the first, which gets /Next to it, and then becomes /Last.
// The old /Last must be linked before it is replaced, or the chain is lost. Both arguments must be
// indirect, since they point at each other. /Count is left to the caller.
void AddOutlineItem(OH parent, OH item) {
  item.replaceKey("/Parent", parent);
  if (parent.hasKey("/Last")) {
    parent.getKey("/Last").replaceKey("/Next", item);
    item.replaceKey("/Prev", parent.getKey("/Last"));
  } else {
    parent.replaceKey("/First", item);
  }
  parent.replaceKey("/Last", item);
}

// Makes an item that is not yet in the tree; AddOutlineItem gives it its parent and neighbours.
OH OutlineItem(QPDF& pdf, const char* title, OH page) {
  OH item = pdf.makeIndirectObject(OH::newDictionary());
  item.replaceKey("/Title", OH::newUnicodeString(title));
  item.replaceKey("/Dest", Dest(page));
  return item;
}

}  // namespace

std::string MakeFullDocumentPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  OH font = pdf.makeIndirectObject(
      OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  // The layer must be one indirect object, because page 1's resources and the catalog's
  // /OCProperties have to name the same group.
  OH layer = pdf.makeIndirectObject(OH::parse("<< /Type /OCG /Name (Layer) >>"));
  std::vector<OH> pages;
  for (int i = 0; i < 4; ++i) {
    std::string text = "BT /F1 24 Tf 72 700 Td (P" + std::to_string(i + 1) + ") Tj ET\n";
    // The blue bar belongs to the layer through the name /L1, which is looked up in the page's
    // /Properties, filled a few lines below. Change both names together.
    if (i == 0) text += "/OC /L1 BDC 0 0 1 rg 72 600 100 20 re f EMC\n";
    OH page = OH::parse("<< /Type /Page /MediaBox [0 0 612 792] /Annots [] >>");
    OH resources = OH::parse("<< /Font << >> /Properties << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    if (i == 0) resources.getKey("/Properties").replaceKey("/L1", layer);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", OH::newStream(&pdf, text));
    OH indirect = pdf.makeIndirectObject(page);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(indirect), false);
    pages.push_back(indirect);
  }
  OH root = pdf.getRoot();

  // Outline.
  OH outlines = pdf.makeIndirectObject(OH::parse("<< /Type /Outlines /Count 2 >>"));
  for (int chapter = 0; chapter < 2; ++chapter) {
    std::string number = std::to_string(chapter + 1);
    // Chapter 0 points to page index 0 and its section to index 1; chapter 1 takes indexes 2 and
    // 3.
    OH item = OutlineItem(pdf, ("Chapter " + number).c_str(), pages[size_t(chapter * 2)]);
    AddOutlineItem(outlines, item);
    AddOutlineItem(item, OutlineItem(pdf, ("Section " + number + ".1").c_str(), pages[size_t(chapter * 2 + 1)]));
    // A negative count marks the item as closed, with one entry hidden below it. That is why the
    // outline's own /Count is 2, the chapters alone.
    item.replaceKey("/Count", OH::newInteger(-1));
  }
  root.replaceKey("/Outlines", outlines);

  // Form.
  OH fields = OH::newArray();
  fields.appendItem(AddMergedField(pdf, pages[0], "[72 500 272 520]", "<< /FT /Tx /T (name) /V (Alice) >>"));
  OH agree = AddWidget(pdf, pages[0], "[72 460 92 480]");
  agree.replaceKey("/FT", Name("/Btn"));
  agree.replaceKey("/T", OH::newString("agree"));
  // /V, /AS and the on state in /AP must all be /Yes: the first is the field's value, the second
  // picks the drawing.
  agree.replaceKey("/V", Name("/Yes"));
  agree.replaceKey("/AS", Name("/Yes"));
  agree.replaceKey("/AP", OnOffAppearances(pdf, "/Yes"));
  fields.appendItem(agree);
  // 49152 sets the radio flag (32768) and the one that keeps a button on (16384). The field is no
  // annotation itself; its three widgets are its /Kids.
  OH choice = pdf.makeIndirectObject(OH::parse("<< /FT /Btn /Ff 49152 /T (choice) /V /B /Kids [] >>"));
  const char* states[] = {"/A", "/B", "/C"};
  for (int i = 0; i < 3; ++i) {
    // The widgets stand 40 points apart: i = 2 gives [152 500 172 520].
    std::string rect = "[" + std::to_string(72 + 40 * i) + " 500 " + std::to_string(92 + 40 * i) + " 520]";
    OH widget = AddWidget(pdf, pages[1], rect.c_str());
    widget.replaceKey("/Parent", choice);
    widget.replaceKey("/AP", OnOffAppearances(pdf, states[i]));
    // The middle widget alone is on, in step with the field's /V /B.
    widget.replaceKey("/AS", Name(i == 1 ? "/B" : "/Off"));
    choice.getKey("/Kids").appendItem(widget);
  }
  fields.appendItem(choice);
  // 131072 makes the choice field a combo box, here one without free typing.
  fields.appendItem(AddMergedField(pdf, pages[2], "[72 500 272 520]",
                                   "<< /FT /Ch /Ff 131072 /T (city) /Opt [(Paris) (Rome)] /V (Rome) >>"));
  fields.appendItem(AddMergedField(pdf, pages[3], "[72 500 272 520]", "<< /FT /Tx /T (note) /V (Last) >>"));
  // The text and choice fields have no /DA of their own and take this one, whose font /Helv is
  // found in /DR.
  OH form = pdf.makeIndirectObject(OH::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << >> >> >>"));
  form.replaceKey("/Fields", fields);
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", font);
  root.replaceKey("/AcroForm", form);

  // Links on page 1: to page 4, and to the named destination.
  OH toLast = pdf.makeIndirectObject(OH::parse("<< /Type /Annot /Subtype /Link /Rect [72 400 172 420] >>"));
  toLast.replaceKey("/Dest", Dest(pages[3]));
  pages[0].getKey("/Annots").appendItem(toLast);
  // This /Dest is a string, so it is looked up in the catalog's /Names tree under /Dests. It must
  // equal the key written there.
  pages[0].getKey("/Annots").appendItem(pdf.makeIndirectObject(
      OH::parse("<< /Type /Annot /Subtype /Link /Rect [72 360 172 380] /Dest (chap2) >>")));

  // Attachment and named destination.
  OH file = OH::newStream(&pdf, std::string("kept notes"));
  file.replaceDict(OH::parse("<< /Type /EmbeddedFile >>"));
  OH spec = pdf.makeIndirectObject(OH::parse("<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << >> >>"));
  // The file specification reaches the data through /EF, whose /F must be a reference to the
  // embedded stream.
  spec.getKey("/EF").replaceKey("/F", file);
  // A /Names array alternates key and value. Each one starts here with its key, and the single
  // append below adds its value.
  OH names = OH::parse("<< /EmbeddedFiles << /Names [(notes.txt)] >> /Dests << /Names [(chap2)] >> >>");
  names.getKey("/EmbeddedFiles").getKey("/Names").appendItem(spec);
  names.getKey("/Dests").getKey("/Names").appendItem(Dest(pages[2]));
  root.replaceKey("/Names", names);
  OH oldDests = OH::newDictionary();  // the older form of named destinations
  // In this older dictionary the destinations are keyed by PDF names, not strings.
  oldDests.replaceKey("/first", Dest(pages[0]));
  oldDests.replaceKey("/second", Dest(pages[1]));
  root.replaceKey("/Dests", pdf.makeIndirectObject(oldDests));

  // Metadata and the rest of the catalog.
  OH xmp = OH::newStream(&pdf, std::string(
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Keepsake</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>"));
  xmp.replaceDict(OH::parse("<< /Type /Metadata /Subtype /XML >>"));
  root.replaceKey("/Metadata", xmp);
  // The label ranges start at page indexes 0 and 2: lower-case roman gives i, ii, then decimal
  // starts afresh with 1, 2.
  root.replaceKey("/PageLabels", OH::parse("<< /Nums [0 << /S /r >> 2 << /S /D >>] >>"));
  root.replaceKey("/OpenAction", Dest(pages[1]));
  root.replaceKey("/Lang", OH::newString("en-GB"));
  root.replaceKey("/PageMode", Name("/UseOutlines"));
  root.replaceKey("/PageLayout", Name("/OneColumn"));
  root.replaceKey("/ViewerPreferences", OH::parse("<< /DisplayDocTitle true >>"));
  OH ocgs = OH::newArray();
  // The same array handle is used for /OCGs and /Order, so a group appended to it later would
  // appear in both.
  ocgs.appendItem(layer);
  OH oc = OH::newDictionary();
  oc.replaceKey("/OCGs", ocgs);
  oc.replaceKey("/D", OH::newDictionary());
  oc.getKey("/D").replaceKey("/Order", ocgs);
  root.replaceKey("/OCProperties", oc);
  // The title matches the dc:title in the XMP above; change them together.
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(OH::parse("<< /Title (Keepsake) >>")));

  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // A fixed /ID keeps the output from differing between runs.
  writer.setStaticID(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}
