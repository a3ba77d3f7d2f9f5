// What the worker reads from a page: bitmaps, characters with boxes, form widgets, links, search
// hits and the outline. Worker thread only. Every position leaves here as a FloatRect in page
// fractions, measured on a grid of 16 pixels per point.
#pragma once

#include <wincodec.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/WorkerDoc.h"

// The worker thread's WIC factory (null when it could not be made).
extern IWICImagingFactory* gWorkerWic;

// OCR characters per page key (source id << 24 | page index).
extern std::map<int64_t, std::vector<TextChar>> gOcrCache;
inline int64_t MakeOcrKey(int32_t sourceId, int32_t pageIndex) {
  return (static_cast<int64_t>(sourceId) << 24) | static_cast<int64_t>(pageIndex);
}

// Rendering. Bitmaps are 32-bit premultiplied BGRA, fully opaque, with one reference the caller owns.
FPDF_FORMHANDLE EnsureFormHandle(WorkerDoc& doc);
// True when the page lists more annotations than kMaxPageAnnots (read from its /Annots alone).
bool PageHasTooManyAnnots(FPDF_PAGE page);
// Whether the page's annotation layer is drawn, for a page listing `count` annotations: not past
// kMaxDrawnPageAnnots; with a document, not once the pages it has drawn with their annotations
// would list more than kMaxDrawnDocAnnots in all. A page is judged once per document and keeps
// its answer.
bool DrawsPageAnnots(WorkerDoc* doc, int32_t pageIndex, int count);
// True when the page has a widget annotation (a form field to draw or fill).
bool PageHasWidgets(FPDF_PAGE page);
// The note that a file's pages with too many annotations are drawn without them.
std::wstring MessageAnnotsLeftOut(const std::wstring& name);
IWICBitmap* RenderDocPage(WorkerDoc& doc, int32_t pageIndex, uint32_t sizePx);
// `doc`: the document the page is of, whose annotation budget the page's annotation layer counts
// against (DrawsPageAnnots) and whose form layer is drawn on a page with widgets (its form
// environment made then, not before: making it files every field of the form, a second for a few
// thousand); without one only the page's own bound holds and no form layer is drawn.
// `loaded`: the page, already loaded by the caller, which hands it over (it is closed here, also
// on failure); without it the page is loaded here.
IWICBitmap* RenderPdfPage(FPDF_DOCUMENT document, int32_t pageIndex, uint32_t maxSide, uint32_t width,
                          WorkerDoc* doc = nullptr, FPDF_PAGE loaded = nullptr);
// The source's pixels in a new bitmap, copied a band of rows at a time: null when they cannot be
// read, or once the worker is told to stop.
IWICBitmap* ToPbgraBitmap(IWICBitmapSource* source);
// Draws the page into the bitmap (width x height pixels, no turn, the given render flags) in steps,
// and leaves it half drawn once the worker is told to stop: true when the page was drawn whole.
bool RenderUnlessStopped(FPDF_BITMAP bitmap, FPDF_PAGE page, int width, int height, int flags);
// True when the memory of a locked bitmap (data, stride, size) can take width x height 32-bit
// pixels, so that PDFium may draw into it; false when there is no memory or its rows or size are
// too small (the render is then an error and draws nothing).
bool PixelsFitLockedBitmap(const BYTE* data, UINT stride, UINT size, int32_t width, int32_t height);

// Night colours, one pixel and a whole bitmap (in place).
void NightColor(unsigned char& r, unsigned char& g, unsigned char& b);
void ApplyNightColors(IWICBitmap* bitmap);

// Marks a bitmap's colour mode in its resolution: 97 dpi across for night colours, 96 otherwise.
void TagBitmapColorMode(IWICBitmap* bitmap, bool night);

// The page grid: max(1, round(points * 16)).
int32_t PageGridLength(float points);
FloatRect PageRectToFractions(FPDF_PAGE page, double left, double top, double right, double bottom,
                              int32_t pw, int32_t ph);

// The annotations met so far among the entries of a page's /Annots, known by their /Rect.
struct AnnotEntriesMet {
  std::set<std::array<uint32_t, 4>> rects;  // the bits of each /Rect met (none: all 0)
};
// The first entry of the page's /Annots that names the same annotation as entry k (`annot`): k
// itself, or an earlier entry when the page lists that annotation more than once. The entries
// asked about are passed in order, each once; looking up an entry walks those before it, which is
// done only when an earlier entry met has the same /Rect.
int FirstEntryOf(FPDF_PAGE page, FPDF_ANNOTATION annot, int k, AnnotEntriesMet& met);

void ReadPageChars(WorkerDoc& doc, int32_t pageIndex, std::vector<TextChar>& chars);
bool HasVisibleText(const std::vector<TextChar>& chars);
void ReadPageFields(WorkerDoc& doc, int32_t pageIndex, std::vector<FormField>& fields);
// With `annotsLeftOut`, also tells whether the page is drawn without its annotations
// (DrawsPageAnnots), as the page is loaded for its links anyway.
void ReadPageLinks(WorkerDoc& doc, int32_t pageIndex, std::vector<PageLink>& links, bool* annotsLeftOut = nullptr);
// Adds the page's hits for the query; true when it found one or the page has text of its own
// (false: a page to search through its recognised text instead).
bool SearchPage(WorkerDoc& doc, int32_t pageIndex, const std::wstring& query,
                std::vector<std::vector<FloatRect>>& hits);
std::vector<TextChar>& GetOcrCharsCached(int32_t sourceId, WorkerDoc& doc, int32_t pageIndex);
void SearchOcrChars(const std::vector<TextChar>& chars, const std::wstring& query,
                    std::vector<std::vector<FloatRect>>& hits);
// Reads the bookmarks below parent (the top level when null) into items, at most kMaxOutlineItems;
// true when the outline holds more bookmarks than that, which are left out.
bool ReadOutline(FPDF_DOCUMENT document, FPDF_BOOKMARK parent, int32_t depth, std::vector<OutlineItem>& items);
