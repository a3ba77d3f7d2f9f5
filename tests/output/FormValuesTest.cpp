// Form values in the written PDF: button values set with qpdf, widgets of pages left out pruned,
// and the output's one form merged from the sources.
#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "output/FieldAppearances.h"
#include "output/FormValues.h"

namespace {

using OH = QPDFObjectHandle;

// A document of `pageCount` pages with an empty form that the test fills.
struct FormDoc {
  std::unique_ptr<QPDF> pdf = std::make_unique<QPDF>();
  std::vector<OH> pages;
  OH form;

  explicit FormDoc(int pageCount, const std::string& formDict = "<< /Fields [] >>") {
    pdf->emptyPDF();
    for (int i = 0; i < pageCount; ++i) {
      OH page = pdf->makeIndirectObject(OH::parse("<< /Type /Page /MediaBox [0 0 200 200] /Annots [] >>"));
      QPDFPageDocumentHelper(*pdf).addPage(QPDFPageObjectHelper(page), false);
      pages.push_back(page);
    }
    form = pdf->makeIndirectObject(OH::parse(formDict));
    pdf->getRoot().replaceKey("/AcroForm", form);
  }
  // An indirect object from its text, optionally listed as a top-level field.
  OH Object(const std::string& text, bool topLevel) {
    OH object = pdf->makeIndirectObject(OH::parse(text));
    if (topLevel) form.getKey("/Fields").appendItem(object);
    return object;
  }
  // A widget on a page, with a normal appearance per state (none for an empty list).
  OH Widget(int page, const std::string& dict, const std::vector<std::string>& states = {}) {
    OH widget = Object(dict, false);
    widget.replaceKey("/Subtype", OH::newName("/Widget"));
    if (!states.empty()) {
      OH normal = OH::newDictionary();
      for (const std::string& s : states) normal.replaceKey(s, OH::newStream(pdf.get(), std::string()));
      widget.replaceKey("/AP", OH::newDictionary());
      widget.getKey("/AP").replaceKey("/N", normal);
    }
    pages[size_t(page)].getKey("/Annots").appendItem(widget);
    return widget;
  }
  // `kid` hung under `parent`.
  static void Adopt(OH parent, OH kid) {
    kid.replaceKey("/Parent", parent);
    if (!parent.hasKey("/Kids")) parent.replaceKey("/Kids", OH::newArray());
    parent.getKey("/Kids").appendItem(kid);
  }
  std::vector<QPDFPageObjectHelper> PageHelpers() { return QPDFPageDocumentHelper(*pdf).getAllPages(); }
};

std::string NameOf(OH object) { return object.isName() ? object.getName() : "(none)"; }

TEST(FormValues, OnStateNameIsTheFirstStateThatIsNotOff) {
  FormDoc doc(1);
  EXPECT_EQ(OnStateName(doc.Widget(0, "<< >>", {"/Off", "/Yes"})), "/Yes");
  EXPECT_EQ(OnStateName(doc.Widget(0, "<< >>", {"/Zed", "/Alpha", "/Off"})), "/Alpha");
  EXPECT_EQ(OnStateName(doc.Widget(0, "<< >>", {"/Off"})), "");
  EXPECT_EQ(OnStateName(doc.Widget(0, "<< >>")), "");
  EXPECT_EQ(OnStateName(doc.Widget(0, "<< /AP << /N 5 >> >>")), "");
}

TEST(FormValues, ButtonValuesSetTheFieldAndItsWidgets) {
  struct Case {
    const char* name;
    std::string field;  // full name
    std::wstring value;
    std::string v;                  // /V afterwards
    std::vector<std::string> as;    // /AS of the field's widgets afterwards
  } cases[] = {
      {"check box off", "agree", L"Off", "/Off", {"/Off"}},
      {"check box empty", "agree", L"", "/Off", {"/Off"}},
      {"check box by its export name", "agree", L"Ja", "/Ja", {"/Ja"}},
      {"check box by an unknown name", "agree", L"Yes", "/Ja", {"/Ja"}},
      {"check box of two widgets", "twin", L"On", "/On", {"/On", "/Off"}},
      {"nested check box", "group.box", L"Off", "/Off", {"/Off"}},
      {"radio by the third widget", "choice", L"#0:2", "/C", {"/Off", "/Off", "/C"}},
      {"radio by page alone", "choice", L"#0", "/A", {"/A", "/Off", "/Off"}},
      {"radio by state name", "choice", L"B", "/B", {"/Off", "/B", "/Off"}},
      {"radio off", "choice", L"Off", "/Off", {"/Off", "/Off", "/Off"}},
      {"radio on a page that is not there", "choice", L"#5:0", "/B", {"/Off", "/B", "/Off"}},
      {"radio on an annotation that is not there", "choice", L"#0:9", "/B", {"/Off", "/B", "/Off"}},
      {"check box without appearances", "bare", L"Yes", "/Off", {"/Off"}},
      {"text field", "text", L"Yes", "(none)", {"(none)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormDoc doc(2);
    OH choice = doc.Object("<< /FT /Btn /Ff 49152 /T (choice) /V /B >>", true);
    std::vector<OH> radios;
    for (const char* state : {"/A", "/B", "/C"}) {
      radios.push_back(doc.Widget(0, std::string("<< /AS ") + (std::string(state) == "/B" ? "/B" : "/Off") + " >>",
                                  {state, "/Off"}));
      FormDoc::Adopt(choice, radios.back());
    }
    OH agree = doc.Widget(0, "<< /FT /Btn /T (agree) /V /Ja /AS /Ja >>", {"/Ja", "/Off"});
    doc.form.getKey("/Fields").appendItem(agree);
    OH twin = doc.Object("<< /FT /Btn /T (twin) /V /Off >>", true);
    OH twin1 = doc.Widget(0, "<< /AS /Off >>", {"/On", "/Off"});
    OH twin2 = doc.Widget(1, "<< /AS /Off >>", {"/Other", "/Off"});
    FormDoc::Adopt(twin, twin1);
    FormDoc::Adopt(twin, twin2);
    OH group = doc.Object("<< /T (group) >>", true);
    OH box = doc.Widget(1, "<< /FT /Btn /T (box) /V /Yes /AS /Yes >>", {"/Yes", "/Off"});
    FormDoc::Adopt(group, box);
    OH bare = doc.Widget(1, "<< /FT /Btn /T (bare) /V /Off /AS /Off >>");
    doc.form.getKey("/Fields").appendItem(bare);
    OH text = doc.Widget(1, "<< /FT /Tx /T (text) /V (hello) >>");
    doc.form.getKey("/Fields").appendItem(text);
    std::map<std::string, std::pair<OH, std::vector<OH>>> fields{
        {"choice", {choice, radios}}, {"agree", {agree, {agree}}}, {"twin", {twin, {twin1, twin2}}},
        {"group.box", {box, {box}}},  {"bare", {bare, {bare}}},    {"text", {text, {text}}}};

    QPDFAcroFormDocumentHelper forms(*doc.pdf);
    ApplyFieldValues(*doc.pdf, forms, {{std::wstring(c.field.begin(), c.field.end()), c.value}});
    auto& [field, widgets] = fields.at(c.field);
    EXPECT_EQ(NameOf(field.getKey("/V")), c.v == "(none)" ? "(none)" : c.v);
    std::vector<std::string> as;
    for (OH w : widgets) as.push_back(NameOf(w.getKey("/AS")));
    EXPECT_EQ(as, c.as);
  }
}

TEST(FormValues, PruningDropsWidgetsOfPagesLeftOutAndFieldsLeftEmpty) {
  FormDoc doc(2);
  OH only = doc.Widget(0, "<< /FT /Tx /T (only) >>");  // a field that is its own widget, on page 1
  doc.form.getKey("/Fields").appendItem(only);
  OH both = doc.Object("<< /FT /Tx /T (both) >>", true);
  OH onFirst = doc.Widget(0, "<< >>");
  OH onSecond = doc.Widget(1, "<< >>");
  FormDoc::Adopt(both, onFirst);
  FormDoc::Adopt(both, onSecond);
  OH group = doc.Object("<< /T (group) >>", true);
  OH sub = doc.Object("<< /FT /Tx /T (sub) >>", false);
  FormDoc::Adopt(group, sub);
  FormDoc::Adopt(sub, doc.Widget(0, "<< >>"));
  OH loop = doc.Object("<< /FT /Tx /T (loop) /Kids [] >>", true);
  loop.getKey("/Kids").appendItem(loop);  // a field that is its own kid

  PruneFormKids(*doc.pdf, doc.PageHelpers(), {1, 7});  // page 2 kept; 7 is not a page
  ASSERT_EQ(both.getKey("/Kids").getArrayNItems(), 1);
  EXPECT_EQ(both.getKey("/Kids").getArrayItem(0).getObjGen(), onSecond.getObjGen());
  EXPECT_EQ(group.getKey("/Kids").getArrayNItems(), 0);  // its only field lost its only widget
  EXPECT_EQ(doc.form.getKey("/Fields").getArrayNItems(), 4);  // the top-level list stays

  // The output of page 2 alone: its form lists only the field that has a widget on it.
  QPDF out;
  out.emptyPDF();
  QPDFPageDocumentHelper(out).addPage(doc.PageHelpers()[1], false);
  std::map<int32_t, std::unique_ptr<QPDF>> docs;
  docs[1] = std::move(doc.pdf);
  MergeAcroForms(out, docs, {1});
  OH fields = out.getRoot().getKey("/AcroForm").getKey("/Fields");
  ASSERT_EQ(fields.getArrayNItems(), 1);
  EXPECT_EQ(fields.getArrayItem(0).getKey("/T").getUTF8Value(), "both");
}

// The form of the pruning test above, with a field shared by two parents as well; returns the
// nodes whose /Kids a pruning may change.
std::vector<OH> BuildPrunedForm(FormDoc& doc) {
  OH both = doc.Object("<< /FT /Tx /T (both) >>", true);
  FormDoc::Adopt(both, doc.Widget(0, "<< >>"));
  FormDoc::Adopt(both, doc.Widget(1, "<< >>"));
  OH group = doc.Object("<< /T (group) >>", true);
  OH sub = doc.Object("<< /FT /Tx /T (sub) >>", false);
  FormDoc::Adopt(group, sub);
  FormDoc::Adopt(sub, doc.Widget(0, "<< >>"));
  FormDoc::Adopt(sub, doc.Widget(2, "<< >>"));
  OH other = doc.Object("<< /T (other) >>", true);
  FormDoc::Adopt(other, sub);  // a second parent of the same field
  OH loop = doc.Object("<< /FT /Tx /T (loop) /Kids [] >>", true);
  loop.getKey("/Kids").appendItem(loop);
  FormDoc::Adopt(loop, doc.Widget(1, "<< >>"));
  return {both, group, sub, other, loop};
}

std::vector<std::vector<QPDFObjGen>> KidsOf(const std::vector<OH>& nodes) {
  std::vector<std::vector<QPDFObjGen>> kids;
  for (OH node : nodes) {
    kids.emplace_back();
    for (OH kid : node.getKey("/Kids").aitems()) kids.back().push_back(kid.getObjGen());
  }
  return kids;
}

// A document that serves several saves is pruned for each save's pages in turn; every pruning must
// leave the form as a pruning of the document fresh from the file does.
TEST(FormValues, PruningAgainForOtherPagesMatchesAPruningOfTheFreshForm) {
  FormDoc served(3);
  const std::vector<OH> servedNodes = BuildPrunedForm(served);
  PrunedKids record;
  const std::vector<std::set<int32_t>> turns{{1}, {0}, {2}, {0, 1, 2}, {}, {1}, {0}};
  for (const std::set<int32_t>& pages : turns) {
    SCOPED_TRACE(pages.size() == 1 ? std::to_string(*pages.begin()) : "several");
    FormDoc fresh(3);
    const std::vector<OH> freshNodes = BuildPrunedForm(fresh);
    PruneFormKids(*fresh.pdf, fresh.PageHelpers(), pages);
    PruneFormKids(*served.pdf, served.PageHelpers(), pages, &record);
    EXPECT_EQ(KidsOf(servedNodes), KidsOf(freshNodes));
  }
}

TEST(FormValues, MergedFormTakesTheFirstFontOfANameAndAnyNeedForAppearances) {
  FormDoc a(1, "<< /Fields [] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /BaseFont /Helvetica >> >> >> >>");
  FormDoc b(1, "<< /Fields [] /DA (/Cour 9 Tf 0 g) /NeedAppearances true /DR << /Font << "
               "/Helv << /BaseFont /Courier >> /ZaDb << /BaseFont /ZapfDingbats >> >> >> >>");
  a.form.getKey("/Fields").appendItem(a.Widget(0, "<< /FT /Tx /T (fromA) >>"));
  // Source b's widget climbs a /Parent chain that loops back on itself.
  OH first = b.Object("<< /FT /Tx /T (x) >>", true);
  OH second = b.Object("<< /T (y) >>", false);
  first.replaceKey("/Parent", second);
  second.replaceKey("/Parent", first);
  OH widget = b.Widget(0, "<< >>");
  widget.replaceKey("/Parent", first);

  QPDF out;
  out.emptyPDF();
  QPDFPageDocumentHelper(out).addPage(a.PageHelpers()[0], false);
  QPDFPageDocumentHelper(out).addPage(b.PageHelpers()[0], false);
  std::map<int32_t, std::unique_ptr<QPDF>> docs;
  docs[7] = std::move(b.pdf);
  docs[3] = std::move(a.pdf);
  MergeAcroForms(out, docs, {3, 7});

  OH form = out.getRoot().getKey("/AcroForm");
  ASSERT_TRUE(form.isDictionary());
  EXPECT_TRUE(form.isIndirect());
  EXPECT_EQ(form.getKey("/Fields").getArrayNItems(), 2);
  EXPECT_EQ(form.getKey("/DA").getStringValue(), "/Helv 0 Tf 0 g");
  EXPECT_TRUE(form.getKey("/NeedAppearances").isBool() && form.getKey("/NeedAppearances").getBoolValue());
  OH fonts = form.getKey("/DR").getKey("/Font");
  EXPECT_TRUE(fonts.getKey("/Helv").getKey("/BaseFont").isNameAndEquals("/Helvetica"));
  EXPECT_TRUE(fonts.getKey("/ZaDb").getKey("/BaseFont").isNameAndEquals("/ZapfDingbats"));
  EXPECT_TRUE(fonts.getKey("/Helv").isIndirect());

  // Pages without widgets give no form at all.
  QPDF plain;
  plain.emptyPDF();
  QPDFPageDocumentHelper(plain).addPage(QPDFPageObjectHelper(plain.makeIndirectObject(
                                            OH::parse("<< /Type /Page /MediaBox [0 0 9 9] >>"))),
                                        false);
  MergeAcroForms(plain, docs, {3, 7});
  EXPECT_FALSE(plain.getRoot().hasKey("/AcroForm"));
}

// A form whose fields PDFium drew anew for the save no longer asks readers to redraw them, once
// every widget has an appearance; a widget without one, or a form not drawn anew, still asks.
TEST(FormValues, TheNeedForAppearancesGoesOnceEveryWidgetHasOne) {
  for (bool withAppearance : {false, true}) {
    for (bool drawn : {false, true}) {
      FormDoc a(1, "<< /Fields [] /NeedAppearances true >>");
      OH widget = a.Widget(0, "<< /FT /Tx /T (name) /V (x) >>");
      if (withAppearance) widget.replaceKey("/AP", OH::parse("<< /N << >> >>"));
      a.form.getKey("/Fields").appendItem(widget);
      QPDF out;
      out.emptyPDF();
      QPDFPageDocumentHelper(out).addPage(a.PageHelpers()[0], false);
      std::map<int32_t, std::unique_ptr<QPDF>> docs;
      docs[3] = std::move(a.pdf);
      MergeAcroForms(out, docs, {3}, drawn ? std::set<int32_t>{3} : std::set<int32_t>{});
      OH need = out.getRoot().getKey("/AcroForm").getKey("/NeedAppearances");
      EXPECT_EQ(need.isBool() && need.getBoolValue(), !(withAppearance && drawn))
          << "appearance " << withAppearance << ", drawn " << drawn;
    }
  }
}

// A field's text laid out in its widget with a font whose characters are all half an em wide.
TEST(FieldText, LinesBreakAlignAndFitInsideTheWidget) {
  auto half = [](char32_t) { return 500.0; };
  struct Case {
    const char32_t* value;
    FieldTextBox box;
    std::vector<std::u32string> lines;
    double firstX;
  } cases[] = {
      {U"ab", {100, 20, 10, false, 0}, {U"ab"}, 2},
      {U"ab", {100, 20, 10, false, 2}, {U"ab"}, 100 - 2 - 10},
      {U"ab", {100, 20, 10, false, 1}, {U"ab"}, 45},
      {U"a\r\nb", {100, 20, 10, false, 0}, {U"a b"}, 2},           // one line: breaks become spaces
      {U"aaaa aaaa aaaa", {50, 60, 10, true, 0}, {U"aaaa aaaa", U"aaaa"}, 2},  // after a space
      {U"一二三四五六七八九十", {34, 60, 10, true, 0}, {U"一二三四五六", U"七八九十"}, 2},
      {U"x\ny\r\n\r\nz", {100, 80, 10, true, 0}, {U"x", U"y", U"", U"z"}, 2},
  };
  for (const Case& c : cases) {
    double size = 0;
    const auto lines = LayoutFieldText(c.value, c.box, half, 800, -200, size);
    std::vector<std::u32string> texts;
    for (const FieldTextLine& line : lines) texts.push_back(line.text);
    EXPECT_EQ(texts, c.lines) << texts.size() << " lines";
    EXPECT_EQ(size, 10);
    ASSERT_FALSE(lines.empty());
    EXPECT_DOUBLE_EQ(lines[0].x, c.firstX);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LT(lines[i].y, lines[i - 1].y);
  }
  // Single-line, centred on the height: the baseline sits above the descent.
  double size = 0;
  EXPECT_DOUBLE_EQ(LayoutFieldText(U"ab", {100, 20, 10, false, 0}, half, 800, -200, size)[0].y, 7);
  // Asked to fit: a long value shrinks until it fits the width; a short one stays at 12 points.
  LayoutFieldText(std::u32string(40, U'x'), {100, 30, 0, false, 0}, half, 800, -200, size);
  EXPECT_LE(40 * size / 2, 96);
  EXPECT_GE(size, 4);
  LayoutFieldText(U"ok", {100, 30, 0, false, 0}, half, 800, -200, size);
  EXPECT_EQ(size, 12);
  // Many lines in a small multi-line box shrink too, down to 4 points at least.
  LayoutFieldText(U"1\n2\n3\n4\n5\n6", {100, 40, 0, true, 0}, half, 800, -200, size);
  EXPECT_LE(6 * size * 1.15, 36 + size * 0.15 + 1e-9);
}

// Values that a form's standard fonts show keep the appearance PDFium gave them; others get
// the program's own, unless theirs is already set in embedded fonts.
TEST(FieldText, OnlyValuesTheStandardFontsCannotShowGetAnAppearanceOfTheirOwn) {
  EXPECT_FALSE(NeedsOwnAppearance(U"Zürich 12", false));
  EXPECT_TRUE(NeedsOwnAppearance(U"张三", false));
  EXPECT_FALSE(NeedsOwnAppearance(U"张三", true));
  EXPECT_FALSE(NeedsOwnAppearance(U"", false));
  EXPECT_TRUE(NeedsOwnAppearance(U"Zürich 12", false, false));
  EXPECT_TRUE(NeedsOwnAppearance(U"Zürich 12", true, false));
  EXPECT_FALSE(NeedsOwnAppearance(U"", false, false));
}

TEST(FormValues, FieldsOfTwoCopiesOfAFormGetNamesOfTheirOwn) {
  // Two copies of one form, each with a filled "name", a field already called "name+1" and a
  // radio group written as two top-level fields of one name (which that file means as one field).
  std::vector<FormDoc> copies;
  for (const char* value : {"Alice", "Bob"}) {
    FormDoc& doc = copies.emplace_back(1);
    doc.form.getKey("/Fields").appendItem(doc.Widget(0, std::string("<< /FT /Tx /T (name) /V (") + value + ") >>"));
    doc.form.getKey("/Fields").appendItem(doc.Widget(0, "<< /FT /Tx /T (name+1) >>"));
    for (int i = 0; i < 2; ++i)
      doc.form.getKey("/Fields").appendItem(doc.Widget(0, "<< /FT /Btn /Ff 49152 /T (pick) >>", {"/A", "/Off"}));
  }
  QPDF out;
  out.emptyPDF();
  QPDFPageDocumentHelper(out).addPage(copies[0].PageHelpers()[0], false);
  QPDFPageDocumentHelper(out).addPage(copies[1].PageHelpers()[0], false);
  std::map<int32_t, std::unique_ptr<QPDF>> docs;
  docs[4] = std::move(copies[0].pdf);
  docs[9] = std::move(copies[1].pdf);
  MergeAcroForms(out, docs, {4, 9});

  std::vector<std::string> names;
  OH fields = out.getRoot().getKey("/AcroForm").getKey("/Fields");
  for (OH field : fields.aitems()) names.push_back(field.getKey("/T").getUTF8Value());
  EXPECT_EQ(names,
            (std::vector<std::string>{"name", "name+1", "pick", "pick", "name+2", "name+1+1", "pick+1", "pick+1"}));
  EXPECT_EQ(fields.getArrayItem(0).getKey("/V").getUTF8Value(), "Alice");
  EXPECT_EQ(fields.getArrayItem(4).getKey("/V").getUTF8Value(), "Bob");
  // The widgets on the pages are the renamed fields themselves.
  OH secondPage = QPDFPageDocumentHelper(out).getAllPages().at(1).getObjectHandle();
  EXPECT_EQ(secondPage.getKey("/Annots").getArrayItem(0).getKey("/T").getUTF8Value(), "name+2");

  // Fields of one source alone keep their names, shared or not.
  QPDF single;
  single.emptyPDF();
  QPDFPageDocumentHelper(single).addPage(QPDFPageDocumentHelper(*docs[4]).getAllPages().at(0), false);
  MergeAcroForms(single, docs, {4});
  names.clear();
  for (OH field : single.getRoot().getKey("/AcroForm").getKey("/Fields").aitems())
    names.push_back(field.getKey("/T").getUTF8Value());
  EXPECT_EQ(names, (std::vector<std::string>{"name", "name+1", "pick", "pick"}));
}

}  // namespace
