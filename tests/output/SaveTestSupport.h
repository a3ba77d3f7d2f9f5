// Building save jobs over sources the tests make, and reading back what the save wrote.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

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

// The page's /Rotate (0 when absent).
int PageRotate(QPDFPageObjectHelper page);

// The names of the files in a folder.
std::vector<std::wstring> ListFolder(const std::wstring& folder);

// A PDF made with qpdf whose document information holds the given string entries.
std::string WithInfo(const std::string& pdf, const std::vector<std::pair<std::string, std::string>>& entries);

// A folder shared with the checks that run on the build machine after the Wine tests (the
// poppler and qpdf command-line tools): <build>/test-out/<name>, created when missing.
std::wstring SharedOutputFolder(const std::wstring& name);
