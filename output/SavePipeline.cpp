#include "output/SavePipeline.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/FileHelpers.h"
#include "engine/FormFill.h"
#include "engine/LateRelease.h"
#include "engine/OcrSourcePage.h"
#include "engine/OnWorker.h"
#include "engine/guards/PageTreeDepth.h"
#include "output/CatalogCarryOver.h"
#include "output/CatalogValues.h"
#include "output/HeavyObjectsAside.h"
#include "output/ForeignCopy.h"
#include "output/FieldAppearances.h"
#include "output/FormValues.h"
#include "output/ImageToPdfPage.h"
#include "output/ImageRecompression.h"
#include "output/StreamsKeptAsStored.h"
#include "output/MarkupAnnotations.h"
#include "output/OcrTextLayer.h"
#include "output/OutlineWriter.h"
#include "output/OutputFiles.h"
#include "output/Overlays.h"
#include "output/PageLinkTargets.h"
#include "output/PagesInPlace.h"
#include "output/RasterKit.h"
#include "output/Redaction.h"
#include "output/SaveBudget.h"
#include "output/ShownPages.h"
#include "output/SourceLookup.h"
#include "output/TempFiles.h"
#include "output/TextUtf8.h"

using Microsoft::WRL::ComPtr;

namespace {

using FieldValues = std::map<std::wstring, std::wstring>;

// The bytes of the sources the job's pages come from (`places`: each source's places in the job).
int64_t SumInputBytes(const Job& job, const SourcePlaces& places) {
  int64_t total = 0;
  for (const Source& s : job.sources) {
    if (!places.count(s.id)) continue;
    if (s.bytes) {
      total += static_cast<int64_t>(s.bytes->size());
    } else {
      int64_t size = GetFileSize64(s.path);
      total += size < 0 ? 0 : size;
    }
  }
  return total;
}

// formValues regrouped by the source id in front of the first "|"; keys without "|" are skipped.
std::map<int32_t, FieldValues> GroupFormValues(const std::map<std::wstring, std::wstring>& values) {
  std::map<int32_t, FieldValues> grouped;
  for (const auto& [key, value] : values) {
    size_t bar = key.find(L'|');
    if (bar == std::wstring::npos) continue;
    int32_t id = static_cast<int32_t>(std::wcstol(key.substr(0, bar).c_str(), nullptr, 10));
    grouped[id][key.substr(bar + 1)] = value;
  }
  return grouped;
}

std::wstring MakeFormCopyPath(int32_t sourceId) {
  wchar_t name[96];
  swprintf(name, 96, L"\\form-%lu-%d-%llu.pdf", static_cast<unsigned long>(GetCurrentProcessId()),
           static_cast<int>(sourceId), static_cast<unsigned long long>(GetTickCount64()));
  return GetTempFolder() + name;
}

// Opens a source with qpdf, warnings suppressed: from a file, or from its in-memory bytes (which
// the caller keeps alive for as long as the document lives). With `into`, into that document
// (one not opened yet).
std::unique_ptr<QPDF> OpenSourceDocument(const Source& source, const std::wstring* filledCopy,
                                         bool passEmptyPassword, std::unique_ptr<QPDF> into = nullptr) {
  const bool intoGiven = into != nullptr;
  auto doc = into ? std::move(into) : std::make_unique<QPDF>();
  doc->setSuppressWarnings(true);
  const char* password =
      (source.password.empty() && !passEmptyPassword) ? nullptr : source.password.c_str();
  if (filledCopy) {
    doc->processFile(ToUtf8(*filledCopy).c_str(), password);
  } else if (source.bytes && intoGiven) {
    // The output itself is read, and stays the document the run writes (a source with objects too
    // heavy to read is not written in place).
    doc->processMemoryFile(ToUtf8(source.displayName).c_str(), reinterpret_cast<const char*>(source.bytes->data()),
                           source.bytes->size(), password);
  } else if (source.bytes) {
    doc = ReadSourceWithoutHeavyObjects(source, password);
  } else {
    doc->processFile(ToUtf8(source.path).c_str(), password);
  }
  RequirePageTreeWithinDepth(*doc);
  return doc;
}

}  // namespace

struct KeptSources {
  bool newFolder = false;  // the saves write new files into a folder made for them
  std::vector<PageItem> pages;  // of all the saves: a source page is emptied after its last use among them
  SourcePlaces places;          // where each source's pages are among them
  std::map<int32_t, std::unique_ptr<QPDF>> docs;
  std::map<int32_t, std::vector<QPDFPageObjectHelper>> docPages;
  std::map<int32_t, std::vector<int32_t>> usesLeft;
  std::map<int32_t, ShownReading> readings;
  std::map<int32_t, NamedDestinations> destinations;
  // Per source whose document has a form (and only for those): what pruning its form replaced.
  std::map<int32_t, PrunedKids> prunedKids;
};

