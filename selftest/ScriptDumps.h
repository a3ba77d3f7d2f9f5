// The script's dump files: small UTF-8 files (no byte-order mark, CR LF lines) describing the
// window's state for a test to compare. A file that cannot be opened is skipped silently.
#pragma once

#include <string>

void DumpPages(const std::wstring& path);      // appends the page list line
void DumpTabs(const std::wstring& path);       // appends the tab group's description
void DumpMarks(const std::wstring& path);      // the markup, one line each
void DumpLinks(const std::wstring& path);      // the known links of every page
void DumpFields(const std::wstring& path);     // the known form widgets of every page
void DumpToast(const std::wstring& path);      // appends the last toast's text as the window shows it
void DumpCopiedText(const std::wstring& path); // copies the selection, then the clipboard's text
void DumpPagesFile(const std::wstring& path);  // the path of a new temporary PDF of the chosen pages
// Draws one frame off screen and appends each distinct text it drew, one a line: "U" for a text
// shown as it is (a name or value from the user's files), "P" for the program's own, a tab, then
// the text with line feeds written as "\n".
void DumpDrawnTexts(const std::wstring& path);

// Writes the text in UTF-8: appended with read sharing, or the file replaced with no sharing.
void WriteDumpFile(const std::wstring& path, const std::wstring& text, bool append);
