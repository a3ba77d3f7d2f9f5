// Page references inside the annotations of copied pages. qpdf copies a page's annotations with
// the page, and a reference to a page that is not in the output yet (a link to a later page, a
// widget's /P) comes out empty; once every page is in, such references are led to the output's
// copy of their page when that page was written.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "output/Job.h"

// Makes every annotation written directly in the source page's /Annots array an object of its own
// in the source, before the page is copied: the copy of a direct annotation cannot be found again
// by its source, so its destination page (a later page) would stay empty in the saved file.
void GiveAnnotationsOwnObjects(QPDF& source, QPDFObjectHandle page);

// Fills the emptied page references of link destinations (/Dest, and /D of a go-to action) and of
// annotations' /P on the output pages copied from the opened sources.
void RelinkPageTargets(QPDF& out, const Job& job, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                       const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages);
