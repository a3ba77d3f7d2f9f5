// The window's working document (gDoc), the undo and redo stacks, the saved baseline that decides
// the edited flag, and the id counters of pages and marks. UI thread only.
//
// Every edit of the document is bracketed by PushUndo (before the change) and UpdateEditedFlag
// (after it).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/EngineRecords.h"
#include "output/SaveSettings.h"
#include "view/DocumentRecords.h"

struct ID2D1Bitmap;

using OutlineMap = std::map<int32_t, std::vector<OutlineItem>>;  // origin source id -> entries, by page

// A cached thumbnail (400 pixels on the long side). The entry holds one reference to the bitmap;
// SetThumbnail and ClearThumbnails release what they replace.
struct ThumbEntry {
  ID2D1Bitmap* bitmap = nullptr;
  double arrivalMs = 0;  // UI clock, for the fade-in
  int32_t sourceId = 0;  // the source it was rendered from
};

struct Document {
  std::vector<Source> sources;           // the inputs the pages are drawn from; searched by id
  std::vector<PageItem> pages;           // the working page list in display order
  std::map<int32_t, ThumbEntry> thumbs;  // page id -> cached thumbnail
  OutlineMap outline;                    // per origin source, each list sorted by page
  std::vector<MarkupObject> marks;       // all markup of all pages, in creation order
  SaveSettings settings;                 // what a save applies
  bool edited = false;                   // differs from the saved baseline
  std::wstring path;  // the PDF opened from or saved to; empty for images, several files, temp files
};

// The unit of undo and redo, and the saved baseline. Sources are referred to by id only.
struct EditSnapshot {
  std::vector<PageItem> pages;
  std::vector<MarkupObject> marks;
  SaveSettings settings;
  OutlineMap outline;
};

constexpr size_t kMaxUndo = 200;

extern Document gDoc;
extern std::vector<EditSnapshot> gUndo;  // top is the last element; at most kMaxUndo
extern std::vector<EditSnapshot> gRedo;  // top is the last element
extern EditSnapshot gSavedState;         // the state as last opened or saved
extern int32_t gNextPageId;              // next page id, from 1
extern int32_t gNextMarkId;              // next markup id, from 1

// Deep copy of gDoc's pages, marks, settings and outline.
EditSnapshot CaptureEditSnapshot();

// Called immediately before every undoable change of pages, marks, settings or outline.
void PushUndo();

// Called after every such change, after undo or redo, and after files were opened or a saved file
// reopened: clears the text selection, compares with gSavedState and refreshes the window title.
void UpdateEditedFlag();

// Position of the page with that id in gDoc.pages, or -1.
int FindPageIndex(int32_t pageId);

// Positions in gDoc.pages by page id, for loops that look up many pages at once.
std::unordered_map<int32_t, size_t> PageIndexById();

// The first mark of gDoc with that id, or null.
MarkupObject* FindMark(int32_t id);

// Copies of gDoc's pages made before their measured sizes came take the sizes they have now.
void TakeCurrentPageSizes(std::vector<PageItem>& copies);

// Copies of the selected pages (gSelection) in page-list order.
std::vector<PageItem> GetSelectedPages();

// Key of SaveSettings::formValues: decimal source id, "|", full field name ("3|total", "-5|a.b").
std::wstring MakeFormFieldKey(int32_t sourceId, const std::wstring& fieldName);

// The pure rules behind the functions above, over plain records.

// Same length and, position by position, equal id, rotation, sourceId and pageIndex.
bool SamePageLists(const std::vector<PageItem>& a, const std::vector<PageItem>& b);
bool SameMarks(const std::vector<MarkupObject>& a, const std::vector<MarkupObject>& b);
bool SameSettings(const SaveSettings& a, const SaveSettings& b);
bool SameOutline(const OutlineMap& a, const OutlineMap& b);

// Whether a document state counts as edited against a baseline: never without pages; otherwise
// when marks, pages, settings or outline differ.
bool IsEditedAgainst(const std::vector<PageItem>& pages, const std::vector<MarkupObject>& marks,
                     const SaveSettings& settings, const OutlineMap& outline, const EditSnapshot& baseline);

// Appends a snapshot to an undo stack, keeps at most kMaxUndo (dropping the oldest) and clears
// the redo stack.
void PushSnapshot(std::vector<EditSnapshot>& undo, std::vector<EditSnapshot>& redo, EditSnapshot snapshot);

// Replaces the page's cached thumbnail (taking over the one reference of bitmap, releasing the
// old one), drops every cached thumbnail, or drops one.
void SetThumbnail(int32_t pageId, ID2D1Bitmap* bitmap, double arrivalMs, int32_t sourceId);
void ClearThumbnails();
// Removes one page's cached thumbnail, releasing its bitmap; nothing when there is none.
void DropThumbnail(int32_t pageId);
