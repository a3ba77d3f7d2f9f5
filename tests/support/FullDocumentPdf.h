// A small PDF that holds every document-level part a plain save has to keep, made with qpdf.
#pragma once

#include <string>

// Four Letter pages showing "P1" to "P4", with:
// - a two-level outline: "Chapter 1" (page 1) > "Section 1.1" (page 2), "Chapter 2" (page 3) >
//   "Section 2.1" (page 4);
// - a form: text field "name" = "Alice" and check box "agree" = /Yes on page 1; radio group
//   "choice" of three widgets (states /A, /B, /C) = /B on page 2; combo box "city" = "Rome" on
//   page 3; text field "note" = "Last" on page 4; /DR font /Helv;
// - an attachment "notes.txt" holding "kept notes";
// - XMP metadata whose dc:title is "Keepsake";
// - page labels i, ii, 1, 2;
// - the named destination "chap2" (page 3) in /Names, /first (page 1) and /second (page 2) in
//   the catalog's /Dests, an open action to page 2, /Lang "en-GB", /PageMode
//   /UseOutlines, /PageLayout /OneColumn, /ViewerPreferences << /DisplayDocTitle true >>, an
//   optional content group "Layer" used on page 1;
// - on page 1 a link to page 4 and a link to the named destination "chap2".
std::string MakeFullDocumentPdf();
