// A file holding one object too heavy to read, opened by the worker as the program opens it and
// saved alone with its page turned, as a new file and over itself: the save ends, the page is
// written turned with its text and font, and the heavy object is left out while the rest is kept.
#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "../engine/WorkerHarness.h"
#include "SaveTestSupport.h"
#include "engine/guards/Bounds.h"
#include "output/HeavyObjectsAside.h"
#include "output/SavePipeline.h"
#include "output/TextUtf8.h"
#include "support/HeavyObjectPdfs.h"
#include "support/HostTools.h"
#include "support/TestPdfs.h"

namespace {

using HeavyObjectSave = WorkerTest;

TEST_F(HeavyObjectSave, AFileSavedAloneIsWrittenWithoutTheObject) {
  const struct {
    const char* name;
    HeavyObject kind;
    bool packed;
  } files[] = {
      {"annots-packed", HeavyObject::PageAnnots, true},
      {"annots-plain", HeavyObject::PageAnnots, false},
      {"dests-packed", HeavyObject::CatalogDictionary, true},
      {"ocgs-plain", HeavyObject::CatalogArray, false},
      {"entries", HeavyObject::ObjectStreamEntries, true},
      {"ink-packed", HeavyObject::InkAnnotation, true},
  };
  for (const auto& f : files) {
    const std::string pdf = MakeHeavyObjectPdf(f.kind, kMaxObjectValues + 64, f.packed);
    for (const bool overItself : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (overItself ? " over itself" : " as a new file"));
      const std::wstring name(f.name, f.name + std::strlen(f.name));
      const std::wstring path = WriteFixture(folder_, name + L".pdf", pdf);
      const std::wstring target = overItself ? path : folder_ + L"\\" + name + L"-saved.pdf";
      auto opened = OpenPaths({path});
      ASSERT_TRUE(opened);
      ASSERT_EQ(opened->sources.size(), 1u);
      Job job = MakeSaveJob(target, {MakePage(1, opened->sources[0].id, 0, 1)}, {opened->sources[0]});
      // The save runs on a thread of its own, as the program's jobs do; the limit only keeps a save
      // that never ends from holding the whole run.
      auto saved = std::async(std::launch::async, [&job] { WritePdf(job); });
      if (saved.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
        std::printf("%s: the save did not end\n", f.name);
        std::fflush(stdout);
        ExitProcess(1);  // the save still runs on the job: nothing after it can be trusted
      }
      ASSERT_TRUE(job.ok) << ToUtf8(job.error);
      EXPECT_EQ(RunQpdfCheck(target), 0);
      auto out = OpenSaved(target);
      const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*out).getAllPages();
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_EQ(PageRotate(pages[0]), 90);
      EXPECT_NE(PageContent(pages[0]).find("(Page 1)"), std::string::npos);
      QPDFObjectHandle page = pages[0].getObjectHandle();
      EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").getKey("/F1").getKey("/BaseFont").isNameAndEquals(
          "/Helvetica"));
      // Nothing of the heavy object: no annotation, no named destination, no content group.
      QPDFObjectHandle annots = page.getKey("/Annots");
      EXPECT_TRUE(annots.isNull() || (annots.isArray() && annots.getArrayNItems() == 0)) << annots.unparse();
      QPDFObjectHandle root = out->getRoot();
      EXPECT_FALSE(root.getKey("/Dests").isDictionary() && !root.getKey("/Dests").getKeys().empty());
      EXPECT_FALSE(root.getKey("/OCProperties").getKey("/OCGs").isArray() &&
                   root.getKey("/OCProperties").getKey("/OCGs").getArrayNItems() > 0);
      out.reset();
      const std::string host = HostPathOf(target);
      if (!host.empty()) {
        const std::string quoted = "'" + host + "'";
        EXPECT_NE(HostCommand("qpdf --check " + quoted).find("No syntax or stream encoding errors"),
                  std::string::npos);
        EXPECT_EQ(HostCommand("pdfinfo " + quoted + " 2>/dev/null | awk '/^Pages:/ {print $2}'"), "1\n");
        EXPECT_EQ(HostCommand("pdfinfo -f 1 -l 1 " + quoted + " 2>/dev/null | awk '/ rot:/ {print $NF}'"), "90\n");
      }
      DeleteFileW(target.c_str());
      DeleteFileW(path.c_str());
    }
  }
}

