// How a text box lays out its text and where a box fitted to its text lies on its page. The box
// is measured in ems of its font (its text size), so that the screen at any zoom and the saved
// appearance break the same lines at the same places: a box wider than its text shows the text's
// own lines; a box narrower than its widest line breaks each line where it would run past the
// box's width. A box fitted to its text stays on its page: it breaks its lines at the page's right
// edge, moves left or up when it would run off, and takes a smaller text size only when the whole
// text does not fit on the page otherwise. Pure functions; the callers measure with DirectWrite.
#pragma once

#include <d2d1.h>

#include <functional>
#include <string>
#include <vector>

// The width of one character (one UTF-16 unit, or a surrogate pair) in ems of the text box font.
using CharWidthEm = std::function<float(const std::wstring& character)>;

// The room a box keeps beside its text (in ems), the height of each line (in ems), and the size
// at which characters are measured (pixels; the answer divided by it gives ems).
constexpr float kTextBoxRoomEm = 0.6f;
constexpr float kTextBoxLineEm = 1.45f;
constexpr float kTextBoxMeasurePixels = 64.0f;

// The width of the widest of the text's own lines, in ems.
float TextWidthEm(const std::wstring& text, const CharWidthEm& width);

// The text's lines as a box `boxWidthEm` wide shows them: its own lines, each broken where it
// would run past the box's width less its room: after a run of spaces, before or after a wide
// (East Asian) character, or, in a word longer than the line, before the character that does not
// fit. Spaces at a break stay at the end of the line. An empty text is one empty line.
std::vector<std::wstring> TextBoxLines(const std::wstring& text, float boxWidthEm, const CharWidthEm& width);
// The same lines joined by line feeds: the text a box draws without wrapping.
std::wstring TextBoxShownText(const std::wstring& text, float boxWidthEm, const CharWidthEm& width);

// A text box fitted to its text on a page shown at `page` (screen pixels, as displayed).
struct TextBoxPlacement {
  D2D1_RECT_F box{0, 0, 0, 0};  // on screen
  float pixels = 0;             // the text size it takes (pixels); below the wanted one when shrunk
  bool shrunk = false;          // the wanted size did not let the whole text onto the page
  bool fits = true;             // false when not even the smallest size let it fit
};

// The box for the text at `pixels`, starting from the shown top-left corner (left, top), as small
// as the text allows (its widest line plus the room, at least 2 ems wide; 1.45 ems a line):
// - a box that would run past the page's right edge breaks its lines there; when less than a
//   third of the page's width (at least 8 ems) is left right of the corner, it moves left to have
//   that much;
// - a box that would run past the page's bottom moves up; one taller than the page takes the
//   whole width of the page;
// - a text that still does not fit takes the largest size down to `minPixels` at which it does;
// - the corner is kept on the page.
TextBoxPlacement PlaceTextBox(const D2D1_RECT_F& page, float left, float top, float pixels, float minPixels,
                              const std::wstring& text, const CharWidthEm& width);
