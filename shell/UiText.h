// The fourteen shared DirectWrite text formats of the user interface and the three functions
// through which every UI text is drawn and measured. Callers pass the Chinese source text; it is
// translated here. A name or value from the user's files is passed marked by ShowAsIs and drawn as
// it is. Every text is cut to a length the layout handles before it reaches DirectWrite.
#pragma once

#include <dwrite.h>

#include <cstddef>
#include <string>
#include <vector>

constexpr int kTextFormatCount = 14;

// One row of the format table: size in DIPs at 96 dpi, weight, alignment, wrapped or one line.
struct TextFormatSpec {
  float size;
  int weight;
  DWRITE_TEXT_ALIGNMENT alignment;
  bool wrapped;
};

const TextFormatSpec& GetTextFormatSpec(int index);

// The most UTF-16 units laid out of one text: a single line shows far fewer at any window width;
// a wrapped text (a dialog's message) gets room for every line it can show.
constexpr std::size_t kLineTextLimit = 512;
constexpr std::size_t kWrappedTextLimit = 4096;
std::size_t UiTextLimit(int format);

// The text cut to at most `limit` UTF-16 units, never between the two halves of a surrogate pair,
// with "…" added when anything was cut; a text within the limit comes back unchanged.
std::wstring CutUiText(const std::wstring& text, std::size_t limit);

// Whether the formats must be rebuilt for this scale (scale changed, either is NaN, or format 0
// is missing).
bool TextFormatsNeedRebuild(float scale, float builtScale, bool haveFormat0);

// Client rectangle of the main window.
void GetClientSize(double* width, double* height);

// The format, built for the current scale; null when it could not be created.
IDWriteTextFormat* GetTextFormat(int index);

void DrawUiText(const std::wstring& text, int format, float left, float top, float right, float bottom, float r,
                float g, float b, float a);
float MeasureUiText(const std::wstring& text, int format);

// While recording is on (the script's dump of one frame's texts), DrawUiText keeps each text it
// lays out, with whether it was marked to be shown as it is; TakeDrawnTexts hands them over in
// order of text and empties the record.
struct DrawnText {
  bool asIs = false;
  std::wstring text;
};
void RecordDrawnTexts(bool on);
std::vector<DrawnText> TakeDrawnTexts();

// Lays out a sample in the font of the thumbnail labels on a short-lived thread of its own, so
// that the font lookup DirectWrite does on the first measurement is done while the window starts
// rather than inside its first frame with pages.
void WarmUiTextOffThread();
float MeasureWrappedHeight(const std::wstring& text, float width);

// Drops every format (at exit, or before the factories go).
void ReleaseTextFormats();