namespace {

// Everything one run creates; released when the run returns, in every outcome.
struct SaveRun {
  Job& job;
  KeptSources* kept = nullptr;  // where the source documents come from and go back to
  ComPtr<IWICImagingFactory> wic;
  std::wstring writePath;  // the file written: beside the output and moved over it, or the output itself
  std::map<int32_t, FieldValues> formValues;  // per source id
  std::map<int32_t, std::wstring> formCopies; // per source id: the filled copy's path
  std::set<int32_t> redactedPages;            // page ids with a redaction mark
  std::map<int32_t, std::set<int32_t>> keptIndexes;  // per source id: indexes of unredacted pages
  std::map<int32_t, std::vector<SharedBytes>> keptBytes;  // bytes read for redacted copies
  std::unique_ptr<QPDF> outDoc = std::make_unique<QPDF>();
  QPDF& out = *outDoc;
  // The pages all come from one source, whose document is the output: it is opened into `out`,
  // and from then on `docs` holds it.
  bool inPlace = false;
  QPDFObjectHandle catalog;  // in place: the output's new catalog, until it takes the old one's place
  std::map<int32_t, std::unique_ptr<QPDF>> docs;  // opened sources, each once per run
  std::map<int32_t, std::vector<QPDFPageObjectHelper>> docPages;
  std::map<int32_t, std::vector<int32_t>> usesLeft;  // per source id and page: the job pages still to copy it
  std::map<int32_t, ShownReading> readings;  // per source id
  std::map<int32_t, std::set<QPDFObjGen>> copied;  // per source id: its objects copied into the output
  CatalogCarry carry;  // a merge's named destinations, labels and information, gathered as its sources close
  CarryPages carryPages;  // whose catalog is carried, and where each source's pages are
  SourceLookup sources;   // the job's sources by id
  std::set<int32_t> formSources;
  bool readFiles = false;  // a document of the run was read from a file, which it holds open
  bool closedEncrypted = false;  // a source closed before the write was encrypted
  std::map<PageKey, QPDFObjectHandle> pageMap;
  std::map<PageKey, QPDFObjectHandle> uneditedPages;  // pages listed again, as they came, until their last listing
  ObjectSet annotationsWithoutRecord;  // annotations of the output that are none of the program's marks
  Raster raster;
  OverlayCache overlayCache;
  QPDFObjectHandle ocrFont;
  int32_t position = 0;
  uint64_t valuesLeft = 0;  // what the pages saved may still reach all together, from the machine's free memory
  std::map<int32_t, CatalogWeight> catalogsPast;  // per source id: its catalog reached more than it may

  SaveRun(Job& j, KeptSources* k) : job(j), kept(k) {}
  // The form-filled copies go in every outcome (also when an exception unwinds the run), after
  // the documents that read them are closed.
  ~SaveRun() {
    CloseDocuments();
    DeleteTempFiles(formCopies);
  }
  // Closes the output and every source document. Pages copied into the output keep their
  // source's file open until the output goes, so both go before a file may be replaced; documents
  // read only from memory may go on the release thread (`later`), once nothing here holds their
  // objects.
  void CloseDocuments(bool later = false) {
    DropPageRecords();
    overlayCache.clear();
    ocrFont = QPDFObjectHandle();
    catalog = QPDFObjectHandle();
    struct Documents {
      std::unique_ptr<QPDF> out;
      std::map<int32_t, std::unique_ptr<QPDF>> sources;
    };
    if (later && !readFiles && (outDoc || !docs.empty()))
      ReleaseLater(std::make_shared<Documents>(Documents{std::move(outDoc), std::move(docs)}));
    outDoc.reset();
    docs.clear();
  }
  // What the run keeps per page until every page is in the output: not needed by the writer. The
  // records of kept documents go back with them.
  void DropPageRecords() {
    pageMap.clear();
    uneditedPages.clear();
    if (kept) {
      for (auto& [id, pages] : docPages) {
        if (!Keepable(id)) continue;
        kept->docPages[id] = std::move(pages);
        kept->usesLeft[id] = std::move(usesLeft[id]);
        kept->readings[id] = std::move(readings[id]);
      }
    }
    docPages.clear();
    usesLeft.clear();
    readings.clear();
    copied.clear();
  }
  // Whether a source's document may serve the next save: it was read from the source itself, not
  // from a copy with this save's form values. (Its form, which a save prunes to its own pages, is
  // given back whole before the next save prunes it again.)
  bool Keepable(int32_t id) const { return !formCopies.count(id); }
  // What earlier saves read of the named destinations of the documents, when all of this save's
  // documents are kept ones (a document read anew for this save alone has its own).
  std::map<int32_t, NamedDestinations>* KeptDestinations() {
    if (!kept) return nullptr;
    for (const auto& [id, doc] : docs)
      if (!Keepable(id)) return nullptr;
    return &kept->destinations;
  }
  // After a save that succeeded, its keepable documents go back to be kept, with their records.
  void ReturnKeptDocuments() {
    if (!kept) return;
    DropPageRecords();
    for (auto& [id, doc] : docs)
      if (Keepable(id) && kept->docPages.count(id)) kept->docs[id] = std::move(doc);
  }
};

// The form-filled copies. False when one cannot be made (job.error is set).
bool MakeFormCopies(SaveRun& run) {
  for (const auto& [id, values] : run.formValues) {
    const Source* source = FindSource(run.sources, id);
    if (!source || source->isImage || source->blank || !run.carryPages.places.count(id)) continue;
    std::wstring copy = MakeFormCopyPath(id);
    if (!FillFormsSync(source->path, source->bytes, source->password, values, copy,
                       run.job.error)) {
      DeleteFileW(copy.c_str());
      return false;
    }
    run.formCopies[id] = copy;
  }
  return true;
}

void AddBlankPage(SaveRun& run, const Source& source) {
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                   0, 0, source.widthPt, source.heightPt)));
  page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&run.out, std::string()));
  QPDFPageDocumentHelper(run.out).addPage(QPDFPageObjectHelper(run.out.makeIndirectObject(page)),
                                          false);
}

