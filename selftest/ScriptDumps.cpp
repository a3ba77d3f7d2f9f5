/*
 * Turns parts of the window's state into text and hands that text to WriteDumpFile, which does the
 * file access. The dumps gather their data from the shared document, selection, caches, toast and
 * clipboard, and the line layouts for pages, marks, links and fields come from ScriptRules. Some
 * dumps add to their file, so a script can record a sequence of states, and others replace it with
 * the latest state.
 */
#include "selftest/ScriptDumps.h"

#include <windows.h>

#include "commands/PageTransfer.h"
#include "engine/DocumentNames.h"
#include "output/TextUtf8.h"
#include "selftest/ScriptRules.h"
#include "shell/AppState.h"
#include "shell/ScriptShot.h"
#include "shell/TabGroups.h"
#include "shell/Toast.h"
#include "shell/Translate.h"
#include "shell/UiText.h"
#include "view/Document.h"
#include "view/FormFilling.h"
#include "view/PageCaches.h"
#include "view/TextSelection.h"
#include "view/ViewState.h"

void WriteDumpFile(const std::wstring& path, const std::wstring& text, bool append) {
  // FILE_APPEND_DATA makes the write land at the end of the file, and OPEN_ALWAYS creates the file
  // for the first dump.
  HANDLE file = append ? CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                       : CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string bytes = ToUtf8(text);
  DWORD written = 0;
  // An empty text skips the write, but the open has already created or emptied the file, so a
  // replaced dump with nothing to report is an empty file.
  if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void DumpPages(const std::wstring& path) {
  std::vector<DumpPage> pages;
  for (const PageItem& p : gDoc.pages) {
    const Source* source = FindSource(p.sourceId);
    pages.push_back({source ? source->displayName : L"?", p.pageIndex, p.rotation, gSelection.count(p.id) > 0});
  }
  WriteDumpFile(path, PageDumpLine(pages, gDoc.edited), true);
}

void DumpDrawnTexts(const std::wstring& path) {
  RECT client{};
  GetClientRect(gMainWnd, &client);
  std::vector<uint8_t> pixels;
  // Recording has to be on before the frame is drawn, and the texts are taken before it is
  // switched off. The pixels themselves are not used.
  RecordDrawnTexts(true);
  CaptureFramePixels(static_cast<UINT>(client.right - client.left), static_cast<UINT>(client.bottom - client.top),
                     pixels);
  std::wstring out;
  for (const DrawnText& drawn : TakeDrawnTexts()) {
    out += drawn.asIs ? L"U\t" : L"P\t";
    // A line feed becomes two characters, so each text stays on one line of the dump.
    for (wchar_t c : drawn.text) out += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    out += L"\r\n";
  }
  RecordDrawnTexts(false);
  WriteDumpFile(path, out, true);
}

void DumpTabs(const std::wstring& path) { WriteDumpFile(path, DescribeTabs() + L"\r\n", true); }

void DumpMarks(const std::wstring& path) {
  std::wstring text;
  for (const MarkupObject& m : gDoc.marks)
    text += MarkDumpLine(FindPageIndex(m.pageId) + 1, static_cast<int>(m.kind), m.text);
  WriteDumpFile(path, text, false);
}

void DumpLinks(const std::wstring& path) {
  std::wstring text;
  for (size_t i = 0; i < gDoc.pages.size(); ++i) {
    // The lookup uses find so that a page without an entry is skipped and not added to the cache.
    auto it = gPageLinks.find(gDoc.pages[i].id);
    if (it == gPageLinks.end()) continue;
    for (const PageLink& link : it->second) text += LinkDumpLine(static_cast<int>(i + 1), link.destPage, link.uri);
  }
  WriteDumpFile(path, text, false);
}

void DumpFields(const std::wstring& path) {
  std::wstring text;
  for (const PageItem& page : gDoc.pages) {
    const std::vector<FormField>* widgets = GetPageWidgets(page.id);
    if (!widgets) continue;
    for (const FormField& w : *widgets)
      text += FieldDumpLine(w.name, static_cast<int>(w.kind), GetFieldValue(page, w), IsWidgetOn(page, w));
  }
  WriteDumpFile(path, text, false);
}

void DumpToast(const std::wstring& path) { WriteDumpFile(path, Translate(gToast.text) + L"\r\n", true); }

void DumpCopiedText(const std::wstring& path) {
  // The text goes through the real clipboard, so the dump shows what another program would paste.
  // If the clipboard cannot be opened or holds no Unicode text, the file is left empty.
  CopySelection();
  std::wstring text;
  if (OpenClipboard(gMainWnd)) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
        // The characters are copied while the block is locked; the handle belongs to the clipboard
        // and is not freed here.
        text = chars;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  WriteDumpFile(path, text, false);
}

void DumpPagesFile(const std::wstring& path) { WriteDumpFile(path, MakePagesFile(), false); }
