// The document-level parts of a source's catalog that a save carries into the new file, so that a
// plain Save As loses nothing the pages alone do not hold: attachments, XMP metadata, language,
// optional content and how the document opens; and, when every page comes from that one source,
// its named destinations, and with the pages in their order its open action and page labels.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/Job.h"

// Whose catalog parts a save carries, and which of them.
struct CatalogCarryPlan {
  int32_t sourceId = 0;     // the first PDF source among the pages; 0: there is none
  bool onlySource = false;  // every page comes from it: page-bound parts can follow their pages
  bool keepsOrder = false;  // ...and in the source's order (pages may be left out)
};
CatalogCarryPlan PlanCatalogCarryOver(const std::vector<PageItem>& pages,
                                      const std::vector<Source>& sources);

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
};

// Carries the planned parts of the source's catalog into the output, after all pages are in it
// (copied page references then lead to the output's pages). A part that cannot be read is left
// out. Metadata stays behind when the settings clear the document information. With `keptNames`, the
// named destinations of the source are read from there (or into there): it holds what was read of
// the very documents in `docs`.
void CarryOverCatalog(QPDF& out, const Job& job, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                      const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages,
                      std::map<int32_t, NamedDestinations>* keptNames = nullptr);
