// The resources content is drawn with, found as PDFium finds them: a page's own or inherited
// /Resources; a form's own, or else those of the content that draws it; and where the form's own
// lack a whole category (no /XObject, say), that category of the page's. Names and subtypes given
// by reference are followed (qpdf follows them).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

#include "engine/guards/ContentTokens.h"

struct ContentResources {
  QPDFObjectHandle own;   // the dictionary names are looked up in first
  QPDFObjectHandle page;  // the page's, for a category `own` lacks
  QPDFObjGen key, pageKey;  // what tells them apart
};

// A page's resources, inherited through /Parent when it has none of its own.
ContentResources PageResources(QPDFObjectHandle page);
// A page's content streams in the order they are drawn: its /Contents stream, or the streams of
// its /Contents array (anything else in the array is passed over).
std::vector<QPDFObjectHandle> PageContentStreams(QPDFObjectHandle page);
// The resources of a stream drawn as a form (or of a font or pattern) drawn with `drawnWith`: its
// own /Resources, or else `drawnWith`'s; the page's stay the page's.
ContentResources FormResources(QPDFObjectHandle holder, const ContentResources& drawnWith);

// One category of them (for example "/XObject"): the own dictionary's, or else the page's; null
// when neither has it.
QPDFObjectHandle ResourceCategory(const ContentResources& res, const char* category);

// The components of the color spaces an inline picture may name among the resources (for
// ReadContent): 0 when there is none of that name, -1 when not known here.
ColorComponents InlineColorComponents(const ContentResources& res);
