// Building save jobs over sources the tests make, and reading back what the save wrote.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "engine/FloatRect.h"
#include "output/Job.h"

Source MakePdfSource(int32_t id, const std::string& bytes, const std::wstring& name,
                     const std::string& password = {});
Source MakeImageSource(int32_t id, const std::string& bytes, const std::wstring& path);
Source MakeBlankSource(int32_t id, float widthPt, float heightPt);
PageItem MakePage(int32_t pageId, int32_t sourceId, int32_t pageIndex, int32_t rotation = 0);

// A save job of the pages over the sources into `output`.
Job MakeSaveJob(const std::wstring& output, std::vector<PageItem> pages, std::vector<Source> sources);

// The saved file opened with qpdf (warnings suppressed); throws when it cannot be opened.
std::unique_ptr<QPDF> OpenSaved(const std::wstring& path, const char* password = nullptr);

// qpdf's own check of a file, run in this process: 0 clean, 3 warnings, 2 errors.
int RunQpdfCheck(const std::wstring& path, const std::string& password = {});

// The decoded content streams of a page, concatenated.
std::string PageContent(QPDFPageObjectHelper page);

// The index of the page a destination (array, or dictionary with /D) leads to, or -1.
int DestPage(QPDFObjectHandle dest, const std::vector<QPDFPageObjectHelper>& pages);

// The page's /Rotate (0 when absent).
int PageRotate(QPDFPageObjectHelper page);

// The names of the files in a folder.
std::vector<std::wstring> ListFolder(const std::wstring& folder);

// A PDF made with qpdf whose document information holds the given string entries.
std::string WithInfo(const std::string& pdf, const std::vector<std::pair<std::string, std::string>>& entries);

// A folder shared with the checks that run on the build machine after the Wine tests (the
// poppler and qpdf command-line tools): <build>/test-out/<name>, created when missing.
std::wstring SharedOutputFolder(const std::wstring& name);

struct Rgb {
  int r, g, b;
};

// A rendered page from pdftoppm (P6).
struct Render {
  int width = 0, height = 0;
  std::string pixels;
  Rgb At(int x, int y) const;
  // Pixels within `tolerance` of the colour inside the fraction rect grown by `grow` pixels.
  int Count(const FloatRect& r, Rgb c, int tolerance = 36, int grow = 2) const;
};

// True when the tests run under Wine, where the host's poppler and qpdf tools can be run.
bool UnderWine(const std::wstring& path);

// Renders every page with pdftoppm on the host at `dpi`, or with `options` in its place (as
// "-scale-to 200"); into `folder`, whose files are removed again.
std::vector<Render> RenderPages(const std::wstring& pdf, const std::wstring& folder, const std::string& prefix,
                                int dpi = 36, const std::string& options = {});

// Runs a command on the host and returns its output; a failure to run or a nonzero exit fails
// the test.
std::string HostCommand(const std::string& command);
