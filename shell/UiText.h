// The fourteen shared DirectWrite text formats of the user interface and the three functions
// through which every UI text is drawn and measured. Callers pass the Chinese source text; it is
// translated here.
#pragma once

#include <dwrite.h>

#include <string>

constexpr int kTextFormatCount = 14;

// One row of the format table: size in DIPs at 96 dpi, weight, alignment, wrapped or one line.
struct TextFormatSpec {
  float size;
  int weight;
  DWRITE_TEXT_ALIGNMENT alignment;
  bool wrapped;
};

const TextFormatSpec& GetTextFormatSpec(int index);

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

// Lays out a sample in the font of the thumbnail labels on a short-lived thread of its own, so
// that the font lookup DirectWrite does on the first measurement is done while the window starts
// rather than inside its first frame with pages.
void WarmUiTextOffThread();
float MeasureWrappedHeight(const std::wstring& text, float width);

// Drops every format (at exit, or before the factories go).
void ReleaseTextFormats();
