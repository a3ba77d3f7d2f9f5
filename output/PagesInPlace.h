// A save whose pages all come from one PDF writes that file with its page tree changed, as
// `qpdf --rotate` does, instead of copying every object of it into a new document: the source's
// document becomes the output. The page tree takes the job's order, the catalog is made anew with
// what the copy would carry, and whatever the new document no longer reaches is left out by the
// writer.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <set>
#include <vector>

#include "output/Job.h"

// The source a save of these pages writes in place, or 0 when the pages need the copy: they are
// not all pages of one PDF source (an image, a blank page, a page of another file, or a page of a
// source derived from another by a crop or a layout, whose information and outline are its
// origin's), or they are fewer than half of its pages (its whole document would be read and
// looked through for the few pages written, where the copy reads only what they reach). A page
// listed twice does not stand in the way: it is written as a copy of its dictionary, as qpdf's own
// page copy writes it.
int32_t InPlaceSourceId(const std::vector<PageItem>& pages, const std::vector<Source>& sources);

// Makes `order` (pages of `pdf`) the document's pages, in that order, under one page-tree node
// (the old root node's object, written anew, so that the objects keep their numbers and a file
// written again is no larger). A page met again is written as a copy of its dictionary that
// shares what it refers to.
// Returns the pages as they now stand in the tree.
std::vector<QPDFObjectHandle> SetPageOrder(QPDF& pdf, const std::vector<QPDFObjectHandle>& order);

// A new catalog holding only the document's page tree, for the parts a save writes to fill.
QPDFObjectHandle NewCatalog(QPDF& pdf);

// Makes `catalog`'s entries those of the document's catalog (in the old catalog's object) and leaves in the trailer only what a new document's
// holds (its size, which the writer writes only where the trailer has one, its document
// information, identifier and encryption, which the writer decides on);
// then every reference to a page that is not written, or to a page-tree node other than the
// document's one, is made null, as qpdf's copy of a page makes it: nothing written leads to a page
// the user removed, and the writer leaves such pages out. With `pageNodesReached` (the pages and
// page-tree nodes that anything the document writes refers to, its page tree and the pages' /Parent
// aside) and every one of them written, there is no such reference and the document is not walked.
void UseCatalog(QPDF& pdf, QPDFObjectHandle catalog, const std::set<QPDFObjGen>* pageNodesReached = nullptr);
