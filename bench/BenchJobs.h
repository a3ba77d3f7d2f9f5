#pragma once
// The benchmarks' page lists: every page of their sources, in order.

#include <cstdint>
#include <vector>

#include "engine/OnWorker.h"
#include "engine/WorkerDoc.h"
#include "output/Job.h"

// Opens the file in the worker as the window holds an open document (source `id`), so that a job
// finds it open as it does in the program; its page count, or -1 when PDFium cannot open it.
inline int OpenAsTheWindowHoldsIt(int32_t id, const std::wstring& path) {
  return OnWorker<int>([&]() {
    WorkerDoc doc;
    if (!LoadDocument(doc, path, std::nullopt, true).empty()) {
      DestroyWorkerDoc(doc);
      return -1;
    }
    const int count = gPdf.FPDF_GetPageCount(doc.document);
    gOpenDocs[id] = std::move(doc);
    return count;
  });
}

// Closes the file OpenAsTheWindowHoldsIt opened.
inline void CloseAsTheWindowDoes(int32_t id) {
  OnWorker<bool>([&]() {
    auto open = gOpenDocs.find(id);
    if (open == gOpenDocs.end()) return false;
    DestroyWorkerDoc(open->second);
    gOpenDocs.erase(open);
    return true;
  });
}

// Appends every page of each source (its pageCount), source by source, ids numbered on from the
// pages the job already has.
inline void AddEveryPage(Job& job, const std::vector<Source>& sources) {
  int32_t id = static_cast<int32_t>(job.pages.size()) + 1;
  for (const Source& s : sources)
    for (int32_t i = 0; i < s.pageCount; ++i) {
      PageItem page;
      page.id = id++;
      page.sourceId = s.id;
      page.pageIndex = i;
      job.pages.push_back(page);
    }
}
