// Where an image export (page images, the long image) draws each of its pages from: straight from
// the open document of its source where nothing the job does changes how the page looks, else
// from the flattened copy of the job's pages, every edit burnt in, written for those pages alone.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "output/TempFiles.h"
#include "view/DocumentRecords.h"

struct Job;

// Whether nothing the job does to the page changes how it looks: it is a page of a PDF, not
// turned, no markup of any kind lies on it (a redaction box included), no watermark, page numbers
// or text layer are added and no form value of its file is filled in. Its own annotations decide
// the rest when it is drawn (RenderStraightSync).
bool JobLeavesPageAsIs(const PageItem& page, const Source* source, const Job& job);

// The positions of the job's pages that go into a flattened copy: those not to be drawn straight
// at all, and, from `from` on, every page (a page drawn straight turned out to need the copy, so
// the copy written then serves every page left).
std::vector<size_t> PagesForCopy(const std::vector<bool>& straight, size_t from);

struct ExportPages {
  const Job* job = nullptr;
  std::vector<bool> straight;   // per position: tried straight from its source first
  IntermediatePdf copy;         // the flattened copy, when one was needed
  std::vector<int32_t> inCopy;  // per position: its page's index in the copy; -1 when not there
  ExportPages() = default;
  ExportPages(const ExportPages&) = delete;
  ExportPages& operator=(const ExportPages&) = delete;
  ~ExportPages();  // lets go of both documents and deletes the copy
};

// Sorts the job's pages and writes the flattened copy of those that cannot be drawn straight (none
// when every page can). False with `error` set (the save's message) when the copy cannot be made.
bool BeginExportPages(ExportPages& pages, const Job& job, std::wstring& error);

// The size in points of the page at position i, as it is drawn; false when it is not positive.
bool ExportPageSize(ExportPages& pages, size_t i, double& width, double& height);

// Draws the page at position i as RenderFileSync draws the flattened copy: straight when it can,
// else from the copy, written now for the pages left when the page was to be drawn straight. Null
// when it cannot be drawn; `error` is then set when the copy could not be made.
IWICBitmap* DrawExportPage(ExportPages& pages, size_t i, uint32_t maxSide, uint32_t width, std::wstring& error);

// Lets go of the documents the pages were drawn from and deletes the copy.
void EndExportPages(ExportPages& pages);
