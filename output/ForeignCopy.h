// Copying another document's objects into the output without deep recursion. qpdf copies an object
// together with everything it reaches in one recursive walk that takes a few stack frames for every
// object along the longest chain: a page drawing a chain of a few thousand nested forms (each
// drawing the next) or pictures (each the soft mask of the one before) overflows a job thread's
// stack. Here the objects a copy reaches are copied first, from the far ends of their chains, so
// each of qpdf's walks stops at objects it has already copied and holds one object's own nesting
// at a time, however long the chain.
#pragma once

#include <qpdf/QPDF.hh>

#include <set>

// Copies into `out` every object `foreign` reaches (not `foreign` itself when it is a page, and
// never another page or a page-tree node, which qpdf copies its own way), so that copying `foreign`
// next walks no further than its own entries. `copied` holds the objects of `foreign`'s document
// this has copied before (it is kept per source document across calls) and grows by these.
void CopyReachedObjectsFirst(QPDF& out, QPDFObjectHandle foreign, std::set<QPDFObjGen>& copied);

// The copy of `foreign` (an indirect object of another document) in `out`, made through
// CopyReachedObjectsFirst; `foreign` itself when it is an object of `out`.
QPDFObjectHandle CopyForeignShallow(QPDF& out, QPDFObjectHandle foreign, std::set<QPDFObjGen>& copied);
