// The fixture files of the program's --selftest mode, made from scratch: thirty.pdf, manual.pdf,
// images.pdf, photo.jpg, shot.png, sig.png, form.pdf, form2.pdf, locked.pdf, table.pdf,
// columns.pdf and damaged.pdf.
#pragma once

#include <string>

// Writes every fixture into folder + "\fixtures" (created when missing). Needs COM on the calling
// thread (the pictures are encoded with WIC). False, with the failing file in `error`, when one
// could not be made or written.
bool WriteSelfTestFixtures(const std::wstring& folder, std::wstring& error);

// The fixtures one by one, as bytes.
std::string MakeThirtyPdf();   // 30 white pages; page n shows "Potato n" at the top left
std::string MakeImagesPdf();   // two pages: a noisy photo-like picture kept losslessly, and a JPEG
std::string MakeSelfTestFormPdf();  // name, agree, edu, gender, city, info.color, opt (see the .cpp)
std::string MakeSharedFieldPdf();   // three pages; field "shared" has a widget on pages 1 and 2
std::string MakeTablePdf();    // Item/Qty/Price, Apple/3/1,200.50, Pear/12/0.75
std::string MakeColumnsPdf();  // "Title Across", then two columns of lines
std::string MakeDamagedPdf();  // a PDF cut short with its cross-reference table garbled
