// Streams a save writes as they are stored. Attachments and metadata, which nothing of the program
// draws, are never decoded by a compressing save; and no save decodes a stream whose data inflates
// past what any page may hold. Their decoded size is whatever the file declares (a few kilobytes
// may inflate to gigabytes), so they are measured with a bound, never decoded whole.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <set>

#include "engine/guards/StreamLimits.h"

// Marks every embedded file (a stream of /Type /EmbeddedFile, or named in an attachment entry's (/Type /Filespec)
// /EF or /RF) and every metadata stream (/Type /Metadata) of the document to be written raw, as
// stored, whatever the writer's recompression says.
void KeepUnshownStreamsAsStored(QPDF& pdf);

// Marks every stream the writer would decode (to compress it, with `recompressFlate` also one
// already in Flate, or to write metadata plain) and that decodes past kMaxRewrittenStreamBytes to
// be written as stored. Each is decoded only as far as that bound. Returns the streams it marked.
std::set<QPDFObjGen> KeepInflatingStreamsAsStored(QPDF& pdf, bool recompressFlate);

// Removes the unreferenced resources of the document's pages, except of pages that draw one of
// the `inflating` streams (as content, or as a form they use): that would decode it whole.
void RemoveUnreferencedResourcesOfPages(QPDF& pdf, const std::set<QPDFObjGen>& inflating);
