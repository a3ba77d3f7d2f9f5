// Page references inside the annotations of copied pages. qpdf copies a page's annotations with
// the page, and a reference to a page that is not in the output yet (a link to a later page, a
// widget's /P) comes out empty; once every page is in, such references are led to the output's
// copy of their page when that page was written. A destination may also name its page by number
// ([3 /XYZ 0 0 null]: PDFium reads it as that page of the destination's own file); in the output
// it names the output's copy of that page instead, whatever place the page has taken.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "output/Job.h"
#include "output/ObjectSet.h"

// Makes every annotation written directly in the source page's /Annots array an object of its own
// in the source, before the page is copied: the copy of a direct annotation cannot be found again
// by its source, so its destination page (a later page) would stay empty in the saved file.
void GiveAnnotationsOwnObjects(QPDF& source, QPDFObjectHandle page);

// The places of each source's pages among the job's pages, in order: the output's page at place i
// shows job page i.
using SourcePlaces = std::map<int32_t, std::vector<size_t>>;
SourcePlaces PlacesOfSources(const std::vector<PageItem>& pages);
// The places of one source's pages (none when it has no page).
const std::vector<size_t>& PlacesOf(const SourcePlaces& places, int32_t sourceId);

// The output's copy of each of one source's pages in the output (its first, for a page written
// twice), found by the source's page object and by its page index.
struct OutputPages {
  std::map<QPDFObjGen, QPDFObjectHandle> byObject;
  std::map<long long, QPDFObjectHandle> byIndex;
};
OutputPages OutputPagesOf(QPDF& out, const Job& job, const std::vector<size_t>& places,
                          const std::vector<QPDFPageObjectHelper>& sourcePages);

// The output page that the first item of a destination of the source names: one of its page
// objects, or a page number of the source. An empty handle when that page is not in the output.
QPDFObjectHandle OutputPageNamed(const OutputPages& pages, QPDFObjectHandle named);

// Whether a destination (an array) names its page by number.
bool NamesPageByNumber(QPDFObjectHandle dest);
// Where `original` names its page by number (a page of the source), points `target` (it or its copy
// for the output) at that page of the output, or at null when the output does not hold it.
void LeadNumberedDestination(QPDFObjectHandle original, QPDFObjectHandle target, const OutputPages& pages);

// Leads the destinations of the links on the source's output pages (a /Dest, or the /D of a go-to
// action and the actions it runs next) that name their page by number to the output's copy of that
// page; a number of a page the output does not hold leads nowhere (null), as a page reference to it
// does.
void LeadNumberedLinks(QPDF& out, const std::vector<size_t>& places, const OutputPages& pages);
// The same for the output pages of each source in `docPages` (a save written in place: its one).
void LeadNumberedLinksOf(QPDF& out, const Job& job,
                         const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages,
                         const SourcePlaces& places);

// Fills the emptied page references of link destinations (/Dest, and /D of a go-to action) and of
// annotations' /P on the output pages copied from the opened sources, and leads the destinations
// that name their page by number.
void RelinkPageTargets(QPDF& out, const Job& job, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                       const std::map<int32_t, std::vector<QPDFPageObjectHelper>>& docPages,
                       const SourcePlaces& places);

// Calls `each` with every go-to action among `action` and the actions it runs next (/Next, one or
// an array of them), meeting each dictionary once through `visited`. A go-to of another file
// (/GoToR) names a page of that file and is not one of them.
void ForEachGoToAction(QPDFObjectHandle action, ObjectSet& visited,
                       const std::function<void(QPDFObjectHandle)>& each);
