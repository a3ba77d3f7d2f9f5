/*
 * Source strings go through ShownText for drawing and for measuring alike, so a measured size
 * belongs to the string that is drawn. The formats sit in one array that GetTextFormat checks
 * against gScale and rebuilds whole when the scale differs; a returned pointer is therefore
 * borrowed and must not be kept across a scale change or ReleaseTextFormats. The array and the
 * record of drawn texts are globals without a lock, so the warm-up thread gets copies and its own
 * factory reference instead of touching them.
 */
#include "shell/UiText.h"

#include <cmath>
#include <iterator>
#include <set>
#include <thread>
#include <utility>

#include "shell/AppState.h"
#include "shell/Graphics.h"
#include "shell/Translate.h"

namespace {

// The row number is the format index callers pass, and code here relies on it too: 9 is warmed up,
// 11 measures wrapped heights, 11 and 12 wrap. Moving a row changes all of these.
constexpr TextFormatSpec kFormats[kTextFormatCount] = {
    {24, 700, DWRITE_TEXT_ALIGNMENT_LEADING, false},  {24, 700, DWRITE_TEXT_ALIGNMENT_CENTER, false},
    {17, 600, DWRITE_TEXT_ALIGNMENT_LEADING, false},  {17, 600, DWRITE_TEXT_ALIGNMENT_CENTER, false},
    {14, 400, DWRITE_TEXT_ALIGNMENT_LEADING, false},  {14, 400, DWRITE_TEXT_ALIGNMENT_CENTER, false},
    {14, 600, DWRITE_TEXT_ALIGNMENT_LEADING, false},  {12, 400, DWRITE_TEXT_ALIGNMENT_LEADING, false},
    {12, 400, DWRITE_TEXT_ALIGNMENT_CENTER, false},   {12, 600, DWRITE_TEXT_ALIGNMENT_CENTER, false},
    {13, 600, DWRITE_TEXT_ALIGNMENT_CENTER, false},   {14, 400, DWRITE_TEXT_ALIGNMENT_LEADING, true},
    {14, 400, DWRITE_TEXT_ALIGNMENT_CENTER, true},    {14, 400, DWRITE_TEXT_ALIGNMENT_TRAILING, false},
};

IDWriteTextFormat* gTextFormats[kTextFormatCount] = {};
// The gScale the array was built for; 0 means nothing is built and differs from a real scale such
// as 1.25.
float gTextFormatScale = 0;

void SetUpFormat(IDWriteTextFormat* f, int index, float scale) {
  const TextFormatSpec& spec = kFormats[index];
  f->SetTextAlignment(spec.alignment);
  if (spec.wrapped) {
    f->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    f->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP);
    // Format 11 uses fixed 22.4 / 17.5; format 12 the same ratios of its size (equal for 14).
    float spacing = index == 11 ? 22.4f * scale : 1.6f * spec.size * scale;
    float baseline = index == 11 ? 17.5f * scale : 1.25f * spec.size * scale;
    // Uniform spacing keeps the line height fixed even when a fallback font has taller glyphs. At
    // scale 1.5 lines are 33.6 apart, with the baseline 26.25 below each line's top.
    f->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, spacing, baseline);
    DWRITE_TRIMMING none{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
    f->SetTrimming(&none, nullptr);
  } else {
    f->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    f->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    DWRITE_TRIMMING trim{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    IDWriteInlineObject* ellipsis = nullptr;
    // On failure the sign stays null, and long text is then trimmed at a character without an
    // ellipsis.
    gDWriteFactory->CreateEllipsisTrimmingSign(f, &ellipsis);
    f->SetTrimming(&trim, ellipsis);
    if (ellipsis) ellipsis->Release();  // the format holds its own reference
  }
}

void RebuildFormats() {
  // Stored even if a creation below fails. A missing format 0 causes another try at the next
  // request; another missing row stays null until the next rebuild.
  gTextFormatScale = gScale;
  for (int i = 0; i < kTextFormatCount; ++i) {
    if (gTextFormats[i]) {
      gTextFormats[i]->Release();
      gTextFormats[i] = nullptr;
    }
    if (!gDWriteFactory) continue;
    const TextFormatSpec& spec = kFormats[i];
    IDWriteTextFormat* f = nullptr;
    if (SUCCEEDED(gDWriteFactory->CreateTextFormat(L"Microsoft YaHei UI", nullptr,
                                                   static_cast<DWRITE_FONT_WEIGHT>(spec.weight),
                                                   DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                   spec.size * gScale, L"zh-cn", &f)) &&
        f) {
      SetUpFormat(f, i, gScale);
      gTextFormats[i] = f;
    }
  }
}

void EnsureFormats() {
  if (TextFormatsNeedRebuild(gScale, gTextFormatScale, gTextFormats[0] != nullptr)) RebuildFormats();
}

}  // namespace