// A file of two layers whose list of content groups is too heavy to read, saved: the list is
// written anew from the groups its default configuration names, so that the saved file's optional
// content reads as the file's did: qpdf finds no fault, poppler reads the list without a syntax
// error, and poppler and PDFium both draw the shown layer (blue) and not the hidden one (red).
TEST_F(HeavyObjectSave, AListOfLayersTooHeavyToReadIsWrittenFromTheLayersTheFileNames) {
  // Saves the file alone to `target` and reads the saved file's layers with qpdf, poppler and PDFium.
  auto saveAndCheck = [&](const std::wstring& path, const std::wstring& target) {
    auto opened = OpenPaths({path});
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->sources.size(), 1u);
    Job job = MakeSaveJob(target, {MakePage(1, opened->sources[0].id, 0)}, {opened->sources[0]});
    WritePdf(job);
    ASSERT_TRUE(job.ok) << ToUtf8(job.error);
    EXPECT_EQ(RunQpdfCheck(target), 0);
    {
      auto out = OpenSaved(target);
      QPDFObjectHandle list = out->getRoot().getKey("/OCProperties").getKey("/OCGs");
      EXPECT_TRUE(list.isArray()) << list.unparse();
      std::vector<std::string> names;
      if (list.isArray())
        for (QPDFObjectHandle group : list.aitems()) names.push_back(group.getKey("/Name").getUTF8Value());
      EXPECT_EQ(names, (std::vector<std::string>{"Shown", "Hidden"}));
    }
    const std::string host = HostPathOf(target);
    if (host.empty()) return;
    const std::string quoted = "'" + host + "'";
    EXPECT_NE(HostCommand("qpdf --check " + quoted).find("No syntax or stream encoding errors"), std::string::npos);
    const std::string read = HostCommand("pdfinfo " + quoted + " 2>&1");
    EXPECT_EQ(read.find("Syntax Error"), std::string::npos) << read;
    const FloatRect left{0.14f, 0.27f, 0.43f, 0.47f}, right{0.57f, 0.27f, 0.86f, 0.47f};
    const std::vector<Render> pages = RenderPages(target, folder_, "layers", 36);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(pages[0].Count(left, {0, 0, 255}, 40, 0), 500) << "poppler: the shown layer";
    EXPECT_EQ(pages[0].Count(right, {255, 0, 0}, 40, 0), 0) << "poppler: the hidden layer";
    // PDFium's own drawing (pypdfium2), counted the same way.
    const std::wstring script = WriteFixture(
        folder_, L"layers.py",
        "import sys, pypdfium2\n"
        "bitmap = pypdfium2.PdfDocument(sys.argv[1])[0].render(scale=0.5)\n"
        "w, h, n, stride = bitmap.width, bitmap.height, bitmap.n_channels, bitmap.stride\n"
        "data = bytes(bitmap.buffer)\n"
        "def rgb(x, y):\n"
        "    at = y * stride + x * n\n"
        "    return data[at + 2], data[at + 1], data[at]  # stored as B, G, R\n"
        "def count(x0, x1, c):\n"
        "    return sum(1 for x in range(int(x0 * w), int(x1 * w)) for y in range(int(0.27 * h), int(0.47 * h))\n"
        "               if all(abs(a - b) < 40 for a, b in zip(rgb(x, y), c)))\n"
        "print(count(0.14, 0.43, (0, 0, 255)), count(0.57, 0.86, (255, 0, 0)))\n");
    int blue = -1, red = -1;
    const std::string drawn = HostCommand(HostPdfiumPython() + " '" + HostPathOf(script) + "' " + quoted);
    ASSERT_EQ(std::sscanf(drawn.c_str(), "%d %d", &blue, &red), 2) << drawn;
    EXPECT_GT(blue, 500) << "PDFium: the shown layer";
    EXPECT_EQ(red, 0) << "PDFium: the hidden layer";
    DeleteFileW(script.c_str());
  };
  const std::string pdf = MakeHeavyLayersPdf(kMaxObjectValues + 64);
  for (const bool overItself : {false, true}) {
    SCOPED_TRACE(overItself ? "over itself" : "as a new file");
    const std::wstring path = WriteFixture(folder_, L"layers.pdf", pdf);
    const std::wstring target = overItself ? path : folder_ + L"\\layers-saved.pdf";
    saveAndCheck(path, target);
    DeleteFileW(target.c_str());
    DeleteFileW(path.c_str());
  }
}

// The open weighs every object of a file; the save takes its answer for those very bytes and no
// others: a source given other bytes since (a filled-in copy) is weighed again.
TEST_F(HeavyObjectSave, TheSaveTakesTheOpensWeighingOfTheSameBytesOnly) {
  const struct {
    const wchar_t* name;
    std::string bytes;
    bool heavy;
  } files[] = {
      {L"plain", MakeSimplePdf(2), false},
      {L"annots-past", MakeHeavyObjectPdf(HeavyObject::PageAnnots, kMaxObjectValues + 64, true), true},
      {L"dests-within", MakeHeavyObjectPdf(HeavyObject::CatalogDictionary, kMaxObjectValues - 64, true), false},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(Narrow(f.name));
    const std::wstring path = WriteFixture(folder_, std::wstring(f.name) + L".pdf", f.bytes);
    auto opened = OpenPaths({path});
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->sources.size(), 1u);
    Source source = opened->sources[0];
    EXPECT_EQ(HeavyObjectsKnown(source), std::optional<bool>(f.heavy));
    EXPECT_EQ(InPlaceReadable(source, nullptr, UINT64_MAX), !f.heavy);
    EXPECT_FALSE(InPlaceReadable(source, nullptr, 1)) << "more objects than the save may hold";
    source.bytes = std::make_shared<const ByteVector>(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(HeavyObjectsKnown(source), std::nullopt) << "other bytes, even of the same text";
    EXPECT_EQ(InPlaceReadable(source, nullptr, UINT64_MAX), !f.heavy) << "weighed again";
    DeleteFileW(path.c_str());
  }
}

}  // namespace
