// The document-level parts of a source's catalog that a save carries into the new file, so that a
// plain Save As loses nothing the pages alone do not hold: attachments, XMP metadata, language,
// optional content and how the document opens; and, when every page comes from that one source,
// its named destinations, and with the pages in their order its open action and page labels. A
// merge carries the named destinations and page labels of every file it takes pages from.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "output/Job.h"
#include "output/PageLinkTargets.h"

// Whether a save reads the catalog's entry `key` (with its leading slash): the parts it carries
// into the new file and the interactive form it merges. The page tree and the outline are written
// from what the window read; every other entry is left out of the saved file.
bool IsCarriedCatalogEntry(const std::string& key);

// Whose catalog parts a save carries, and which of them.
struct CatalogCarryPlan {
  int32_t sourceId = 0;     // the first PDF source among the pages; 0: there is none
  bool onlySource = false;  // every page comes from it: page-bound parts can follow their pages
  bool keepsOrder = false;  // ...and in the source's order (pages may be left out)
};
CatalogCarryPlan PlanCatalogCarryOver(const std::vector<PageItem>& pages,
                                      const std::vector<Source>& sources);

// What the carry-over reads of a save's pages, worked out once for the save: whose catalog parts it
// carries, and where each source's pages are among the job's pages.
struct CarryPages {
  CatalogCarryPlan plan;
  SourcePlaces places;
};
CarryPages ReadCarryPages(const Job& job);

// One page's label: numbering style ("/D", "/R", "/r", "/A", "/a"; empty: no number), prefix
// (the PDF string's bytes) and the number of this page.
struct PageLabel {
  std::string style;
  std::string prefix;
  long long number = 1;

  bool operator==(const PageLabel&) const = default;
};
// The label ranges of pages labelled in turn: (first page index, its label) wherever a page does
// not simply count on from the one before it.
std::vector<std::pair<int32_t, PageLabel>> CompactPageLabels(const std::vector<PageLabel>& labels);

// Named destinations of one kind (the old /Dests dictionary, or the leaves of the /Names /Dests
// tree) in key order, found by the page object or page number they lead to.
struct DestinationList {
  bool read = false;
  std::vector<std::pair<std::string, QPDFObjectHandle>> entries;
  std::map<QPDFObjGen, std::vector<size_t>> byPage;
  std::map<long long, std::vector<size_t>> byNumber;
};
// A source's named destinations as the carry-over reads them: read on first need, and kept by a
// series of saves from one opened document, which then find the few leading to their pages
// without reading them all again.
struct NamedDestinations {
  DestinationList dictionary;
  DestinationList tree;
  // What the document's catalog parts reached when a save weighed them and they fit (0: not
  // weighed yet): the later saves of the series take the same weight without walking them again.
  uint64_t catalogValues = 0;
};

// What a merge carries of its files' named destinations and page labels, gathered file by file
// (each once all its pages are in the output, so that its document may close) and written into
// the output at the end, and the first file's document information. Where two files use one name,
// the later file's destination and the links of its pages that use the name get a new one
// ("name-2"): every name stays one file's.
struct CatalogCarry {
  std::set<int32_t> gathered;                  // the sources gathered so far
  std::unordered_set<std::string> takenNames;  // the names they define or their links use, as written
  std::map<std::string, QPDFObjectHandle> dictionary;  // old-style /Dests: name (no "/") -> copied destination
  std::map<std::string, QPDFObjectHandle> tree;        // the /Names /Dests tree: key -> copied destination
  std::vector<PageLabel> labels;  // per output page: its file's label of it, else its position
  bool labelled = false;          // a gathered file has page labels
  // The string entries (key, bytes) of the document information of the first file, read with its
  // other document parts, so that a merge need not open that file again to write them.
  int32_t informationOf = 0;  // that file's source id; 0: not read
  std::vector<std::pair<std::string, std::string>> information;
};

// Carries the planned parts of the source's catalog (`pages`: what ReadCarryPages read of the job)
// into the output, after all pages are in it (copied page references then lead to the output's
// pages; destinations naming a page by number are led to the output's copy of it). A part that cannot be read is left
// out. Metadata stays behind when the settings clear the document information. With `keptNames`, the
// named destinations of the source are read from there (or into there): it holds what was read of
// the very documents in `docs`. In a merge, the named destinations and labels of the sources in
// `docs` are gathered into `carry` (in the order the pages first use them). With `into`, a save of
// one file writes its parts there, not into the output's catalog (the source's document is the
// output, and `into` its new catalog). What each source's parts reach is first taken from
// `valuesLeft` (the save's budget, which its pages share); when it holds less, nothing of that
// source is carried and the answer is false, with `error` naming the source.
bool CarryOverCatalog(QPDF& out, const Job& job, const CarryPages& pages,
                      const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                      const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages, CatalogCarry& carry,
                      uint64_t& valuesLeft, std::wstring& error,
                      std::map<int32_t, NamedDestinations>* keptNames = nullptr,
                      QPDFObjectHandle into = QPDFObjectHandle());

// Writes what a merge gathered into the output's catalog: /Dests, the /Names /Dests tree and
// /PageLabels (when a file had labels), and lets go of the gathered names. Nothing for a save of
// one file.
void WriteCarriedCatalog(QPDF& out, CatalogCarry& carry);
