// Page characters with their boxes, text search, OCR characters and the outline.
#include <algorithm>
#include <cmath>
#include <cwctype>
#include <set>

#include "engine/guards/Bounds.h"
#include "engine/PageServices.h"
#include "engine/TextRecognition.h"

std::map<int64_t, std::vector<TextChar>> gOcrCache;

namespace {

// An open page and its text page, closed together.
struct LoadedTextPage {
  FPDF_PAGE page = nullptr;
  FPDF_TEXTPAGE text = nullptr;
  LoadedTextPage(FPDF_DOCUMENT document, int32_t index) {
    if (!document) return;
    page = gPdf.FPDF_LoadPage(document, index);
    if (page) text = gPdf.FPDFText_LoadPage(page);
  }
  ~LoadedTextPage() {
    if (text) gPdf.FPDFText_ClosePage(text);
    if (page) gPdf.FPDF_ClosePage(page);
  }
  LoadedTextPage(const LoadedTextPage&) = delete;
  LoadedTextPage& operator=(const LoadedTextPage&) = delete;
};

bool IsCjk(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x3000 && c <= 0x303F);
}

// The character a code of PDFium's text page stands for. PDFium reports a hyphen that ends a line
// (a word broken there) as U+0002; it is the hyphen printed on the page.
wchar_t TextCharOfCode(unsigned int code) { return code == 0x0002 ? L'-' : static_cast<wchar_t>(code); }

// A character that shows on the page: neither nothing nor white space.
bool IsVisibleChar(wchar_t c) { return c != 0 && !std::iswspace(c); }

}  // namespace

int32_t PageGridLength(float points) {
  float rounded = std::round(points * 16.0f);
  return rounded < 1.0f ? 1 : static_cast<int32_t>(rounded);
}

FloatRect PageRectToFractions(FPDF_PAGE page, double left, double top, double right, double bottom, int32_t pw,
                              int32_t ph) {
  int ax = 0, ay = 0, bx = 0, by = 0;
  gPdf.FPDF_PageToDevice(page, 0, 0, pw, ph, 0, left, top, &ax, &ay);
  gPdf.FPDF_PageToDevice(page, 0, 0, pw, ph, 0, right, bottom, &bx, &by);
  FloatRect r;
  r.x0 = static_cast<float>(std::min(ax, bx)) / pw;
  r.y0 = static_cast<float>(std::min(ay, by)) / ph;
  r.x1 = static_cast<float>(std::max(ax, bx)) / pw;
  r.y1 = static_cast<float>(std::max(ay, by)) / ph;
  return r;
}

void ReadPageChars(WorkerDoc& doc, int32_t pageIndex, std::vector<TextChar>& chars) {
  LoadedTextPage loaded(doc.document, pageIndex);
  if (!loaded.text) return;
  int32_t pw = PageGridLength(gPdf.FPDF_GetPageWidthF(loaded.page));
  int32_t ph = PageGridLength(gPdf.FPDF_GetPageHeightF(loaded.page));
  int n = gPdf.FPDFText_CountChars(loaded.text);
  if (n <= 0) return;
  chars.reserve(chars.size() + static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    unsigned int code = gPdf.FPDFText_GetUnicode(loaded.text, i);
    if (code == 0xFFFE || code == 0xFFFF) continue;
    TextChar c;
    c.ch = TextCharOfCode(code);
    FS_RECTF box{};
    if (gPdf.FPDFText_GetLooseCharBox(loaded.text, i, &box))
      c.box = PageRectToFractions(loaded.page, box.left, box.top, box.right, box.bottom, pw, ph);
    chars.push_back(c);
  }
}

bool HasVisibleText(const std::vector<TextChar>& chars) {
  for (const TextChar& c : chars)
    if (IsVisibleChar(c.ch)) return true;
  return false;
}

