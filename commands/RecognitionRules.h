// The decisions of the recognition and redaction commands as plain functions of their inputs.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "view/DocumentRecords.h"
#include "view/TextSelection.h"

// A black redaction box over the rectangle on the page, without an id.
MarkupObject MakeRedactionMark(int32_t pageId, const FloatRect& rect);

// One redaction box per line rectangle of the text selected between the two ends, on every page
// of the list it covers, pages in order. Empty when the selection covers no character that has a
// box.
std::vector<MarkupObject> SelectionRedactionMarks(const std::vector<PageItem>& pages,
                                                  const std::map<int32_t, std::vector<TextChar>>& pageChars,
                                                  TextPos anchor, TextPos focus);