// The opened document of a PDF source, opened on its first use in the run, or taken from the
// kept documents with what earlier saves read of it.
QPDF& EnsureSourceDocument(SaveRun& run, const Source& source) {
  auto found = run.docs.find(source.id);
  if (found != run.docs.end()) return *found->second;
  auto copy = run.formCopies.find(source.id);
  if (run.kept) {
    auto kept = run.kept->docs.find(source.id);
    if (kept != run.kept->docs.end() && copy == run.formCopies.end()) {
      QPDF& ref = *kept->second;
      run.docPages[source.id] = std::move(run.kept->docPages[source.id]);
      run.usesLeft[source.id] = std::move(run.kept->usesLeft[source.id]);
      run.readings[source.id] = std::move(run.kept->readings[source.id]);
      run.docs[source.id] = std::move(kept->second);
      run.kept->docs.erase(kept);
      auto pruned = run.kept->prunedKids.find(source.id);
      if (pruned != run.kept->prunedKids.end()) {
        PruneFormKids(ref, run.docPages[source.id], run.keptIndexes[source.id], &pruned->second);
        run.formSources.insert(source.id);
      }
      return ref;
    }
    run.kept->destinations.erase(source.id);  // read anew from a document opened anew
    run.kept->prunedKids.erase(source.id);
  }
  std::unique_ptr<QPDF> doc = OpenSourceDocument(source, copy != run.formCopies.end() ? &copy->second : nullptr,
                                                 false, run.inPlace ? std::move(run.outDoc) : nullptr);
  if (copy != run.formCopies.end() || !source.bytes) run.readFiles = true;
  QPDF& ref = *doc;
  ShownReading& reading = run.readings[source.id];
  ReadPageTreeAsShown(ref, reading);
  run.docPages[source.id] = QPDFPageDocumentHelper(ref).getAllPages();
  SetAttributesAsShown(ref, reading, run.docPages[source.id]);
  const uint64_t catalogRoom = CatalogRoom(run.valuesLeft);
  uint64_t catalogLeft = catalogRoom;
  if (!ReadCatalogAsShown(ref, reading, catalogLeft)) run.catalogsPast[source.id] = WeightPastRoom(catalogRoom);
  std::vector<int32_t>& usesLeft = run.usesLeft[source.id];
  usesLeft.assign(run.docPages[source.id].size(), 0);
  const std::vector<PageItem>& uses = run.kept ? run.kept->pages : run.job.pages;
  for (size_t i : PlacesOf(run.kept ? run.kept->places : run.carryPages.places, source.id)) {
    const PageItem& p = uses[i];
    if (p.pageIndex >= 0 && static_cast<size_t>(p.pageIndex) < usesLeft.size()) ++usesLeft[static_cast<size_t>(p.pageIndex)];
  }
  QPDFAcroFormDocumentHelper forms(ref);
  if (forms.hasAcroForm()) {
    auto values = run.formValues.find(source.id);
    if (values != run.formValues.end()) ApplyFieldValues(ref, forms, values->second);
    PruneFormKids(ref, run.docPages[source.id], run.keptIndexes[source.id],
                  run.kept && run.Keepable(source.id) ? &run.kept->prunedKids[source.id] : nullptr);
    run.formSources.insert(source.id);
  }
  run.docs[source.id] = std::move(doc);
  return ref;
}

std::vector<FloatRect> RedactionRects(const Job& job, int32_t pageId) {
  std::vector<FloatRect> rects;
  for (const MarkupObject& m : job.marks)
    if (m.kind == MarkupKind::Redaction && m.pageId == pageId && !m.rects.empty())
      rects.push_back(m.rects.front());
  return rects;
}

bool HasOverlayMarks(const Job& job, int32_t pageId) {
  for (const MarkupObject& m : job.marks)
    if (m.kind != MarkupKind::Redaction && m.pageId == pageId) return true;
  return false;
}

// The number of job page i as the user knows it: its place in the open document, or else its
// place in the output.
int32_t UserPageNumber(const Job& job, size_t i, int32_t outputPosition) {
  if (i < job.pageNumbers.size() && job.pageNumbers[i] >= 1) return job.pageNumbers[i];
  return outputPosition;
}

