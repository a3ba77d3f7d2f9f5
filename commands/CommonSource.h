// The one source a set of pages comes from, as the save commands and the reopening of a saved
// file need it.
#pragma once

#include <vector>

#include "engine/EngineRecords.h"
#include "output/SaveSettings.h"
#include "view/DocumentRecords.h"

// For each page the source with the page's source id, replaced by its parent source when it has
// a parent id (a derived source counts as the file it was made from). Null when the pages are
// empty, when a page's source (or that source's parent) is missing, or when two pages lead to
// different sources. The result points into `sources`.
const Source* FindCommonSource(const std::vector<PageItem>& pages, const std::vector<Source>& sources);

// Whether the file the next save writes carries a password: set by the user, removed by the
// user, or kept from the one source every page comes from.
bool DocumentHasPasswordFor(const SaveSettings& settings, const std::vector<PageItem>& pages,
                            const std::vector<Source>& sources);