bool SearchPage(WorkerDoc& doc, int32_t pageIndex, const std::wstring& query,
                std::vector<std::vector<FloatRect>>& hits) {
  if (!doc.document || query.empty()) return true;
  LoadedTextPage loaded(doc.document, pageIndex);
  if (!loaded.text) return false;
  int32_t pw = PageGridLength(gPdf.FPDF_GetPageWidthF(loaded.page));
  int32_t ph = PageGridLength(gPdf.FPDF_GetPageHeightF(loaded.page));
  std::u16string what(query.begin(), query.end());
  FPDF_SCHHANDLE search =
      gPdf.FPDFText_FindStart(loaded.text, reinterpret_cast<FPDF_WIDESTRING>(what.c_str()), 0, 0);
  if (search) {
    while (hits.size() < kMaxSearchHits && gPdf.FPDFText_FindNext(search)) {
      int start = gPdf.FPDFText_GetSchResultIndex(search);
      int count = gPdf.FPDFText_GetSchCount(search);
      std::vector<FloatRect> rects;
      int n = gPdf.FPDFText_CountRects(loaded.text, start, count);
      for (int i = 0; i < n; ++i) {
        double left = 0, top = 0, right = 0, bottom = 0;
        if (gPdf.FPDFText_GetRect(loaded.text, i, &left, &top, &right, &bottom))
          rects.push_back(PageRectToFractions(loaded.page, left, top, right, bottom, pw, ph));
      }
      if (!rects.empty()) hits.push_back(std::move(rects));
    }
    gPdf.FPDFText_FindClose(search);
  }
  if (!hits.empty()) return true;
  // Whether the page has text of its own, read from the text page already loaded (as
  // HasVisibleText reads ReadPageChars' characters), so a page without a hit is loaded once.
  const int n = gPdf.FPDFText_CountChars(loaded.text);
  for (int i = 0; i < n; ++i) {
    const unsigned int code = gPdf.FPDFText_GetUnicode(loaded.text, i);
    if (code == 0xFFFE || code == 0xFFFF) continue;
    if (IsVisibleChar(TextCharOfCode(code))) return true;
  }
  return false;
}

std::vector<TextChar>& GetOcrCharsCached(int32_t sourceId, WorkerDoc& doc, int32_t pageIndex) {
  int64_t key = MakeOcrKey(sourceId, pageIndex);
  auto found = gOcrCache.find(key);
  if (found != gOcrCache.end()) return found->second;
  // The entry is made before recognition, so a page whose recognition fails is not tried again.
  std::vector<TextChar>& chars = gOcrCache[key];
  // Without a recognition engine the large render would be thrown away unread. (Once known, the
  // answer comes at once.)
  if (!TextRecognitionAvailable()) return chars;
  IWICBitmap* bitmap = RenderDocPage(doc, pageIndex, 2400);
  if (!bitmap) return chars;
  std::vector<OcrLineOut> lines;
  bool recognised = RecognizeText(bitmap, lines);
  bitmap->Release();
  if (!recognised) return chars;
  for (const OcrLineOut& line : lines) {
    for (size_t k = 0; k < line.words.size(); ++k) {
      const OcrWord& w = line.words[k];
      if (w.text.empty()) continue;
      if (k > 0) {
        const OcrWord& p = line.words[k - 1];
        if (!p.text.empty() && !IsCjk(p.text.back()) && !IsCjk(w.text.front())) {
          TextChar space;
          space.ch = L' ';
          space.box = FloatRect{p.box.x1, std::min(p.box.y0, w.box.y0), std::max(p.box.x1, w.box.x0),
                                std::max(p.box.y1, w.box.y1)};
          chars.push_back(space);
        }
      }
      float step = (w.box.x1 - w.box.x0) / static_cast<float>(w.text.size());
      for (size_t j = 0; j < w.text.size(); ++j) {
        TextChar c;
        c.ch = w.text[j];
        c.box = FloatRect{w.box.x0 + j * step, w.box.y0, w.box.x0 + (j + 1) * step, w.box.y1};
        chars.push_back(c);
      }
    }
    chars.push_back(TextChar{L'\n', FloatRect{-1, -1, -1, -1}});
  }
  return chars;
}