// Adds a remark to the job's notice, after the ones there with "；".
void AppendNotice(std::wstring& notice, const std::wstring& text) {
  if (text.empty()) return;
  notice += (notice.empty() ? L"" : L"；") + text;
}

// Leaves out of the page the annotations qpdf cannot read when PDFium cannot read them either: the
// window never showed them. False when it shows one of them, or PDFium cannot be asked.
bool LeaveOutUnseenAnnotations(SaveRun& run, const Source& source, int32_t pageIndex, QPDFObjectHandle page,
                               const UnreadableParts& unreadable) {
  Source asked = source;  // the file qpdf reads: the form-filled copy when there is one
  auto filled = run.formCopies.find(source.id);
  if (filled != run.formCopies.end()) {
    asked.path = filled->second;
    asked.bytes.reset();
  }
  const std::optional<std::vector<bool>> shown = ShownAnnotationsSync(asked, pageIndex);
  if (!shown) return false;
  if (unreadable.annotationList) {
    for (bool one : *shown)
      if (one) return false;
    page.removeKey("/Annots");
    return true;
  }
  for (int index : unreadable.annotations)
    if (static_cast<size_t>(index) >= shown->size() || (*shown)[static_cast<size_t>(index)]) return false;
  LeaveOutAnnotations(page, unreadable.annotations);
  return true;
}

// Empties a source page once its last use (in this save, or in all the saves that keep the
// document) has been copied into the output, so that a long document is not held twice until it
// is written: the copy holds all of it. The page stays a page dictionary, so later steps still
// know it and lead references to it to its copy. Its annotation list stays: the page references
// inside the annotations are led to their copies after every page is in the output. A page of a
// source with a form is read again then (its widgets go to the output's form) and is kept whole.
void ReleaseCopiedPage(SaveRun& run, const Source& source, const PageItem& item, QPDFObjectHandle page) {
  int32_t& left = run.usesLeft[source.id][static_cast<size_t>(item.pageIndex)];
  if (left > 0) --left;
  if (run.formSources.count(source.id) || left != 0) return;
  for (const std::string& key : page.getKeys())
    if (key != "/Type" && key != "/Annots") page.removeKey(key);
}

// The source page of job page i, or false with job.error set when the source has no such page.
bool FindSourcePage(SaveRun& run, size_t i, const Source& source, QPDFObjectHandle& pageObject) {
  const PageItem& item = run.job.pages[i];
  const auto& pages = run.docPages[source.id];
  if (item.pageIndex < 0 || static_cast<size_t>(item.pageIndex) >= pages.size()) {
    run.job.error = L"「" + source.displayName + L"」读出来的页数和打开时不一样，没有存储。";
    return false;
  }
  pageObject = pages[static_cast<size_t>(item.pageIndex)].getObjectHandle();
  return true;
}

// Reads job page i's source page as the window showed it, before it is written at output position
// `position`. False ends the run with job.error set.
bool ReadSourcePage(SaveRun& run, size_t i, const Source& source, QPDF& doc, QPDFObjectHandle pageObject,
                    int32_t position) {
  Job& job = run.job;
  const PageItem& item = job.pages[i];
  auto catalogPast = run.catalogsPast.find(source.id);
  if (catalogPast != run.catalogsPast.end()) {
    // Parts other than named destinations and page labels (the optional content's lists, say) are
    // told as a save past its memory at the page it reached.
    const int32_t number = UserPageNumber(job, i, position);
    if (HoldsNamesOrLabels(doc))
      job.error = CatalogRefusedMessage(catalogPast->second, source.displayName);
    else
      job.error = catalogPast->second == CatalogWeight::MachineShort ? MachineMemoryShortMessage(number)
                                                                      : TooManyValuesMessage(number);
    return false;
  }
  // PDFium showed the page; when what qpdf reads of it is no page, or lacks content, resources
  // or boxes the file holds, writing it would save less than the window showed.
  // A page drawn from more values than one page may reach is a hostile one; the pages all
  // together may reach what the machine's free memory holds, and past it nothing is written.
  UnreadableParts unreadable;
  const bool machineShort = run.valuesLeft < kMaxSavedPageValues;
  if (pageObject.isDictionary()) {
    uint64_t pageLeft = std::min(run.valuesLeft, kMaxSavedPageValues);
    const uint64_t pageStart = pageLeft;
    unreadable = ReadPageAsShown(doc, run.readings[source.id], pageObject, pageLeft);
    run.valuesLeft -= pageStart - pageLeft;
  }
  if (!unreadable.pastBound.empty()) {
    const int32_t number = UserPageNumber(job, i, position);
    job.error = machineShort ? MachineMemoryShortMessage(number) : TooManyValuesMessage(number);
    return false;
  }
  if (!unreadable.leftOut.empty())
    AppendNotice(job.notice, UnshownDataLeftOutNotice(UserPageNumber(job, i, position)));
  if (!pageObject.isDictionary() || unreadable.content) {
    job.error = UnreadablePageMessage(UserPageNumber(job, i, position));
    return false;
  }
  if ((unreadable.annotationList || !unreadable.annotations.empty()) &&
      !LeaveOutUnseenAnnotations(run, source, item.pageIndex, pageObject, unreadable)) {
    job.error = UnreadableAnnotationMessage(UserPageNumber(job, i, position));
    return false;
  }
  return true;
}