const TextFormatSpec& GetTextFormatSpec(int index) { return kFormats[index]; }

// An index outside the table gets the one-line limit, so ShownText can run before GetTextFormat
// rejects the index.
std::size_t UiTextLimit(int format) {
  return format >= 0 && format < kTextFormatCount && kFormats[format].wrapped ? kWrappedTextLimit : kLineTextLimit;
}

std::wstring CutUiText(const std::wstring& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;  // keep a pair whole
  // The ellipsis comes on top of the limit: "abcdef" with limit 4 gives "abcd…", five units.
  return text.substr(0, end) + L"\u2026";
}

namespace {

bool gRecordingDrawnTexts = false;
// Being a set, it keeps a text drawn repeatedly once. The flag sorts first, so unmarked texts come
// before marked ones.
std::set<std::pair<bool, std::wstring>> gDrawnTexts;
constexpr std::size_t kDrawnTextRecordLimit = 4000;

// The text as it is laid out: cut (so that a huge name costs nothing to translate), translated,
// and cut again to the format's limit (an English text may be the longer one).
std::wstring ShownText(const std::wstring& text, int format) {
  // A plain text of 600 units without a translation becomes 512 plus the ellipsis; the second cut
  // then drops that ellipsis and adds it again, so the result stays the same.
  const std::size_t limit = UiTextLimit(format);
  return CutUiText(Translate(CutUiText(text, limit)), limit);
}

}  // namespace

bool TextFormatsNeedRebuild(float scale, float builtScale, bool haveFormat0) {
  return std::isnan(scale) || std::isnan(builtScale) || scale != builtScale || !haveFormat0;
}

void GetClientSize(double* width, double* height) {
  RECT rc{};
  if (gMainWnd) GetClientRect(gMainWnd, &rc);
  *width = rc.right - rc.left;
  *height = rc.bottom - rc.top;
}

IDWriteTextFormat* GetTextFormat(int index) {
  if (index < 0 || index >= kTextFormatCount) return nullptr;
  EnsureFormats();
  return gTextFormats[index];
}

// Switching off discards what was recorded, so the texts must be taken first.
void RecordDrawnTexts(bool on) {
  gRecordingDrawnTexts = on;
  if (!on) gDrawnTexts.clear();
}

std::vector<DrawnText> TakeDrawnTexts() {
  std::vector<DrawnText> out;
  for (const auto& [asIs, text] : gDrawnTexts) out.push_back({asIs, text});
  gDrawnTexts.clear();
  return out;
}

