// The right-click menus: of the outline panel, of a page or of empty space, of a mark and of a
// text selection; and the two bookmark actions of the outline panel's menu (rename, delete with
// sub-entries).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "commands/MenuItem.h"
#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"

// The right button released at a client point: the menu of what lies there (nothing above the
// bottom of the top bars or while a page-list gesture runs).
void ShowRightClickMenu(POINT at);

// The menus as data: the outline panel (with a row standing for an entry: its rename and delete),
// a mark of that kind, a text selection.
std::vector<MenuItem> OutlineMenuItems(bool hasPages, bool busy, int32_t sourceId, int32_t itemIndex);
std::vector<MenuItem> MarkMenuItems(int32_t markId, MarkupKind kind, bool busy);
std::vector<MenuItem> TextSelectionMenuItems(bool busy);

// Opens the page's menu at the point (pageIndex -1: empty space). A page that is not selected
// becomes the only selected page first.
void ContextMenu(POINT at, int pageIndex);

// The menus as data: empty space, and a page with `selected` pages selected.
std::vector<MenuItem> EmptySpaceMenuItems(bool hasPages, bool busy);
std::vector<MenuItem> PageMenuItems(int selected, bool busy);

// How many entries deleting entry `index` removes: it and every following deeper entry.
size_t BookmarkSpan(const std::vector<OutlineItem>& items, size_t index);

// Deletes the bookmark (origin source id, index in its outline) with its sub-entries: undoable,
// with a toast. Nothing when it is gone.
void DeleteBookmark(int32_t sourceId, int32_t itemIndex);
// Asks for a new title; the answer renames the bookmark when it still exists and the text is not
// empty and differs.
void RenameBookmark(int32_t sourceId, int32_t itemIndex);
// The answer of the rename dialog carried out.
void ApplyBookmarkRename(int32_t sourceId, int32_t itemIndex, const std::wstring& text);