bool EditWrittenPage(SaveRun& run, size_t i, const Source& source, QPDFPageObjectHelper page);

// Adds one page of the job to the output, with its edits. False ends the run with job.error set.
bool AddOnePage(SaveRun& run, size_t i) {
  Job& job = run.job;
  const PageItem& item = job.pages[i];
  const Source* found = FindSource(run.sources, item.sourceId);
  if (!found) {
    job.error = kSaveSourceMissing;
    return false;
  }
  const Source& source = *found;

  if (source.blank) {
    AddBlankPage(run, source);
  } else if (source.isImage) {
    if (!AddImagePage(run.out, run.wic.Get(), source.path, source.bytes, job.error)) return false;
  } else {
    QPDF& doc = EnsureSourceDocument(run, source);
    QPDFObjectHandle pageObject;
    if (!FindSourcePage(run, i, source, pageObject) ||
        !ReadSourcePage(run, i, source, doc, pageObject, run.position + 1))
      return false;
    GiveAnnotationsOwnObjects(doc, pageObject);
    CopyReachedObjectsFirst(run.out, pageObject, run.copied[source.id]);
    // qpdf copies a source page into the output once; listed again, the page would be a copy of
    // the one already written, with that listing's turn and overlays on it. A later listing starts
    // from the page as it came instead.
    const PageKey key = MakePageKey(item.sourceId, item.pageIndex);
    auto unedited = run.uneditedPages.find(key);
    if (unedited == run.uneditedPages.end()) {
      QPDFPageDocumentHelper(run.out).addPage(QPDFPageObjectHelper(pageObject), false);
      if (run.usesLeft[source.id][static_cast<size_t>(item.pageIndex)] > 1)
        run.uneditedPages.emplace(key, QPDFObjectHandle(run.out.getAllPages().back()).shallowCopy());
    } else {
      QPDFObjectHandle copy = run.out.makeIndirectObject(unedited->second.shallowCopy());
      QPDFPageDocumentHelper(run.out).addPage(QPDFPageObjectHelper(copy), false);
      if (run.usesLeft[source.id][static_cast<size_t>(item.pageIndex)] <= 1) run.uneditedPages.erase(unedited);
    }
    ReleaseCopiedPage(run, source, item, pageObject);
  }
  return EditWrittenPage(run, i, source, QPDFPageObjectHelper(run.out.getAllPages().back()));
}

// Gives job page i, written into the output as `page`, its edits: the program's own annotations
// go, then redaction, the text layer, the overlays and the turn. False ends the run with job.error
// set.
bool EditWrittenPage(SaveRun& run, size_t i, const Source& source, QPDFPageObjectHelper page) {
  Job& job = run.job;
  const PageItem& item = job.pages[i];
  RemoveOwnAnnotations(page, &run.annotationsWithoutRecord);

  std::vector<FloatRect> redactions;
  if (!source.blank) {
    redactions = RedactionRects(job, item.id);
    if (!redactions.empty()) {
      Source copy = source;
      auto filled = run.formCopies.find(source.id);
      std::string bytes;
      if (filled != run.formCopies.end() && ReadWholeFile(filled->second, bytes)) {
        copy.id = -1000000 - source.id;
        copy.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
        copy.path = filled->second;
      }
      if (!RasterizeRedactedPage(run.out, copy, item.pageIndex, page, redactions, run.wic.Get(),
                                 job.error))
        return false;
    }
    if (job.settings.ocrLayer && redactions.empty()) {
      std::vector<OcrLineOut> lines;
      if (OcrSourcePageSync(source, item.pageIndex, lines))
        AddOcrTextLayer(run.out, page, lines, run.ocrFont);
    }
  }

  ++run.position;
  const int32_t number = UserPageNumber(job, i, run.position);
  if (!job.settings.watermarkText.empty() || job.settings.pageNumbers ||
      HasOverlayMarks(job, item.id))
    if (!ApplyOverlays(run.out, page, job, item, number, run.raster, run.overlayCache, job.error)) return false;

  int turns = item.rotation & 3;
  if (turns != 0) page.rotatePage(90 * turns, true);

  run.pageMap.emplace(MakePageKey(item.sourceId, item.pageIndex), page.getObjectHandle());
  return true;
}

