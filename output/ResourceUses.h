// The resource clean-up of a compressing save, made quick for pages of long plain content.
//
// qpdf's removal of unreferenced resources parses a page's whole content into objects to learn
// which resource names it uses; on a book of a thousand pages of drawings that takes most of the
// save. The names it looks at are few: a name followed, possibly after other operands, by an
// operator that takes a resource. A small scanner of the program's own finds them in plain
// content, and qpdf then reads only those uses, written as a short stand-in for the page's content,
// so that qpdf itself still decides what is removed, from the same names. Content the scanner does
// not find plain is read by qpdf as it stands.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>
#include <string_view>

// Scans decoded content. True when it is plain (numbers, names without escapes, strings, hex
// strings, arrays and dictionaries of those, and operators; no inline picture, comment or token
// qpdf would warn about or read otherwise); `uses` then holds, one per line and once each, every
// name at the top level followed by an operator that takes a resource (CS, cs, gs, Tf, SCN, scn,
// BDC, DP, sh, Do), as "<name> <operator>", in the order of their first use. False otherwise.
bool ScanResourceUses(std::string_view content, std::string& uses);

// Removes the page's unreferenced resources exactly as QPDFPageObjectHelper's
// removeUnreferencedResources does (it is what runs), with the page's own content read through
// ScanResourceUses when it is plain. `standIn` is a stream of the document kept for the purpose
// between calls (null at first; the caller drops it once the pages are done); the page's
// /Contents is put back before the call returns, also when it throws.
void RemoveUnreferencedResourcesOf(QPDF& pdf, QPDFPageObjectHelper page, QPDFObjectHandle& standIn);
