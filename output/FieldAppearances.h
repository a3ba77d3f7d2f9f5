// Appearances of the program's own for filled text fields and combo boxes whose values the
// form's own fonts cannot show (Chinese typed into a form set in Helvetica): drawn in a subset of
// an installed font that is embedded in the file, so that every reader shows the value as it is,
// without redrawing the field from its default appearance.
#pragma once

#include <qpdf/QPDF.hh>

#include <functional>
#include <string>
#include <vector>

// Where a field's text goes inside its widget (points, from the widget's lower left corner).
struct FieldTextBox {
  double width = 0;
  double height = 0;
  double fontSize = 0;  // 0: as large as fits, at most 12
  bool multiline = false;
  int quadding = 0;     // 0 left, 1 centred, 2 right
};
struct FieldTextLine {
  std::u32string text;
  double x = 0;
  double y = 0;  // the baseline
};
// The lines of the value as the widget shows them: broken at line breaks and, in a multi-line
// field, where the next character would pass the right edge (after a space where the line has
// one); the font size chosen when the box asks for it, so that the lines fit. `advance` gives a
// character's width in thousandths of the em; ascent and descent are in the same unit.
std::vector<FieldTextLine> LayoutFieldText(const std::u32string& value, const FieldTextBox& box,
                                           const std::function<double(char32_t)>& advance, int ascent, int descent,
                                           double& fontSize);

// Whether a value needs an appearance of the program's own: it holds characters beyond the
// Latin ones of a form's standard fonts, and the widget's appearance (if any) is set in a font that
// is not embedded; or the widget has no appearance at all (a drop-down whose typed value was set
// after PDFium filled the form, which drew it no appearance) and the value is not empty.
bool NeedsOwnAppearance(const std::u32string& value, bool appearanceFontsEmbedded, bool hasAppearance = true);

// Gives such widgets of the output's pages their own appearance, with one embedded font subset
// for all of them. A widget whose characters no installed font has keeps the appearance it had.
void WriteFieldAppearances(QPDF& out);

// Whether every widget of the output's pages has a normal appearance, so that readers need not
// redraw any field.
bool EveryWidgetHasAppearance(QPDF& out);