// Writes every page of the job in place: the one source's document is the output. Each page is
// read as the copy reads it (and refused as the copy refuses it) before anything is changed; then
// the page tree takes the job's order, and each page gets the edits a copied page gets. False ends
// the run with job.error set.
bool AssembleInPlace(SaveRun& run) {
  Job& job = run.job;
  const Source& source = *FindSourceIn(job.sources, job.pages.front().sourceId);
  QPDF& doc = EnsureSourceDocument(run, source);
  std::vector<QPDFObjectHandle> order;
  order.reserve(job.pages.size());
  for (size_t i = 0; i < job.pages.size(); ++i) {
    QPDFObjectHandle pageObject;
    if (!FindSourcePage(run, i, source, pageObject) ||
        !ReadSourcePage(run, i, source, doc, pageObject, static_cast<int32_t>(i) + 1))
      return false;
    order.push_back(pageObject);
  }
  const std::vector<QPDFObjectHandle> pages = SetPageOrder(doc, order);
  order = {};
  run.catalog = NewCatalog(doc);
  for (size_t i = 0; i < pages.size(); ++i)
    if (!EditWrittenPage(run, i, source, QPDFPageObjectHelper(pages[i]))) return false;
  return true;
}

// Closes a source document as soon as its last page is in the output, when nothing after the
// pages reads it again, so that a merge does not hold every source it has read until the output
// is written. qpdf writes the copied streams from the source's bytes or file, not from its
// document. The page references inside its pages' annotations are led to their copies now (all
// its pages are in), and when it is the document whose catalog parts the output carries, so are
// those: with pages of other sources in the output, they are the parts that name no page. A source
// with a form, the source of the information and password, and documents kept for further saves
// stay open. False ends the run with job.error set: the source's catalog parts reach more than
// the save may still hold. The document is freed here, not on the release thread: under Wine a
// thread that frees beside one at work slows both down twice over.
bool CloseFinishedSource(SaveRun& run, int32_t id, const std::set<int32_t>& infoIds) {
  auto open = run.docs.find(id);
  if (run.kept || open == run.docs.end() || run.formSources.count(id)) return true;
  if (infoIds.size() == 1) return true;  // one source gives the information, and it is read when writing
  if (run.carryPages.plan.onlySource) return true;
  std::map<int32_t, std::unique_ptr<QPDF>> finished;
  finished[id] = std::move(open->second);
  run.docs.erase(open);
  if (finished[id]->isEncrypted()) run.closedEncrypted = true;
  if (!run.job.intermediate) {
    RelinkPageTargets(run.out, run.job, finished, run.docPages, run.carryPages.places);
    if (!CarryOverCatalog(run.out, run.job, run.carryPages, finished, run.docPages, run.carry, run.valuesLeft,
                          run.job.error))
      return false;
  }
  run.docPages.erase(id);
  run.usesLeft.erase(id);
  run.readings.erase(id);
  run.copied.erase(id);
  return true;
}

// The outline, through a copy of the job whose pages of derived sources refer to their origin
// pages; a sheet of several files' pages stands for the first page of each of them.
void WriteJobOutline(SaveRun& run) {
  Job copy = CopyJob(run.job);
  std::vector<PageItem> pages;
  for (const PageItem& p : run.job.pages) {
    const Source* source = FindSource(run.sources, p.sourceId);
    if (!source || source->origins.empty()) {  // a page of its own file
      pages.push_back(p);
      continue;
    }
    auto mapped = run.pageMap.find(MakePageKey(p.sourceId, p.pageIndex));
    for (const std::pair<int32_t, int32_t>& origin : PageOrigins(copy.sources, p.sourceId, p.pageIndex)) {
      PageItem item = p;
      item.sourceId = origin.first;
      item.pageIndex = origin.second;
      pages.push_back(item);
      if (mapped != run.pageMap.end()) run.pageMap.emplace(MakePageKey(item.sourceId, item.pageIndex), mapped->second);
    }
  }
  copy.pages = std::move(pages);
  WriteOutlines(run.out, copy, run.pageMap);
  AppendNotice(run.job.notice, OutlineCutNotice(copy));
}

// The ids whose documents give the information (and encryption) of the output.
std::set<int32_t> InformationSourceIds(const Job& job, const SourceLookup& sources) {
  std::set<int32_t> ids;
  for (const PageItem& p : job.pages)
    if (const Source* s = FindSource(sources, p.sourceId)) ids.insert(s->parentId != 0 ? s->parentId : s->id);
  return ids;
}

// The id whose document gives the information of the output: that of the first page's file that
// is a PDF (a derived source's origin), or 0.
int32_t FirstInformationSourceId(const Job& job) {
  for (const PageItem& p : job.pages) {
    const Source* s = FindSourceIn(job.sources, p.sourceId);
    if (!s) continue;
    const Source* origin = s->parentId != 0 ? FindSourceIn(job.sources, s->parentId) : s;
    if (origin && !origin->isImage && !origin->blank) return origin->id;
  }
  return 0;
}

