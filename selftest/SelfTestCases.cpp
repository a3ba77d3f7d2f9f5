// The self-test's start and its sections on combining, reordering, images, compression, split,
// page images, overwriting, outlines, markup and printing. The later sections are in
// SelfTestFormCases.cpp.
#include <windows.h>

#include <cstdio>

#include "engine/FileHelpers.h"
#include "engine/ImageDecode.h"
#include "output/DocumentProbes.h"
#include "selftest/SelfTestCases.h"
#include "selftest/SelfTestReport.h"
#include "selftest/SelfTestSupport.h"

namespace {

// Takes the first list by value, so the caller's list stays unchanged while the copy grows.
std::vector<PageItem> Concat(std::vector<PageItem> a, const std::vector<PageItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void SectionCombine(SelfTestContext& ctx) {
  AddSelfTestSection(L"1. 合并");
  const Source& s1 = ctx.fixtures[0];
  const Source& s2 = ctx.fixtures[1];
  Job r = RunTestSaveJob(ctx, Concat(ListSourcePages(s1), ListSourcePages(s2)), L"合并.pdf", false);
  // The count is read back from the written file, so the check covers the output and not just the
  // job's own report.
  int pages = PagesOfFile(r.output);
  AddSelfTestResult(r.ok && pages == s1.pageCount + s2.pageCount, L"合并两个 PDF",
                    r.error + L" 页数 " + std::to_wstring(pages));
}

void SectionReverse(SelfTestContext& ctx) {
  AddSelfTestSection(L"2. 倒序");
  std::vector<PageItem> all = ListSourcePages(ctx.fixtures[0]);
  std::vector<PageItem> pages;
  // Walks from the last page in steps of two. The 30 pages of the first fixture give indexes 29,
  // 27, down to 1, which are the 15 pages expected below.
  for (int i = static_cast<int>(all.size()) - 1; i >= 0; i -= 2) pages.push_back(all[static_cast<size_t>(i)]);
  // Rotation counts quarter turns, so 1 must come back from the file as 90 degrees and 3 as 270.
  // The size checks keep a fixture that opened with too few pages from being indexed out of range.
  if (pages.size() > 0) pages[0].rotation = 1;
  if (pages.size() > 1) pages[1].rotation = 3;
  Job r = RunTestSaveJob(ctx, pages, L"倒序旋转.pdf", false);
  int count = PagesOfFile(r.output);
  AddSelfTestResult(r.ok && count == 15, L"重新排序、删页", std::to_wstring(count) + L" 页");
  int r0 = RotationOfPage(r.output, 0), r1 = RotationOfPage(r.output, 1);
  AddSelfTestResult(count >= 2 && r0 == 90 && r1 == 270, L"旋转写进文件",
                    count >= 2 ? std::to_wstring(r0) + L"/" + std::to_wstring(r1) : L"");
}

void SectionImages(SelfTestContext& ctx) {
  AddSelfTestSection(L"3. 图片合成");
  const Source& photo = ctx.fixtures[3];
  Job r = RunTestSaveJob(ctx, {FixturePage(photo, 0), FixturePage(ctx.fixtures[4], 0)}, L"图片合成.pdf", false);
  AddSelfTestResult(r.ok && PagesOfFile(r.output) == 2, L"两张图片合成 PDF", r.error);
  int64_t written = GetFileSize64(r.output);
  // A PDF that carries the JPEG's bytes unchanged must be larger than the JPEG itself, so a
  // smaller output means the photo was compressed again.
  AddSelfTestResult(GetFileSize64(photo.path) < written, L"JPEG 原样放进去（没有重新压缩变小）",
                    FormatFileSize(written));
}

void SectionMixed(SelfTestContext& ctx) {
  AddSelfTestSection(L"4. PDF 和图片");
  // The image page sits between two PDF pages and is the only one turned, so the check reads the
  // rotation of page index 1.
  Job r = RunTestSaveJob(
      ctx, {FixturePage(ctx.fixtures[0], 0), FixturePage(ctx.fixtures[3], 0, 0, 1), FixturePage(ctx.fixtures[1], 0)},
      L"混合.pdf", false);
  AddSelfTestResult(r.ok && PagesOfFile(r.output) == 3 && RotationOfPage(r.output, 1) == 90,
                    L"PDF 和图片混合、图片页旋转", r.error);
}

std::wstring SizeChange(const Job& r) { return FormatFileSize(r.inputBytes) + L" → " + FormatFileSize(r.outputBytes); }

void SectionCompress(SelfTestContext& ctx) {
  AddSelfTestSection(L"5. 压缩");
  const Source& s3 = ctx.fixtures[2];
  Job r = RunTestSaveJob(ctx, ListSourcePages(s3), L"压缩.pdf", true);
  AddSelfTestResult(r.ok && PagesOfFile(r.output) == s3.pageCount, L"压缩后页数不变", r.error);
  // This fixture must really shrink; equal sizes fail.
  AddSelfTestResult(r.ok && r.outputBytes < r.inputBytes, L"压缩后变小", SizeChange(r));
  // A file that is small already may have nothing to gain, so only the job's success is required
  // here and the sizes are just reported.
  Job small = RunTestSaveJob(ctx, ListSourcePages(ctx.fixtures[0]), L"压缩小文件.pdf", true);
  AddSelfTestResult(small.ok, L"压缩一个本来就很小的文件不出错", SizeChange(small));
}

void SectionSplit(SelfTestContext& ctx) {
  AddSelfTestSection(L"6. 拆分");
  std::vector<PageItem> pages = ListSourcePages(ctx.fixtures[0]);
  // The guard matters because resize would otherwise pad a shorter list with default pages.
  if (pages.size() > 5) pages.resize(5);
  Job job;
  InitJob(job);
  job.kind = JobKind::Split;
  job.pages = pages;
  job.sources = ctx.fixtures;
  job.output = ctx.outFolder;
  job.baseName = L"thirty";
  Job r = RunTestJob(std::move(job));
  // The job's own count and the PDF files found in the folder it reports must both be 5.
  AddSelfTestResult(r.ok && r.count == 5 && CountMatchingFiles(r.outputPath, L"*.pdf") == 5, L"每页拆成单独 PDF",
                    r.error);
}

// The pages shared by the export and print sections: two PDF pages, the second turned by a
// quarter, and one image page.
std::vector<PageItem> ExportPages(const SelfTestContext& ctx) {
  return {FixturePage(ctx.fixtures[0], 0), FixturePage(ctx.fixtures[1], 0, 0, 1), FixturePage(ctx.fixtures[3], 0)};
}

void SectionExport(SelfTestContext& ctx) {
  AddSelfTestSection(L"7. 导出图片");
  Job job;
  InitJob(job);
  job.kind = JobKind::ExportImages;
  job.pages = ExportPages(ctx);
  job.sources = ctx.fixtures;
  job.output = ctx.outFolder;
  job.baseName = L"导出";
  // The copy is made before the job is moved into its run, because the moved-from job must not be
  // used again.
  Job one = CopyJob(job);
  one.pages = {FixturePage(ctx.fixtures[0], 3)};
  Job r = RunTestJob(std::move(job));
  AddSelfTestResult(r.ok && r.count == 3 && CountMatchingFiles(r.outputPath, L"*.jpg") == 3, L"导出 3 页为图片",
                    r.error);
  if (r.ok) {
    // The second exported file belongs to the page that was given a quarter turn. Its upright
    // original must therefore come out wider than it is tall.
    std::wstring second = r.outputPath + L"\\导出-02.jpg";
    struct Size {
      bool decoded = false;
      uint32_t width = 0, height = 0;
    };
    // The lambda captures the path by value and returns the size by value, so it holds no
    // reference to this function's variables.
    Size size = Limited<Size>([second] {
      Size s;
      bool plain = false;
      IWICBitmapSource* image = DecodeImageOnUi(second, s.width, s.height, plain);
      s.decoded = image != nullptr;
      // The size has been filled in by the decoder, so the image can be released at once.
      if (image) image->Release();
      return s;
    });
    AddSelfTestResult(size.decoded && size.height < size.width, L"导出时旋转生效（竖页右转后变横）",
                      std::to_wstring(size.width) + L"x" + std::to_wstring(size.height));
  }
  Job single = RunTestJob(std::move(one));
  // For a single page outputPath names the image file itself, while the three-page export reports
  // a folder.
  AddSelfTestResult(single.ok && GetFileAttributesW(single.outputPath.c_str()) != INVALID_FILE_ATTRIBUTES,
                    L"只导出一页：直接存成一个文件", single.outputPath);
}

void SectionOverwrite(SelfTestContext& ctx) {
  AddSelfTestSection(L"8. 覆盖原文件");
  std::wstring path = ctx.outFolder + L"\\覆盖测试.pdf";
  // Works on a copy so that the fixture stays untouched, and FALSE lets it replace the copy from
  // an earlier run.
  CopyFileW(ctx.fixtures[0].path.c_str(), path.c_str(), FALSE);
  // Id 9 stays clear of the fixtures' ids 1 to 5.
  Source s9 = OpenTestSource(9, path);
  std::vector<PageItem> all = ListSourcePages(s9);
  // Reversing and then cutting to seven keeps the original pages 30 down to 24, so the written
  // file clearly differs from the one it replaces.
  std::vector<PageItem> pages(all.rbegin(), all.rend());
  if (pages.size() > 7) pages.resize(7);
  if (!pages.empty()) pages[0].rotation = 2;
  // The output path is also the path of the job's only source, which is the case under test: the
  // job must read its pages from the file it replaces.
  Job r = RunTestJob(MakeSaveJob({s9}, pages, path));
  AddSelfTestResult(r.ok && PagesOfFile(path) == 7 && RotationOfPage(path, 0) == 180, L"覆盖正在编辑的原文件",
                    r.error);
}

void SectionOutline(SelfTestContext& ctx) {
  AddSelfTestSection(L"8b. 目录按新页序写回");
  const Source& s1 = ctx.fixtures[0];
  std::vector<PageItem> pages = ListSourcePages(s1);
  // Removes the page at index 5 and swaps the first two, so outline targets have to be deleted,
  // exchanged and shifted.
  if (pages.size() > 5) pages.erase(pages.begin() + 5);
  if (pages.size() > 1) std::swap(pages[0], pages[1]);
  Job job = MakeSaveJob(ctx.fixtures, pages, ctx.outFolder + L"\\目录.pdf");
  // Each entry holds a title, a level and a 0-based page of the source. Page 0 is now second and
  // page 1 first, page 5 is gone and so is its entry, and page 10 moved up to index 9, which is
  // page 10 counted from 1.
  job.outline[s1.id] = {{L"第一章", 0, 0}, {L"第一节", 1, 1}, {L"删掉的一页", 1, 5}, {L"第二章", 0, 10}};
  Job r = RunTestJob(std::move(job));
  std::vector<std::wstring> lines = OutlineOf(r.output);
  // Each line reads level, title and new page number, counted from 1.
  std::vector<std::wstring> expected = {L"0|第一章|2", L"1|第一节|1", L"0|第二章|10"};
  AddSelfTestResult(r.ok && lines == expected, L"存储后目录还在、指向新的页码", JoinLines(lines));
}

void SectionMarkup(SelfTestContext& ctx, const std::wstring& folder) {
  AddSelfTestSection(L"8d. 标记、水印、页码画进页面");
  Job job = MakeSaveJob(ctx.fixtures,
                        {FixturePage(ctx.fixtures[1], 0, 1), FixturePage(ctx.fixtures[0], 1, 2, 1),
                         FixturePage(ctx.fixtures[3], 0, 3)},
                        ctx.outFolder + L"\\标记.pdf");
  job.settings.watermarkText = L"仅供测试使用";
  job.settings.pageNumbers = true;
  // The rectangles are given as fractions of the page, so they do not depend on its size.
  job.marks.push_back(Mark(MarkupKind::Highlight, 1, 1, {0.1f, 0.06f, 0.5f, 0.09f}));
  MarkupObject text = Mark(MarkupKind::FreeText, 2, 1, {0.1f, 0.3f, 0.7f, 0.36f});
  text.text = L"测试文字 Test";
  text.textSize = 0.03f;
  text.color[0] = 0.85f;
  text.color[1] = 0.1f;
  text.color[2] = 0.1f;
  text.color[3] = 1.0f;
  job.marks.push_back(text);
  // Starts from the first text, so size and colour carry over; the id must change as well as the
  // page.
  MarkupObject turned = text;
  turned.id = 3;
  turned.pageId = 2;
  // The text runs along the page's side here, so the box is narrow and tall: 0.06 wide and 0.4
  // high.
  turned.rects = {{0.1f, 0.2f, 0.16f, 0.6f}};
  turned.text = L"转过的页";
  turned.rotation = 3;
  job.marks.push_back(turned);
  MarkupObject stamp = Mark(MarkupKind::ImageStamp, 4, 3, {0.5f, 0.75f, 0.9f, 0.9f});
  stamp.imagePath = folder + L"\\fixtures\\sig.png";
  job.marks.push_back(stamp);
  // Copied once all marks are in place and before the job is moved, so the saved PDF and the
  // exported images are made from the same marks and settings.
  Job images = CopyJob(job);
  images.kind = JobKind::ExportImages;
  images.output = ctx.outFolder;
  images.baseName = L"标记";
  Job r = RunTestJob(std::move(job));
  AddSelfTestResult(r.ok && PagesOfFile(r.output) == 3 && RotationOfPage(r.output, 1) == 90, L"带标记存储", r.error);
  Job e = RunTestJob(std::move(images));
  // The check covers success and the number of images; how the marks look is left to a person, so
  // the detail shows where the images are.
  AddSelfTestResult(e.ok && e.count == 3, L"带标记导出成图片（人工看效果）", e.ok ? e.outputPath : e.error);
}

void SectionPrint(SelfTestContext& ctx) {
  AddSelfTestSection(L"8c. 打印（Microsoft Print to PDF）");
  // A computer without this printer gives no device context, and the section is then recorded as
  // skipped, not failed.
  HDC dc = CreateDCW(L"WINSPOOL", L"Microsoft Print to PDF", nullptr, nullptr);
  if (!dc) {
    AddSelfTestSkipped(L"打印 3 页（打到文件里核对）", L"这台电脑没有 Microsoft Print to PDF");
    return;
  }
  std::wstring printed = ctx.outFolder + L"\\打印.pdf";
  Job job;
  InitJob(job);
  job.kind = JobKind::Print;
  job.pages = ExportPages(ctx);
  job.sources = ctx.fixtures;
  job.printerDc = dc;
  job.baseName = L"自测打印";
  // Naming the output file lets the pages be counted afterwards.
  job.printOutput = printed;
  Job r = RunTestJob(std::move(job));
  // The printed file may appear only after the job has ended, so this waits until it has some
  // content, for at most 50 times 200 ms, or 10 seconds.
  for (int i = 0; i < 50 && GetFileSize64(printed) <= 0; ++i) Sleep(200);
  int pages = PagesOfFile(printed);
  AddSelfTestResult(r.ok && pages == 3, L"打印 3 页（打到文件里核对）", r.error + L" 页数 " + std::to_wstring(pages));
}

}  // namespace

// Prepares the paths and fixtures, then runs the sections one after another on one shared context.
// A failed check is recorded and does not stop the later sections.
void RunSelfTestCases(const std::wstring& folderGiven) {
  std::wstring folder = folderGiven;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  std::wstring fixtures = folder + L"\\fixtures\\";
  std::wstring out = folder + L"\\out";
  // Set before the first section and result are added.
  gSelfTestReportPath = out + L"\\selftest.txt";
  AddSelfTestSection(L"开始");
  // The order is fixed because the sections pick fixtures by position: 0 is the 30-page PDF, 1 the
  // manual, 2 the PDF used for compression, 3 the photo and 4 the screenshot. Each id is the
  // position plus one.
  std::vector<Source> list = {OpenTestSource(1, fixtures + L"thirty.pdf"), OpenTestSource(2, fixtures + L"manual.pdf"),
                              OpenTestSource(3, fixtures + L"images.pdf"), OpenTestSource(4, fixtures + L"photo.jpg"),
                              OpenTestSource(5, fixtures + L"shot.png")};
  SelfTestContext ctx{list, out};
  // Later expectations rest on this count, such as the 15 pages of the reverse section and the
  // page numbers of the outline section.
  AddSelfTestResult(list[0].pageCount == 30, L"读出 thirty.pdf 的页数", std::to_wstring(list[0].pageCount));
  AddSelfTestResult(list[1].pageCount > 0, L"读出 manual.pdf 的页数", std::to_wstring(list[1].pageCount));
  SectionCombine(ctx);
  SectionReverse(ctx);
  SectionImages(ctx);
  SectionMixed(ctx);
  SectionCompress(ctx);
  SectionSplit(ctx);
  SectionExport(ctx);
  SectionOverwrite(ctx);
  SectionOutline(ctx);
  SectionMarkup(ctx, folder);
  SectionPrint(ctx);
  RunFormAndRobustnessCases(ctx, folder);
}
