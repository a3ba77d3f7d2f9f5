// The decisions of the save commands: default names, page numbers of a job, which paths count as
// PDFs and as the open document's files, and what Ctrl+S does.
#include <gtest/gtest.h>

#include "commands/SaveRules.h"

namespace {

// Checks the save decisions as plain functions over values, with no window, file or job involved.
// Pages builds page lists from ids alone, because the labels and job numbers come from where an id
// stands in the document's list. The path and Ctrl+S rules are checked with literal paths and
// flags.
std::vector<PageItem> Pages(std::initializer_list<int32_t> ids) {
  std::vector<PageItem> pages;
  for (int32_t id : ids) {
    PageItem p;
    p.id = id;
    pages.push_back(p);
  }
  return pages;
}

TEST(SaveRules, PageRangeLabel) {
  std::vector<PageItem> document = Pages({11, 12, 13, 14, 15});
  struct Case {
    std::vector<PageItem> pages;
    std::wstring label;
  } cases[] = {
      {Pages({12, 13, 14}), L"（第 2-4 页）"},
      {Pages({14, 12, 13}), L"（第 2-4 页）"},  // the order of selection does not matter
      {Pages({11, 13}), L"（2 页）"},
      {Pages({15}), L"（第 5 页）"},
      {Pages({99}), L"（第 0 页）"},            // a page not in the document counts as 0
  };
  // A run without gaps gives a range of document places, so 12 to 14 read as 2-4; with a gap, as
  // in 11 and 13, only the count is shown.
  for (const Case& c : cases) EXPECT_EQ(FormatPageRangeLabelOf(document, c.pages), c.label);
}

TEST(SaveRules, JobPagesAreNumberedByTheirPlaceInTheDocument) {
  // Id 6 stands at places 2 and 4 and the later one wins, so it is numbered 4; 42 is absent and
  // gets 0.
  std::vector<PageItem> document = Pages({5, 6, 7, 6});
  EXPECT_EQ(NumberJobPages(document, Pages({7, 5, 6, 42})), (std::vector<int32_t>{3, 1, 4, 0}));
  EXPECT_TRUE(NumberJobPages(document, {}).empty());
}

TEST(SaveRules, PdfExtensionAndFolders) {
  EXPECT_TRUE(HasPdfExtension(L"C:\\a\\report.pdf"));
  EXPECT_TRUE(HasPdfExtension(L"C:\\a\\REPORT.PDF"));
  EXPECT_TRUE(HasPdfExtension(L"x.Pdf"));
  EXPECT_FALSE(HasPdfExtension(L".pdf"));  // four characters or fewer
  EXPECT_FALSE(HasPdfExtension(L"C:\\a\\photo.jpg"));
  EXPECT_FALSE(HasPdfExtension(L"C:\\a\\report.pdfx"));
  EXPECT_EQ(FolderOfPath(L"C:\\a\\b\\c.pdf"), L"C:\\a\\b");
  EXPECT_EQ(FolderOfPath(L"C:/a/c.pdf"), L"C:/a");
  EXPECT_EQ(FolderOfPath(L"c.pdf"), L"");
}

TEST(SaveRules, OpenSourcePathIgnoresCase) {
  Source a, b;
  a.path = L"C:\\Docs\\Report.pdf";
  // A source with an empty path sits in the list too and must not match a real path.
  b.path = L"";
  std::vector<Source> sources{a, b};
  EXPECT_TRUE(IsSourcePath(sources, L"c:\\docs\\REPORT.PDF"));
  EXPECT_FALSE(IsSourcePath(sources, L"C:\\Docs\\Report2.pdf"));
  EXPECT_FALSE(IsSourcePath({}, L"C:\\Docs\\Report.pdf"));
}

TEST(SaveRules, WhatSaveDoes) {
  struct Case {
    bool busy, hasPages;
    std::wstring path;
    bool edited;
    SaveAction action;
  } cases[] = {
      {true, true, L"C:\\a.pdf", true, SaveAction::Nothing},
      {false, false, L"C:\\a.pdf", true, SaveAction::Nothing},
      {false, true, L"", true, SaveAction::SaveAs},
      {false, true, L"C:\\photo.jpg", true, SaveAction::SaveAs},
      {false, true, L"C:\\photo.jpg", false, SaveAction::SaveAs},
      {false, true, L"C:\\a.PDF", false, SaveAction::NothingToSave},
      {false, true, L"C:\\a.pdf", true, SaveAction::Save},
  };
  // Busy or pageless windows do nothing whatever the path. A missing or non-PDF path leads to
  // SaveAs even when unedited; the edited flag decides only for a PDF path.
  for (const Case& c : cases)
    EXPECT_EQ(DecideSave(c.busy, c.hasPages, c.path, c.edited), c.action) << std::string(c.path.begin(), c.path.end());
}

}  // namespace