// Writes the assembled document into the open temporary file: document information, encryption,
// compression and the write itself.
void WriteDocument(SaveRun& run, Pl_OutputFile& file) {
  Job& job = run.job;
  QPDFWriter writer(run.out);
  writer.setOutputPipeline(&file);
  writer.setObjectStreamMode(qpdf_o_generate);
  // A document written in place keeps its encryption only as the settings say, like a new one.
  writer.setPreserveEncryption(false);

  // The first file gives the information (read with its catalog when it closed before, or read
  // now); its encryption is kept only when it is the one file.
  std::set<int32_t> infoIds = InformationSourceIds(job, run.sources);
  const int32_t infoId = FirstInformationSourceId(job);
  const bool infoRead = infoId != 0 && run.carry.informationOf == infoId;
  QPDF* infoDoc = nullptr;
  std::unique_ptr<QPDF> reopened;
  if (infoId != 0 && !job.intermediate) {
    auto open = run.docs.find(infoId);
    if (open != run.docs.end()) {
      infoDoc = open->second.get();
    } else if (infoIds.size() == 1 || (!infoRead && !job.settings.clearInfo)) {
      reopened = OpenSourceDocument(*FindSourceIn(job.sources, infoId), nullptr, true);
      infoDoc = reopened.get();
    }
  }

  if (!job.intermediate) {
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    if (infoDoc && !job.settings.clearInfo) {
      QPDFObjectHandle sourceInfo = infoDoc->getTrailer().getKey("/Info");
      if (sourceInfo.isDictionary())
        for (auto [key, value] : sourceInfo.ditems())
          if (value.isString())
            info.replaceKey(key, QPDFObjectHandle::newString(value.getStringValue()));
    } else if (infoRead && !job.settings.clearInfo) {
      for (const auto& [key, value] : run.carry.information) info.replaceKey(key, QPDFObjectHandle::newString(value));
    }
    if (!job.settings.title.empty())
      info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(ToUtf8(job.settings.title)));
    if (!info.getKeys().empty())
      run.out.getTrailer().replaceKey("/Info", run.out.makeIndirectObject(info));
    else
      run.out.getTrailer().removeKey("/Info");  // a document written in place had one

    const SaveSettings& settings = job.settings;
    if (settings.passwordMode == PasswordMode::Set && !settings.newPassword.empty()) {
      writer.setR6EncryptionParameters(settings.newPassword.c_str(), settings.newPassword.c_str(),
                                       true, true, true, true, true, true, qpdf_r3p_full, true);
    } else if (settings.passwordMode == PasswordMode::Keep && infoIds.size() == 1 && infoDoc &&
               infoDoc->isEncrypted()) {
      if (infoDoc == &run.out)
        writer.setPreserveEncryption(true);
      else
        writer.copyEncryptionParameters(*infoDoc);
    }

    if (settings.passwordMode == PasswordMode::Keep) {
      bool hadPassword = run.closedEncrypted;
      for (const auto& [id, doc] : run.docs)
        if (doc->isEncrypted()) hadPassword = true;
      for (const Source& s : job.sources)
        if (infoIds.count(s.id) && !s.password.empty()) hadPassword = true;
      if (hadPassword && infoIds.size() != 1) AppendNotice(job.notice, L"合并后的文件没有密码");
    }
  }

  if (job.intermediate) run.out.getTrailer().removeKey("/Info");
  if (job.compress) writer.setRecompressFlate(true);
  writer.write();
}

}  // namespace

std::shared_ptr<KeptSources> KeepSourcesFor(const std::vector<PageItem>& pages, bool newFolder) {
  auto kept = std::make_shared<KeptSources>();
  kept->newFolder = newFolder;
  kept->pages = pages;
  kept->places = PlacesOfSources(pages);
  return kept;
}

void DeleteTempFiles(const std::map<int32_t, std::wstring>& formCopies) {
  for (const auto& [id, path] : formCopies) DeleteFileW(path.c_str());
}

