// Cropping pages into a new PDF held in memory: each page is written through the save pipeline
// and gets a /CropBox cut from its visible box; the content itself is not touched.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "output/PageFrame.h"
#include "view/DocumentRecords.h"

// The failure message of a crop that could not be read back, parsed or written, and of a box
// that leaves nothing of its page.
inline constexpr const wchar_t* kCropFailed = L"裁剪时出了问题：这几页可能用了 Tessaro 还读不懂的写法。";

// A box leaves part of the page visible: finite, with positive width and height inside 0..1.
bool CropBoxKeepsSomething(const FloatRect& box);

// The /CropBox of a box given in fractions of the displayed page: [smaller x, smaller y, larger x,
// larger y] in user space.
QPDFObjectHandle::Rectangle CropBoxInUserSpace(const PageFrame& frame, const FloatRect& box);

// Box i crops page i (pages beyond the last box keep theirs; boxes beyond the last page are
// ignored). Pages are written without the user's quarter turns of the copies given (the caller
// passes rotation 0). True with `bytes` set, or false with `error`: the save pipeline's own
// message, or kCropFailed (also, before any work, for a box that leaves nothing of its page).
bool CropPagesToMemory(const std::vector<Source>& sources, const std::vector<PageItem>& pages,
                       const std::vector<FloatRect>& boxes, const std::map<std::wstring, std::wstring>& formValues,
                       SharedBytes& bytes, std::wstring& error);