void DrawUiText(const std::wstring& text, int format, float left, float top, float right, float bottom, float r,
                float g, float b, float a) {
  // An alpha of 0.003 is less than one 8-bit step (1/255, about 0.0039). Texts skipped here are
  // not recorded either.
  if (text.empty() || a <= 0.003f) return;
  std::wstring shown = ShownText(text, format);
  if (shown.empty()) return;
  // Recorded before the device checks, so the record does not depend on a working context or
  // format. The mark is read from the caller's string, not from the translated one.
  if (gRecordingDrawnTexts && gDrawnTexts.size() < kDrawnTextRecordLimit)
    gDrawnTexts.emplace(text[0] == kShowAsIsMark, shown);
  if (!gD2DContext || !gBrush) return;
  gBrush->SetColor(D2D1::ColorF(r, g, b, a));
  IDWriteTextFormat* f = GetTextFormat(format);
  if (!f) return;  // a missing format is never handed to DirectWrite
  gD2DContext->DrawText(shown.c_str(), static_cast<UINT32>(shown.size()), f, D2D1::RectF(left, top, right, bottom),
                        gBrush, D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
}

void WarmUiTextOffThread() {
  if (!gDWriteFactory) return;
  IDWriteFactory* factory = gDWriteFactory;
  // This reference belongs to the thread, which releases it last. It is taken before the thread
  // starts so that the factory outlives a release by its owner; the catch block gives it back when
  // no thread came to be.
  factory->AddRef();
  const TextFormatSpec spec = kFormats[9];  // the page-number labels of the thumbnails
  const float size = spec.size * gScale;
  try {
    std::thread([factory, spec, size] {
      IDWriteTextFormat* f = nullptr;
      if (SUCCEEDED(factory->CreateTextFormat(L"Microsoft YaHei UI", nullptr,
                                              static_cast<DWRITE_FONT_WEIGHT>(spec.weight), DWRITE_FONT_STYLE_NORMAL,
                                              DWRITE_FONT_STRETCH_NORMAL, size, L"zh-cn", &f)) &&
          f) {
        static const wchar_t kSample[] = L"0123456789 Tessaro 页";
        IDWriteTextLayout* layout = nullptr;
        // The array size includes the terminating null, which must not be laid out.
        if (SUCCEEDED(factory->CreateTextLayout(kSample, static_cast<UINT32>(std::size(kSample) - 1), f, 10000, 100,
                                                &layout)) &&
            layout) {
          DWRITE_TEXT_METRICS m{};
          layout->GetMetrics(&m);
          layout->Release();
        }
        f->Release();
      }
      factory->Release();
    }).detach();
  } catch (...) {
    factory->Release();  // no thread: the first frame measures cold, as it would anyway
  }
}

float MeasureUiText(const std::wstring& text, int format) {
  std::wstring shown = ShownText(text, format);
  IDWriteTextFormat* f = GetTextFormat(format);
  if (!f || !gDWriteFactory) return 0;
  IDWriteTextLayout* layout = nullptr;
  if (FAILED(gDWriteFactory->CreateTextLayout(shown.c_str(), static_cast<UINT32>(shown.size()), f, 10000, 100,
                                              &layout)) ||
      !layout)
    return 0;
  DWRITE_TEXT_METRICS m{};
  // Trailing spaces count towards the width. The 10000 wide layout box leaves ordinary labels
  // untrimmed.
  float width = SUCCEEDED(layout->GetMetrics(&m)) ? m.widthIncludingTrailingWhitespace : 0;
  layout->Release();
  return width;
}

// Fits text drawn with format 11: three lines at scale 1 give 3 x 22.4 = 67.2. On failure the
// result is 20 scaled pixels, roughly one line, so a caller still reserves some room.
float MeasureWrappedHeight(const std::wstring& text, float width) {
  std::wstring shown = ShownText(text, 11);
  IDWriteTextFormat* f = GetTextFormat(11);
  IDWriteTextLayout* layout = nullptr;
  if (!f || !gDWriteFactory ||
      FAILED(gDWriteFactory->CreateTextLayout(shown.c_str(), static_cast<UINT32>(shown.size()), f, width, 10000,
                                              &layout)) ||
      !layout)
    return 20 * gScale;
  DWRITE_TEXT_METRICS m{};
  float height = SUCCEEDED(layout->GetMetrics(&m)) ? m.height : 20 * gScale;
  layout->Release();
  return height;
}

void ReleaseTextFormats() {
  for (auto& f : gTextFormats) {
    if (f) f->Release();
    f = nullptr;
  }
  // With the scale at 0 the next GetTextFormat would build everything again, so this belongs after
  // the last use of text.
  gTextFormatScale = 0;
}