void WritePdf(Job& job, KeptSources* kept, bool releaseLater) {
  WaitForLateReleases();  // what an earlier save still holds is let go of before this one reads
  SaveRun run(job, kept);
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                   IID_PPV_ARGS(&run.wic));
  // In a folder made for a series of saves nothing is there to replace or to clear away: each file
  // is written under its own name, created only where none is, rather than beside it and moved.
  // A name looked up in a folder of thousands of files costs a search of the folder, and the
  // name beside it and the move took two more for every file of a split.
  const bool newFile = kept && kept->newFolder;
  run.writePath = newFile ? job.output : MakeTempPathFor(job.output);
  if (!newFile) PurgeSaveLeftovers(job.output);  // what earlier saves ended by a crash or a kill left beside it
  run.carryPages = ReadCarryPages(job);
  job.inputBytes = SumInputBytes(job, run.carryPages.places);
  run.sources = MakeSourceLookup(job.sources);
  run.valuesLeft = SaveValuesForThisSave();
  const int32_t inPlaceId = kept ? 0 : InPlaceSourceId(job.pages, job.sources);
  run.inPlace = inPlaceId != 0;
  if (run.inPlace) {
    // A file holding an object too heavy to read is copied, from the reading without that object;
    // so is one whose objects, all read when it is written in place, are more than the save may hold.
    const Source& source = *FindSourceIn(job.sources, inPlaceId);
    try {
      const char* password = source.password.empty() ? nullptr : source.password.c_str();
      run.inPlace = !source.bytes || InPlaceReadable(source, password, run.valuesLeft);
    } catch (...) {
      run.inPlace = false;  // the copy reads it and says what it cannot read
    }
  }
  // Each file the pages come from costs the save more than its pages reach when there are many.
  const uint64_t files = CountSavedFiles(job);
  if (!TakeSavedFilesCost(run.valuesLeft, files)) {
    job.error = TooManyFilesMessage(files);
    return;
  }
  run.formValues = GroupFormValues(job.settings.formValues);
  if (!MakeFormCopies(run)) return;

  HANDLE file = INVALID_HANDLE_VALUE;
  bool writeFailed = false;
  bool stepFailed = false;
  try {
    for (const MarkupObject& m : job.marks)
      if (m.kind == MarkupKind::Redaction) run.redactedPages.insert(m.pageId);
    for (const PageItem& p : job.pages)
      if (!run.redactedPages.count(p.id)) run.keptIndexes[p.sourceId].insert(p.pageIndex);

    if (run.inPlace) {
      stepFailed = !AssembleInPlace(run);
    } else {
      run.out.emptyPDF();
      run.out.setSuppressWarnings(true);
      std::map<int32_t, size_t> lastPages;  // per source id: the last job page from it
      for (size_t i = 0; i < job.pages.size(); ++i) lastPages[job.pages[i].sourceId] = i;
      const std::set<int32_t> infoIds = InformationSourceIds(job, run.sources);
      for (size_t i = 0; i < job.pages.size() && !stepFailed; ++i) {
        if (!AddOnePage(run, i)) stepFailed = true;
        else if (lastPages[job.pages[i].sourceId] == i && !CloseFinishedSource(run, job.pages[i].sourceId, infoIds))
          stepFailed = true;
      }
    }

    if (!stepFailed) {
      if (!run.formSources.empty()) {
        std::set<int32_t> drawn;
        for (const auto& [id, copy] : run.formCopies) drawn.insert(id);
        WriteFieldAppearances(run.out);
        MergeAcroForms(run.out, run.docs, run.formSources, drawn, run.catalog);
      }
      // In place, the links of the pages lead to their pages already (but those naming a page by
      // its number, which may have moved), and the catalog's parts are carried into the new
      // catalog, which then takes the old one's place.
      if (!job.intermediate) {
        if (!run.inPlace)
          RelinkPageTargets(run.out, job, run.docs, run.docPages, run.carryPages.places);
        else
          LeadNumberedLinksOf(run.out, job, run.docPages, run.carryPages.places);
        stepFailed = !CarryOverCatalog(run.out, job, run.carryPages, run.docs, run.docPages, run.carry, run.valuesLeft,
                                       job.error, run.KeptDestinations(), run.catalog);
      }
    }
    if (!stepFailed) {
      if (run.inPlace) UseCatalog(run.out, run.catalog, &run.readings[job.pages.front().sourceId].pageNodesReached);
      if (!job.intermediate) {
        WriteCarriedCatalog(run.out, run.carry);
        WriteJobOutline(run);
      }
      if (job.compress) KeepUnshownStreamsAsStored(run.out);
      const std::set<QPDFObjGen> inflating = KeepInflatingStreamsAsStored(run.out, job.compress);
      if (job.compress) {
        RemoveUnreferencedResourcesOfPages(run.out, inflating);
        CompressImages(run.out, run.wic.Get());
      }
      run.DropPageRecords();
      Pl_Flate::setCompressionLevel(job.compress ? 9 : -1);

      file = CreateOutputFile(run.writePath, newFile);
      if (file == INVALID_HANDLE_VALUE) {
        writeFailed = true;
      } else {
        // The pipe never throws; a failed write shows in `failed` once the writer is done (or
        // has stopped on a problem of its own, which then counts as the write failure).
        Pl_OutputFile pipe(file);
        try {
          WriteDocument(run, pipe);
          writeFailed = !pipe.Commit(!newFile);
        } catch (...) {
          writeFailed = pipe.failed;
          if (!writeFailed) throw;
        }
      }
    }
  } catch (...) {
    stepFailed = true;
    job.error = kSaveFailed;
  }
  // The documents go before the move: nothing may hold a file the move replaces. Kept documents
  // are read from memory or from the sources, never from the file being replaced; so are those a
  // save job lets go of after the move.
  if (!stepFailed && !writeFailed) run.ReturnKeptDocuments();
  run.CloseDocuments(releaseLater && !stepFailed && !writeFailed);
  // Without the wait for the disk, the close is where a late write failure can still show.
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && newFile) writeFailed = true;

  if (stepFailed || writeFailed) {
    if (writeFailed) job.error = kSaveWriteFailed;
    // A new file that could not be made may be another program's: only one this run made goes.
    if (file != INVALID_HANDLE_VALUE || (writeFailed && !newFile)) DeleteFileW(run.writePath.c_str());
    return;
  }
  if (!newFile && !MoveOverTarget(run.writePath, job.output)) {
    job.error = kSaveWriteFailed;
  } else {
    job.outputBytes = GetFileSize64(job.output);
    job.outputPath = job.output;
    job.ok = true;
  }
}
