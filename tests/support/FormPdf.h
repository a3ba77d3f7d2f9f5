// A small AcroForm made with qpdf: every kind of field the program fills, on two Letter pages.
#pragma once

#include <map>
#include <string>

// Page 1, annotations in this order (rectangles in points, from the bottom left):
//   0 text "name" = "Alice", /DA 12 pt, [72 700 272 720]
//   1 text "code", MaxLen 5, /DA 10 pt, [72 660 172 680]
//   2 first widget of text "twice" (its second widget is annotation 0 of page 2), [72 620 272 640]
//   3 check box "agree", on state /Yes, off, [72 580 92 600]
//   4, 5 radio group "pick", states /A and /B, /A on, [72 540 92 560] and [112 540 132 560]
//   6 editable combo box "city": Paris, Rome, Tokyo; "Rome", [72 500 272 520]
//   7 list box "color": Red, Green, Blue; "Red", [72 420 272 480]
//   8 read-only text "fixed" = "Locked", [72 380 272 400]
//   9 multi-line text "notes", /DA auto size, [72 300 272 360]
//  10 password text "secret", [72 260 272 280]
// Page 2: 0 the second widget of "twice" [72 700 272 720], 1 check box "later" (state /On, off)
// [72 660 92 680].
std::string MakeFormPdf();

// A filled form as a tax table is: `pages` Letter pages, each with `fieldsPerPage` text fields in
// a grid of 12 columns and up to 30 rows (each 44 x 20 points). Field n is named "f<n>" and holds
// the value 100 + its index on the page, drawn by its appearance in black on light blue
// (0.6, 0.8, 1). Written in object streams with its streams compressed.
std::string MakeFilledFormPdf(int pages, int fieldsPerPage);

// The form fields of a PDF's bytes, read with qpdf: full name -> value (a button's state name, such
// as "/Yes", or a text in UTF-8). Empty when the bytes cannot be read.
std::map<std::string, std::string> SavedFormValues(const std::string& bytes);
