// Pages leaving the window as a PDF file (dragged out, copied) and files coming in from the
// clipboard. The drag folders hold the chosen pages without the document's password when it was
// opened with one, so they are kept only as long as a target may still read them.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

// A new temporary PDF of the selected (or current) pages in a folder "drag-<pid>-<ticks>" of the
// temporary folder; empty on failure (a toast says why).
std::wstring MakePagesFile();
// The shell's data object for the file (a file drop and the shell's own formats); null on failure.
IDataObject* CreateFileDataObject(const std::wstring& path);
// The file name of the pages file: the document's name, with "（N 页）" unless all pages are taken.
std::wstring PagesFileName(const std::wstring& baseName, size_t chosen, size_t total);
// Where pasted files go: -1 (append) without pages, else after the last selected page, else after
// the current page.
int PasteInsertIndex(size_t pageCount, const std::vector<int>& selectedIndices, int currentPage);
// Deletes this process's drag folders, keeping the one whose file is on the clipboard now (the
// start-up purge removes it once this process has ended). Called when the window closes.
void DeleteOwnDragFolders();
