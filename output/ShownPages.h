// Source pages as the window shows them. PDFium finds an object by its number alone (a reference
// "7 1 R" to object 7 0 reaches it, where qpdf reads null), takes a page's inherited attributes
// along its /Parent chain (qpdf takes them from the page tree), and reads /Rotate through a 32-bit
// integer. Before a source's pages are copied, its objects are pointed and filled in the way PDFium
// reads them, so the saved page shows what the window showed.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "output/ObjectSet.h"

// What one run has learned of one source document.
struct ShownReading {
  std::map<int, QPDFObjGen> byNumber;  // the file's objects by number, read on first need
  bool numbersRead = false;
  ObjectSet pageNodes;                 // pages and page-tree nodes: the walks of a page stop there
  std::vector<QPDFObjectHandle> treeNodes;
  ObjectSet walkedContent, walkedOther;
  ObjectSet pagesRead;                 // pages read whole with nothing unreadable: a page listed
                                       // again reads the same
  // Pages and page-tree nodes that something the walks read refers to (a link's target, an
  // annotation's page, a structure element's...), beside the tree's own references to them.
  std::set<QPDFObjGen> pageNodesReached;
};

// Points the catalog's /Pages and every /Kids entry of the page tree at the objects PDFium finds.
// Called before qpdf reads the page list.
void ReadPageTreeAsShown(QPDF& pdf, ShownReading& reading);

// Gives every page its own /Resources, /MediaBox, /CropBox and /Rotate as PDFium finds them along
// its /Parent chain (and none where PDFium finds none), takes them off the page tree so qpdf adds
// nothing else when it copies a page, and writes /Rotate as the multiple of 90 PDFium turns the
// page by. Called before any page of the document is copied.
void SetAttributesAsShown(QPDF& pdf, ShownReading& reading, const std::vector<QPDFPageObjectHelper>& pages);

// Points every reference reachable from the catalog's entries that a save reads
// (IsCarriedCatalogEntry: named destinations, the old /Dests dictionary, the interactive form with
// its fields' /Kids and /Parent, attachments...) at the object PDFium finds, so what a save reads
// of them is what the window read; the page tree, the outline and entries the save does not write
// are left alone. Called after ReadPageTreeAsShown (the walk stops
// at pages) and before the form or the names are read. Each object, array item and dictionary
// entry walked is taken from `valuesLeft`; false when they are more, and the walk stops there
// (a file may hold millions of small name-tree leaves in a few megabytes).
bool ReadCatalogAsShown(QPDF& pdf, ShownReading& reading, uint64_t& valuesLeft);

// What a page holds that qpdf cannot read although the file has it.
struct UnreadableParts {
  bool content = false;          // its content, resources, boxes or /Rotate (or something they use)
  bool annotationList = false;   // its /Annots array
  std::vector<int> annotations;  // indexes of /Annots entries
  // The entry a reader draws the page from that reaches more values than were left (the walk
  // stopped there); empty: none.
  std::string pastBound;
  std::vector<std::string> leftOut;  // entries no reader draws from, left out as they reach too many
};

// Points every reference reachable from the page (not into other pages or the page tree) at the
// object PDFium finds, and reports what still reads as null though the file holds it. Every
// array item and dictionary entry reached (each object once per document) is taken from
// `valuesLeft`, the entries the page is drawn from first. An entry no reader draws from that
// reaches more than are left is removed from the page, a third of what was left staying taken
// (its walk read that much, and reading is about a third of what a save holds for it); with one
// the page is drawn from, the walk stops there.
UnreadableParts ReadPageAsShown(QPDF& pdf, ShownReading& reading, QPDFObjectHandle page, uint64_t& valuesLeft);

// Whether a page entry is one a reader draws the page from (its content, resources, boxes,
// annotations, transparency group...), rather than data no reader draws (/PieceInfo, /Metadata,
// /Thumb, a program's own entries...).
bool IsShownPageEntry(const std::string& key);

// The quarter turns (0 to 3) PDFium turns a page by for a /Rotate value.
int ShownQuarterTurns(QPDFObjectHandle rotate);

// Sets the page's /Annots to a direct array without the entries at the given (ascending) indexes.
void LeaveOutAnnotations(QPDFObjectHandle page, const std::vector<int>& indexes);