void SearchOcrChars(const std::vector<TextChar>& chars, const std::wstring& query,
                    std::vector<std::vector<FloatRect>>& hits) {
  if (query.empty()) return;
  std::wstring text;
  text.reserve(chars.size());
  for (const TextChar& c : chars) text.push_back(static_cast<wchar_t>(std::towlower(c.ch)));
  std::wstring needle;
  for (wchar_t c : query) needle.push_back(static_cast<wchar_t>(std::towlower(c)));
  size_t pos = text.find(needle);
  while (pos != std::wstring::npos && hits.size() < kMaxSearchHits) {
    std::vector<FloatRect> rects;
    for (size_t i = pos; i < pos + needle.size(); ++i) {
      const FloatRect& box = chars.at(i).box;
      if (box.x0 < 0) continue;
      if (!rects.empty() && (box.y1 - box.y0) / 2 > std::fabs(box.y0 - rects.back().y0)) {
        FloatRect& last = rects.back();
        last.x0 = std::min(last.x0, box.x0);
        last.x1 = std::max(last.x1, box.x1);
        last.y1 = std::max(last.y1, box.y1);
      } else {
        rects.push_back(box);
      }
    }
    if (!rects.empty()) hits.push_back(std::move(rects));
    pos = text.find(needle, pos + 1);
  }
}

namespace {

// Reads the bookmarks below parent, depth first. `visited` holds every bookmark read so far: an
// outline whose /Next or /First links loop back is read once, not until the entry limit. `cut` is
// set when a bookmark not read before is left out at the entry limit.
void ReadOutlineLevel(FPDF_DOCUMENT document, FPDF_BOOKMARK parent, int32_t depth, std::vector<OutlineItem>& items,
                      std::set<FPDF_BOOKMARK>& visited, bool& cut) {
  if (!document || depth > kMaxOutlineDepth) return;
  for (FPDF_BOOKMARK item = gPdf.FPDFBookmark_GetFirstChild(document, parent); item && !visited.count(item);
       item = gPdf.FPDFBookmark_GetNextSibling(document, item)) {
    if (items.size() >= kMaxOutlineItems) {
      cut = true;
      return;
    }
    visited.insert(item);
    OutlineItem entry;
    entry.depth = depth;
    unsigned long length = gPdf.FPDFBookmark_GetTitle(item, nullptr, 0);
    if (length >= 2) {
      std::u16string buffer(length / 2 + 1, u'\0');
      gPdf.FPDFBookmark_GetTitle(item, buffer.data(), static_cast<unsigned long>(buffer.size() * 2));
      size_t units = length / 2 - 1;  // without the terminating zero
      entry.title.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(units));
      while (!entry.title.empty() && std::iswspace(entry.title.back())) entry.title.pop_back();
    }
    FPDF_DEST dest = gPdf.FPDFBookmark_GetDest(document, item);
    if (!dest) {
      FPDF_ACTION action = gPdf.FPDFBookmark_GetAction(item);
      if (action) dest = gPdf.FPDFAction_GetDest(document, action);
    }
    entry.page = dest ? gPdf.FPDFDest_GetDestPageIndex(document, dest) : -1;
    items.push_back(std::move(entry));
    ReadOutlineLevel(document, item, depth + 1, items, visited, cut);
  }
}

}  // namespace

bool ReadOutline(FPDF_DOCUMENT document, FPDF_BOOKMARK parent, int32_t depth, std::vector<OutlineItem>& items) {
  std::set<FPDF_BOOKMARK> visited;
  bool cut = false;
  ReadOutlineLevel(document, parent, depth, items, visited, cut);
  return cut;
}
