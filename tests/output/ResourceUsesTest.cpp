// The quick reading of a page's resource names in a compressing save: what the scanner finds in
// content, where it leaves the content to qpdf, and that pages cleaned with it come out byte for
// byte as qpdf's own clean-up leaves them.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/ResourceUses.h"
#include "support/ExpandingPdfs.h"

namespace {

using namespace std::literals;

std::string RawStream(QPDFObjectHandle stream) {
  std::shared_ptr<Buffer> data = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(ResourceUses, PlainContentGivesEachUseOnce) {
  struct Case {
    const char* content;
    const char* uses;
  };
  const Case cases[] = {
      {"BT /F1 12 Tf (Hi) Tj ET q /Im0 Do Q", "/F1 Tf\n/Im0 Do\n"},
      {"/F1 12 Tf /F2 9 Tf /F1 12 Tf", "/F1 Tf\n/F2 Tf\n"},
      // The name last seen at the top level counts, whatever operands come between.
      {"/Cs1 cs 0.5 0.2 1 sc /P0 scn /Sh0 sh /GS1 gs /Cs2 CS /P1 SCN",
       "/Cs1 cs\n/P0 scn\n/Sh0 sh\n/GS1 gs\n/Cs2 CS\n/P1 SCN\n"},
      // A marked content's tag is no resource; its properties are, when named.
      {"/OC /MC0 BDC EMC /Span <</MCID 3 /Alt (x) /K [1 /N]>> BDC EMC /P /Prop DP", "/MC0 BDC\n/Prop DP\n"},
      // Names inside arrays and dictionaries are operands, not the last name; none before Tf.
      {"[/F9] 0 d 12 Tf <</F8 1>> BDC", ""},
      // Strings hide what looks like names and operators, with nested and escaped brackets.
      {"(/F7 1 Tf) Tj (a (b) \\) /F6 Tf) Tj <48 65 6c6C> Tj /F1 1 Tf", "/F1 Tf\n"},
      {"1 0 0 1 -2.5 .5 cm +3 -.25 Td T* (x) ' 1 2 (y) \" true false null pop /F1 1 Tf", "/F1 Tf\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string uses = "left over";
    EXPECT_TRUE(ScanResourceUses(c.content, uses)) << c.content;
    EXPECT_EQ(uses, c.uses) << c.content;
  }
}

// Content is read as PDFium reads it, where qpdf would read it otherwise; where even that reading
// is in doubt, nothing is said.
TEST(ResourceUses, ContentIsReadAsPdfiumReadsIt) {
  struct Case {
    std::string_view content;
    const char* uses;  // null: in doubt
  };
  const Case cases[] = {
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI /F1 1 Tf", "/F1 Tf\n"},
      {"BI /W 10 /H 1 /BPC 8 /CS /G ID 0 EI ((((( EI /X Do", "/X Do\n"},
      {"% a comment /F2 1 Tf\n/F1 1 Tf", "/F1 Tf\n"},
      {"/F1 Tf", ""},  // Tf takes the name before its size
      {"[[] /X Do]", "/X Do\n"},  // an array does not nest: its inner ] ends it
      {"[/F1 Tf] (X) Do", "/X Do\n"},
      {"/A#20B Do", "/A#20B Do\n"},
      {"/ Do", ""},
      {"{ } ) > /F1 1 Tf", "/F1 Tf\n"},
      {"/F1 1 Tf\0"sv, "/F1 Tf\n"},
      {"BI /W 1 /H 1 /BPC 8 /CS /Indexed1 ID x EI", nullptr},  // its components are the page's
      {"BI /W 9 /H 9 /F /CCF ID \xff\xd8 EI /F1 Tf", nullptr},  // where a fax's data ends is not known
      {"BI /W 9 /H 9 /F /DCT ID \xff\xd8 EI /F1 1 Tf", "/F1 Tf\n"},  // no JPEG: no data taken
      {"/X 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 Do", nullptr},
  };
  for (const Case& c : cases) {
    std::string uses;
    EXPECT_EQ(ScanResourceUses(c.content, uses), c.uses != nullptr) << c.content;
    if (c.uses) {
      EXPECT_EQ(uses, c.uses) << c.content;
    }
  }
}

// A compressing save keeps what PDFium draws: the names of content qpdf reads otherwise, and every
// resource of a page whose content is in doubt.
TEST(ResourceUses, APageKeepsWhatPdfiumDraws) {
  struct Case {
    const char* content;
    std::set<std::string> kept;
  };
  const Case cases[] = {
      {"[[] /X Do]", {"/X"}},
      {"BI /W 10 /H 1 /BPC 8 /CS /G ID 0 EI ((((( EI /X Do", {"/X"}},
      {"(Y) Do % /X Do", {"/Y"}},
      {"BI /W 9 /H 9 /F /CCF ID \xff\xd8 (( EI /X Do", {"/X", "/Y", "/Im"}},
  };
  for (const Case& c : cases) {
    const std::string bytes = MakeContentPdf(c.content);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("page", bytes.data(), bytes.size());
    ResourceCleanUp cleanUp;
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
    RemoveUnreferencedResourcesOf(pdf, page, cleanUp);
    EndResourceCleanUp(pdf, cleanUp);
    EXPECT_EQ(page.getAttribute("/Resources", false).getKey("/XObject").getKeys(), c.kept) << c.content;
    EXPECT_EQ(page.getObjectHandle().getKey("/Contents").getRawStreamData()->getSize(),
              std::string(c.content).size());
  }
}

// The forms a page draws keep what PDFium draws of them too (qpdf cleans them with the page): a
// chain of forms each drawing the next as "[[] /N Do /N Do]", and one whose names are the page's.
TEST(ResourceUses, FormsKeepWhatPdfiumDraws) {
  for (ChainWriting writing : {ChainWriting::NestedArray, ChainWriting::InlinePicture, ChainWriting::PageNames}) {
    SCOPED_TRACE(static_cast<int>(writing));
    const std::string bytes = MakeChainPdf(writing, 3);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("chain", bytes.data(), bytes.size());
    std::vector<std::string> before;
    for (int id : {4, 6, 7, 8}) before.push_back(RawStream(pdf.getObjectByID(id, 0)));
    ResourceCleanUp cleanUp;
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
    RemoveUnreferencedResourcesOf(pdf, page, cleanUp);
    EndResourceCleanUp(pdf, cleanUp);
    if (writing == ChainWriting::PageNames) {
      EXPECT_EQ(page.getAttribute("/Resources", false).getKey("/XObject").getKeys(),
                (std::set<std::string>{"/N0", "/N1", "/N2"}));
    } else {
      for (int id : {6, 7})
        EXPECT_EQ(pdf.getObjectByID(id, 0).getDict().getKey("/Resources").getKey("/XObject").getKeys(),
                  std::set<std::string>{"/N"});
    }
    // Every stream's data is back as it was.
    std::vector<std::string> after;
    for (int id : {4, 6, 7, 8}) after.push_back(RawStream(pdf.getObjectByID(id, 0)));
    EXPECT_EQ(after, before);
  }
}

// A document whose pages exercise the clean-up: unused fonts and pictures, forms with and without
// resources of their own, a name a form leaves unresolved, resources inherited from the page tree
// and shared between pages, content in several streams and content the scanner leaves to qpdf.
std::string MakeCleanUpPdf() {
  QPDF pdf;
  pdf.emptyPDF();
  auto stream = [&](const std::string& data, const std::string& dict = "<<>>") {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, data);
    QPDFObjectHandle d = QPDFObjectHandle::parse(dict);
    for (const std::string& key : d.getKeys()) s.getDict().replaceKey(key, d.getKey(key));
    return s;
  };
  auto font = [&](const char* base) {
    return pdf.makeIndirectObject(QPDFObjectHandle::parse(std::string("<</Type /Font /Subtype /Type1 /BaseFont /") +
                                                          base + ">>"));
  };
  QPDFObjectHandle f1 = font("Helvetica"), f2 = font("Courier"), f3 = font("Times-Roman");
  QPDFObjectHandle image = stream(std::string(12, '\x7f'),
                                  "<</Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8>>");
  const char* formDict = "<</Type /XObject /Subtype /Form /BBox [0 0 10 10]>>";
  QPDFObjectHandle bareForm = stream("/Im0 Do /F2 5 Tf", formDict);  // names resolved from the page
  QPDFObjectHandle ownForm = stream("/Fx 5 Tf (a) Tj", formDict);
  ownForm.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<</Font <<>>>>"));
  ownForm.getDict().getKey("/Resources").getKey("/Font").replaceKey("/Fx", f3);
  ownForm.getDict().getKey("/Resources").getKey("/Font").replaceKey("/Fy", f2);
  QPDFObjectHandle strayForm = stream("/Gone 5 Tf", formDict);  // a name its own resources lack
  strayForm.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<</Font <<>>>>"));

  auto resources = [&](bool withForms) {
    QPDFObjectHandle r = QPDFObjectHandle::parse("<</Font <<>> /XObject <<>>>>");
    r.getKey("/Font").replaceKey("/F1", f1);
    r.getKey("/Font").replaceKey("/F2", f2);
    r.getKey("/Font").replaceKey("/F3", f3);
    r.getKey("/XObject").replaceKey("/Im0", image);
    r.getKey("/XObject").replaceKey("/Im1", image);
    if (withForms) {
      r.getKey("/XObject").replaceKey("/Fm0", bareForm);
      r.getKey("/XObject").replaceKey("/Fm1", ownForm);
    }
    return r;
  };
  QPDFObjectHandle shared = pdf.makeIndirectObject(resources(true));

  QPDFPageDocumentHelper pages(pdf);
  auto add = [&](QPDFObjectHandle contents, QPDFObjectHandle res) {
    QPDFObjectHandle page = QPDFObjectHandle::parse("<</Type /Page /MediaBox [0 0 200 200]>>");
    page.replaceKey("/Contents", contents);
    if (!res.isNull()) page.replaceKey("/Resources", res);
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  };
  add(stream("BT /F1 12 Tf (x) Tj ET /Im0 Do"), resources(false));
  add(stream("q /Fm0 Do Q /Fm1 Do /F3 1 Tf"), shared);
  add(stream("/Im1 Do"), shared);
  add(QPDFObjectHandle::newArray({stream("BT /F1"), stream(" 9 Tf (y) Tj ET\n"), stream("/Im1 Do")}), resources(false));
  add(stream("BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI /F2 1 Tf"), resources(false));
  add(stream("% drawn by hand\n/F3 1 Tf"), resources(false));
  add(stream("/F1 1 Tf /Gone Do"), resources(false));  // a name the page lacks
  QPDFObjectHandle withStray = resources(false);
  withStray.getKey("/XObject").replaceKey("/Fs", strayForm);
  add(stream("/Fs Do /F1 1 Tf"), withStray);
  add(stream("/F2 1 Tf [1 x] TJ"), resources(false));  // read by qpdf, who finds no fault in it
  add(stream("/F1 1 Tf"), QPDFObjectHandle::newNull());  // resources of the page tree
  pdf.getRoot().getKey("/Pages").replaceKey("/Resources", resources(false));

  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string CleanedUp(const std::string& bytes, bool quick) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("clean-up", bytes.data(), bytes.size());
  ResourceCleanUp cleanUp;
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    if (quick)
      RemoveUnreferencedResourcesOf(pdf, page, cleanUp);
    else
      page.removeUnreferencedResources();
  }
  EndResourceCleanUp(pdf, cleanUp);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.setQDFMode(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

TEST(ResourceUses, PagesComeOutAsQpdfsOwnCleanUpLeavesThem) {
  const std::string bytes = MakeCleanUpPdf();
  const std::string quick = CleanedUp(bytes, true), plain = CleanedUp(bytes, false);
  EXPECT_EQ(quick, plain);
  // The clean-up did remove something, and the content went back where it was.
  EXPECT_NE(quick.find("BT /F1 12 Tf (x) Tj ET /Im0 Do"), std::string::npos);
  QPDF original;
  original.processMemoryFile("original", bytes.data(), bytes.size());
  QPDF cleaned;
  cleaned.processMemoryFile("cleaned", quick.data(), quick.size());
  auto first = [](QPDF& pdf) { return QPDFPageDocumentHelper(pdf).getAllPages().front(); };
  EXPECT_EQ(first(original).getAttribute("/Resources", false).getKey("/Font").getKeys().size(), 3u);
  QPDFObjectHandle resources = first(cleaned).getAttribute("/Resources", false);
  EXPECT_EQ(resources.getKey("/Font").getKeys(), std::set<std::string>{"/F1"});
  EXPECT_EQ(resources.getKey("/XObject").getKeys(), std::set<std::string>{"/Im0"});
}

}  // namespace
