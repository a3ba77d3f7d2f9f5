// PDFs whose content an edit or a save must keep: bookmarks that follow their pages, form values
// drawn by the viewer, and an outline whose links loop.
#pragma once

#include <string>

// Three Letter pages showing "Page 1" to "Page 3", with the outline Intro (page 1) holding Details
// (page 2), then End (page 3). Page 1 also shows the text field "kept" holding `value`, without an
// appearance, in a form that does not ask viewers to draw values (no /NeedAppearances): only a
// viewer that draws the value itself shows it.
std::string MakeOutlinedFilledForm(const std::string& value = "Kept Value");

// One Letter page showing "Page 1" with the text field "name" holding `value` (ASCII), drawn
// by its appearance: a filled copy of a one-field form.
std::string MakeOneFieldForm(const std::string& value);

// Three Letter pages showing "Page 1" to "Page 3" in a form with /NeedAppearances true whose
// text fields have values but no appearances: on page 1 "name" holding 张伟 and "address" holding
// 北京市海淀区中关村大街 1 号, on page 3 "city" holding "Paris Office". Every field's /DA names
// `daFont`: "Helv" (Helvetica, Latin only, the only font of the form's resources) or "STSong" (the
// non-embedded STSong-Light with the UniGB-UCS2-H encoding, beside Helvetica).
std::string MakeChineseValuesForm(const std::string& daFont);

// Two Letter pages whose outline loops: A (page 1) holds C (page 2), whose /Next is C itself; A's
// /Next is B (page 2), whose /Next is A again. Read once, it is A, C, B.
std::string MakeLoopedOutlinePdf();
