// The resource clean-up of a compressing save, reading the page's content as PDFium reads it.
//
// qpdf's removal of unreferenced resources parses a page's whole content into objects to learn
// which resource names it uses, by its own reading: it nests arrays where PDFium does not, so a
// page drawing "[[] /X Do]" (which PDFium draws) would lose X, and the parse takes most of the save
// of a book of drawings. The page's content is read here as PDFium reads it (ReadContent), and qpdf
// then reads only the uses found, written as a short stand-in for the page's content, so that qpdf
// itself still decides what is removed, from those names. Content that cannot be read with
// certainty keeps all its resources.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/guards/ContentTokens.h"

// Reads decoded content as PDFium reads it. True when that reading is certain; `uses` then holds,
// one per line and once each, every resource name an operator takes (Do, gs, sh, cs, CS and Tf by
// the text of their operand, scn, SCN, BDC and DP by a name; an inline picture's color space as
// "cs"), as "<name> <operator>", in the order of their first use. False where an inline picture's
// data or an operator's operands leave the reading in doubt. `components` tells an inline
// picture's color spaces among the resources (without it, one named there leaves it in doubt).
bool ScanResourceUses(std::string_view content, std::string& uses, const ColorComponents& components = {});

// What the clean-up of one document's pages keeps from page to page: the stream qpdf reads in place
// of a page's own content, and the forms whose content qpdf reads as it was read here (a short
// stand-in in place of their data while the pages are cleaned), each with its own data to put back.
struct ResourceCleanUp {
  QPDFObjectHandle standIn;
  struct Form {
    bool sure = false;  // its content was read with certainty, and its stand-in is in place
    std::shared_ptr<Buffer> data;  // its own data, as stored, with its filters
    QPDFObjectHandle filter, parms;
  };
  std::map<QPDFObjGen, Form> forms;
};

// Removes the page's unreferenced resources exactly as QPDFPageObjectHelper's
// removeUnreferencedResources does (it is what runs, on the page and every form it draws), with
// the content of the page and of those forms read through ScanResourceUses; a page whose content,
// or the content of a form it draws, cannot be read with certainty keeps every resource. The
// page's /Contents is put back before the call returns, also when it throws; the forms' data once
// EndResourceCleanUp is called, which must follow the last page (also when one throws).
void RemoveUnreferencedResourcesOf(QPDF& pdf, QPDFPageObjectHelper page, ResourceCleanUp& cleanUp);
// Puts every form's own data back and drops the stand-in.
void EndResourceCleanUp(QPDF& pdf, ResourceCleanUp& cleanUp);
