/*
 * Drives the program's save, crop, layout and text-reading code against fixture documents and
 * records a result for each check. A section opens fixtures as sources under ids of its own,
 * builds a save job from pages, marks and settings, runs it, then reads the written file back by
 * path and compares what it finds with values fixed here. Crop and layout results come back in
 * memory and are written to disk first when a check needs a path. Reads and probes run under a
 * time limit, so the small structs exist to carry several results through one return value. The
 * sections share the context's output folder, but none reads a file that another section wrote.
 */
#include <windows.h>

#include <cstdio>
#include <map>

#include "engine/FileHelpers.h"
#include "engine/OnWorker.h"
#include "engine/ReadingOrder.h"
#include "engine/TextRecognition.h"
#include "output/CropInMemory.h"
#include "output/DocumentProbes.h"
#include "output/SheetLayout.h"
#include "selftest/SelfTestCases.h"
#include "selftest/SelfTestReport.h"
#include "selftest/SelfTestSupport.h"
#include "view/Document.h"

namespace {

using FieldMap = std::map<std::wstring, std::wstring>;

// The name filled into the form: Chinese characters, a space and Latin letters.
const wchar_t* const kSampleName = L"林小雨 Lin";
// The bytes are spelled out so that the narrow literal holds the same UTF-8 whatever character set
// the compiler uses. A hex escape takes in the hex digits that follow it, so text added after the
// last one must go in a separate literal.
const char* const kPassword = "kmp\xE6\x9E\x97";  // "kmp林" in UTF-8
const char* const kWrongPassword = "kmw";

// The path is captured by copy, so the timed work does not depend on the caller's string.
FieldMap FieldsOf(const std::wstring& path) {
  return Limited<FieldMap>([path] { return ReadFormFieldValues(path); });
}

// A missing field gives the same empty string as a field with no value, so the checks compare
// against non-empty text.
std::wstring Field(const FieldMap& fields, const std::wstring& name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::wstring() : it->second;
}

// An empty part is found in any text, so a check must pass a real one.
bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Starts as a failure: ok turns true only through a crop or layout call that reports success.
struct MemoryPdf {
  bool ok = false;
  SharedBytes bytes;
  std::wstring error;
};

// Crops the pages under the step limit; callers here pass one box for each page, in the same
// order.
MemoryPdf Crop(std::vector<Source> sources, std::vector<PageItem> pages, std::vector<FloatRect> boxes) {
  MemoryPdf r;
  // The work copies its inputs and fills a result of its own, so it holds no reference to this
  // function's variables if the wait ends before the work does.
  bool finished = RunWithTimeLimit<MemoryPdf>(
      [sources, pages, boxes] {
        MemoryPdf m;
        m.ok = CropPagesToMemory(sources, pages, boxes, {}, m.bytes, m.error);
        return m;
      },
      kSelfTestStepLimitMs, r);
  // The message is built from the effective limit, not the bare constant, so it names the time
  // that was really applied.
  if (!finished) r.error = TimeLimitMessage(EffectiveStepLimit(kSelfTestStepLimitMs));
  return r;
}

// Works as Crop does, with SheetMode passed as an int; the empty lists leave the other layout
// inputs at nothing.
MemoryPdf Layout(std::vector<Source> sources, std::vector<PageItem> pages, int mode) {
  MemoryPdf r;
  bool finished = RunWithTimeLimit<MemoryPdf>(
      [sources, pages, mode] {
        MemoryPdf m;
        m.ok = LayoutPagesToMemory(sources, pages, {}, {}, mode, m.bytes, m.error);
        return m;
      },
      kSelfTestStepLimitMs, r);
  if (!finished) r.error = TimeLimitMessage(EffectiveStepLimit(kSelfTestStepLimitMs));
  return r;
}

// Replaces an existing file and returns false for null bytes. The written count is compared with
// the full size, so a buffer too large for the DWORD cast is reported as a failure, not as a short
// success: 4 GiB plus 10 bytes would write 10 and return false.
bool WriteBytes(const std::wstring& path, const SharedBytes& bytes) {
  if (!bytes) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr) &&
            written == bytes->size();
  CloseHandle(file);
  return ok;
}

// The page index starts at 0.
std::wstring PageText(const std::wstring& path, int32_t page) {
  return Limited<std::wstring>([path, page] { return PageTextSync(path, page); });
}

// Fills one form and saves it three ways: alone, between pages of another document, and, with a
// second fixture, as a field shared by two pages.
void SectionForms(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"8e. 填 PDF 表格");
  Source s20 = OpenTestSource(20, fixtures + L"form.pdf");
  Source s21 = OpenTestSource(21, fixtures + L"thirty.pdf");
  Job job = MakeSaveJob({s20}, ListSourcePages(s20), ctx.outFolder + L"\\表格.pdf");
  std::map<std::wstring, std::wstring>& values = job.settings.formValues;
  // The key joins the source id and the field name, so the 20 here must be the id that form.pdf
  // was opened with.
  values[MakeFormFieldKey(20, L"name")] = kSampleName;
  values[MakeFormFieldKey(20, L"agree")] = L"Yes";
  values[MakeFormFieldKey(20, L"gender")] = L"#0:4";
  values[MakeFormFieldKey(20, L"edu")] = L"Bachelor";
  values[MakeFormFieldKey(20, L"info.color")] = L"#0:7";
  values[MakeFormFieldKey(20, L"opt")] = L"#0:9";
  // Copied before the job is moved into RunTestJob, so the merge below starts with the same form
  // values.
  Job merged = CopyJob(job);
  Job r = RunTestJob(std::move(job));
  FieldMap f = FieldsOf(r.output);
  AddSelfTestResult(r.ok, L"填好表格存储", r.error);
  struct Expect {
    const wchar_t* check;
    const wchar_t* field;
    std::wstring value;
  };
  // Text and list values read back as they were given, while button values read back as names with
  // a slash: "Yes" becomes "/Yes", and "#0:4" for gender must come back as "/female". The field
  // "city" is never set above, so it proves that an untouched field keeps the fixture's value.
  const Expect expected[] = {
      {L"填空写进去了（中文）", L"name", kSampleName}, {L"没填的保持原样", L"city", L"Paris"},
      {L"勾选框勾上了", L"agree", L"/Yes"},           {L"单选选中第二项", L"gender", L"/female"},
      {L"下拉选好了", L"edu", L"Bachelor"},           {L"嵌套的单选组也选上了", L"info.color", L"/blue"},
      {L"同名勾选框只勾点中的那个", L"opt", L"/b"},
  };
  for (const Expect& e : expected) {
    std::wstring read = Field(f, e.field);
    AddSelfTestResult(read == e.value, e.check, read);
  }

  // The form page goes in the middle, so its fields must survive both a new page position and
  // neighbours from a source without those values.
  merged.pages = {FixturePage(s21, 0), FixturePage(s20, 0), FixturePage(s21, 1)};
  merged.sources = {s20, s21};
  merged.output = ctx.outFolder + L"\\表格合并.pdf";
  Job m = RunTestJob(std::move(merged));
  FieldMap mf = FieldsOf(m.output);
  // At least five fields must be left, not just the one that was filled in; that shows the form
  // itself was carried over.
  AddSelfTestResult(m.ok && PagesOfFile(m.output) == 3 && mf.size() > 4 && Field(mf, L"name") == kSampleName,
                    L"合并后表格还在、还能填", std::to_wstring(mf.size()) + L" 个字段");

  Source s22 = OpenTestSource(22, fixtures + L"form2.pdf");
  Job both = MakeSaveJob({s22}, ListSourcePages(s22), ctx.outFolder + L"\\表格跨页.pdf");
  both.settings.formValues[MakeFormFieldKey(22, L"shared")] = L"两页同一栏";
  // Takes the filled value along, then narrows the page list to the first page; this too must
  // happen before the original is moved away.
  Job first = CopyJob(both);
  first.pages = {FixturePage(s22, 0)};
  first.output = ctx.outFolder + L"\\表格跨页只要第1页.pdf";
  Job b = RunTestJob(std::move(both));
  FieldMap bf = FieldsOf(b.output);
  // Exactly one field must come back: a save that split the field by page would give two entries
  // or a changed name, and the detail text shows the first name found.
  AddSelfTestResult(b.ok && bf.size() == 1 && Field(bf, L"shared") == L"两页同一栏",
                    L"跨页的同一个填空存完还是一个字段",
                    std::to_wstring(bf.size()) + L" 个字段：" + (bf.empty() ? L"" : bf.begin()->first));
  Job o = RunTestJob(std::move(first));
  FieldMap of = FieldsOf(o.output);
  // The page count alone cannot show a page that is no longer listed but is still stored because a
  // form field refers to it. The file size can, so the one-page file must be smaller than the full
  // one.
  int64_t oneSize = GetFileSize64(o.output), bothSize = GetFileSize64(b.output);
  AddSelfTestResult(o.ok && PagesOfFile(o.output) == 1 && Field(of, L"shared") == L"两页同一栏" && oneSize < bothSize,
                    L"只搬一页时别的页不会被表格拖进来",
                    std::to_wstring(oneSize) + L" / " + std::to_wstring(bothSize) + L" 字节");
}

// Saves marks over earlier marks, then saves from memory after the original is gone, one page
// repeated, and a long image that has to be split.
void SectionSaveAgain(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"8f. 存过的文件再加标记、原文件被删");
  const FloatRect firstRect{0.1f, 0.1f, 0.4f, 0.14f};
  Source s30 = OpenTestSource(30, fixtures + L"manual.pdf");
  // The page id 1 given here is the one the marks name as their page; a mark with another page id
  // would not belong to this page.
  Job one = MakeSaveJob({s30}, {FixturePage(s30, 0, 1)}, ctx.outFolder + L"\\存两次-1.pdf");
  MarkupObject aaaa = Mark(MarkupKind::FreeText, 1, 1, firstRect);
  aaaa.text = L"AAAA";
  one.marks = {aaaa};
  Job r1 = RunTestJob(std::move(one));
  Source s31 = OpenTestSource(31, r1.output);
  Job two = MakeSaveJob({s31}, {FixturePage(s31, 0, 1)}, ctx.outFolder + L"\\存两次-2.pdf");
  // The second save carries the old mark again plus a new one. Two annotations must result: three
  // would mean that the copy already in the file was kept beside its replacement. The image count
  // must be 0, since the marks are to stay editable and not be painted into the page.
  MarkupObject again = aaaa;
  // The new mark below is made with id 1, so the repeated one moves to 2 to keep the ids apart
  // within the job.
  again.id = 2;
  MarkupObject bbbb = Mark(MarkupKind::FreeText, 1, 1, {0.1f, 0.5f, 0.6f, 0.54f});
  bbbb.text = L"BBBBBBBBBBBB";
  two.marks = {again, bbbb};
  Job r2 = RunTestJob(std::move(two));
  std::wstring p1 = r1.output, p2 = r2.output;
  int a1 = Limited<int>([p1] { return CountOwnAnnotations(p1); });
  int a2 = Limited<int>([p2] { return CountOwnAnnotations(p2); });
  int i2 = Limited<int>([p2] { return CountOwnImages(p2); });
  AddSelfTestResult(r1.ok && r2.ok && a1 == 1 && a2 == 2 && i2 == 0, L"标记存成能再改的注释：旧的换掉、不重复",
                    std::to_wstring(a1) + L" / " + std::to_wstring(a2) + L" 条注释，页面里画了 " +
                        std::to_wstring(i2) + L" 张");

  // Works on a copy, because the file is deleted below and the fixture is needed by other
  // sections.
  std::wstring doomed = ctx.outFolder + L"\\会被删掉.pdf";
  CopyFileW((fixtures + L"thirty.pdf").c_str(), doomed.c_str(), FALSE);
  Source s32 = OpenTestSource(32, doomed);
  auto bytes = std::make_shared<ByteVector>();
  // The bytes must be read and attached to the source before the delete; after it, the path leads
  // nowhere and the save has only this buffer to work from.
  ReadFileBytes(doomed, *bytes);
  s32.bytes = bytes;
  DeleteFileW(doomed.c_str());
  Job r3 = RunTestJob(MakeSaveJob({s32}, ListSourcePages(s32), ctx.outFolder + L"\\原文件删了照样存.pdf"));
  AddSelfTestResult(r3.ok && PagesOfFile(r3.output) == s32.pageCount, L"原文件被删了照样能存", r3.error);

  Source s33 = OpenTestSource(33, fixtures + L"manual.pdf");
  Job r4 = RunTestJob(MakeSaveJob({s33}, {FixturePage(s33, 0), FixturePage(s33, 0), FixturePage(s33, 0)},
                                  ctx.outFolder + L"\\同一页三份.pdf"));
  AddSelfTestResult(r4.ok && PagesOfFile(r4.output) == 3, L"同一页排三次（打印三份）", r4.ok ? L"" : r4.error);

  Source s34 = OpenTestSource(34, fixtures + L"thirty.pdf");
  Job tall = MakeSaveJob({s34}, ListSourcePages(s34), ctx.outFolder + L"\\三十页长图.jpg");
  tall.kind = JobKind::LongImage;
  Job r5 = RunTestJob(std::move(tall));
  // Parts are numbered from 1 before the extension, so a count of 4 makes the last name end in
  // "-4.jpg". Looking for the first and the last part ties the reported count to the files on
  // disk.
  std::wstring lastPart = ctx.outFolder + L"\\三十页长图-" + std::to_wstring(r5.count) + L".jpg";
  bool parts = GetFileAttributesW((ctx.outFolder + L"\\三十页长图-1.jpg").c_str()) != INVALID_FILE_ATTRIBUTES &&
               GetFileAttributesW(lastPart.c_str()) != INVALID_FILE_ATTRIBUTES;
  AddSelfTestResult(r5.ok && r5.count > 1 && parts, L"三十页的长图分段写出来",
                    std::to_wstring(r5.count) + L" 段" + (r5.ok ? L"" : L"：" + r5.error));
}

// Opened without a password, the file must report 0 pages; that is the passing result here.
void SectionLocked(const std::wstring& fixtures) {
  AddSelfTestSection(L"9. 有打开密码");
  Source s10 = OpenTestSource(10, fixtures + L"locked.pdf");
  AddSelfTestResult(s10.pageCount == 0, L"有密码的文件读不出页（界面会提示）", L"");
}

// A negative page count means that the file did not open, and the probe starts there, so an
// unfilled probe reads as locked.
struct PasswordProbe {
  int pages = -1;
  bool encrypted = false;
};

PasswordProbe ProbePassword(const std::wstring& path, const std::string& password) {
  return Limited<PasswordProbe>([path, password] {
    PasswordProbe p;
    p.pages = CountPagesWithPassword(path, password, p.encrypted);
    return p;
  });
}

// Locks a file, then saves the locked file twice: once with the password setting untouched, which
// must keep the password, and once with it removed.
void SectionPasswords(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"9b. 设置密码、去掉密码");
  Source s12 = OpenTestSource(12, fixtures + L"thirty.pdf");
  std::vector<PageItem> three = ListSourcePages(s12);
  // The checks below expect exactly 3 pages from each file, so the list is cut to that.
  if (three.size() > 3) three.resize(3);
  std::wstring lockedPath = ctx.outFolder + L"\\加了密码.pdf";
  Job set = MakeSaveJob({s12}, three, lockedPath);
  set.settings.passwordMode = PasswordMode::Set;
  set.settings.newPassword = kPassword;
  Job r = RunTestJob(std::move(set));
  // The empty, wrong and right passwords are all tried: the first two must fail to open the file,
  // and the last must open it and also report it as encrypted.
  PasswordProbe none = ProbePassword(lockedPath, ""), wrong = ProbePassword(lockedPath, kWrongPassword),
                right = ProbePassword(lockedPath, kPassword);
  AddSelfTestResult(r.ok && none.pages < 0 && wrong.pages < 0 && right.pages == 3 && right.encrypted,
                    L"设了密码：不输打不开、输对了 3 页",
                    r.error + L" " + std::to_wstring(none.pages) + L"/" + std::to_wstring(wrong.pages) + L"/" +
                        std::to_wstring(right.pages));

  // Built by hand from the unlocked source, since a locked file opened without its password yields
  // no pages. The path, page count and password must therefore agree with the file just written.
  Source s13 = s12;
  s13.id = 13;
  s13.path = lockedPath;
  s13.pageCount = 3;
  s13.password = kPassword;
  std::vector<PageItem> pages13 = ListSourcePages(s13);
  Job keep = MakeSaveJob({s13}, pages13, ctx.outFolder + L"\\还是有密码.pdf");
  // Both jobs differ only in password mode and output, so a difference in the results comes from
  // the mode.
  Job remove = CopyJob(keep);
  remove.settings.passwordMode = PasswordMode::Remove;
  remove.output = ctx.outFolder + L"\\去掉密码.pdf";
  Job k = RunTestJob(std::move(keep));
  PasswordProbe kNone = ProbePassword(k.output, ""), kRight = ProbePassword(k.output, s13.password);
  AddSelfTestResult(k.ok && kNone.pages < 0 && kRight.pages == 3, L"有密码的文件再存还要密码", k.error);
  Job x = RunTestJob(std::move(remove));
  PasswordProbe open = ProbePassword(x.output, "");
  AddSelfTestResult(x.ok && open.pages == 3 && !open.encrypted, L"去掉密码后直接能打开",
                    x.error + L" " + std::to_wstring(open.pages));
}

struct FontProbe {
  bool fonts = false;
  bool cropBox = false;
};

// The return value of HasCropBoxAndFonts tells about fonts, and the crop box comes back through
// the reference; both are gathered here.
FontProbe ProbeFonts(const std::wstring& path, int page) {
  return Limited<FontProbe>([path, page] {
    FontProbe p;
    p.fonts = HasCropBoxAndFonts(path, page, p.cropBox);
    return p;
  });
}

// Six decimals, so 0.1 gives "0.100000". The largest float needs 39 digits, a sign, a point and 6
// decimals, 47 characters in all, which fits the buffer.
std::wstring FormatFloat(float value) {
  wchar_t buffer[64];
  swprintf(buffer, 64, L"%f", static_cast<double>(value));
  return buffer;
}

// Checks redaction by fonts: text on a PDF page needs a font, so a redacted page without fonts has
// no text left to select or copy. The second page, without a mark, must still have its fonts.
void SectionRedactCrop(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"9c. 涂黑、裁剪");
  Source s14 = OpenTestSource(14, fixtures + L"thirty.pdf");
  // Ids 501 and 502 tell the two pages apart; the mark below names 501 and so touches the first
  // page only.
  Job job = MakeSaveJob({s14}, {FixturePage(s14, 0, 501), FixturePage(s14, 1, 502)}, ctx.outFolder + L"\\涂黑.pdf");
  job.marks = {Mark(MarkupKind::Redaction, 1, 501, {0.05f, 0.05f, 0.6f, 0.2f})};
  Job r = RunTestJob(std::move(job));
  AddSelfTestResult(r.ok && !ProbeFonts(r.output, 0).fonts && ProbeFonts(r.output, 1).fonts &&
                        PagesOfFile(r.output) == 2,
                    L"涂黑的那页底下的字真的没了、别的页不动", r.error);

  MemoryPdf crop = Crop({s14}, {FixturePage(s14, 1, 502)}, {{0.1f, 0.1f, 0.9f, 0.5f}});
  std::wstring cropPath = ctx.outFolder + L"\\裁剪中间.pdf";
  Source s15 = s14;
  s15.id = 15;
  s15.parentId = 14;
  s15.bytes = crop.bytes;
  s15.path = cropPath;
  // ProbeFonts reads by path, so the cropped bytes have to be on disk before the check.
  if (crop.ok) WriteBytes(cropPath, crop.bytes);
  AddSelfTestResult(crop.ok && ProbeFonts(cropPath, 0).cropBox, L"裁剪设了裁剪框", crop.error);

  struct Box {
    int32_t code = -1;
    FloatRect box{};
  };
  Box b = Limited<Box>([s14] {
    Box x;
    x.code = DetectContentBox(s14, 0, x.box);
    return x;
  });
  // The bounds reject a box that is just the whole page: 0,0,1,1 fails on both x1 and y1. The
  // starting code of -1 fails as well.
  AddSelfTestResult(b.code == 1 && b.box.x0 < 0.3f && b.box.x1 < 0.8f && b.box.y1 < 0.4f, L"找到页面上有内容的范围",
                    FormatFloat(b.box.x0) + L"," + FormatFloat(b.box.y0) + L"," + FormatFloat(b.box.x1) + L"," +
                        FormatFloat(b.box.y1));
}

struct Recognition {
  bool ok = false;
  std::wstring text;
};

// Reads a rendered page directly, then sends a page through an image file and back into a
// searchable PDF.
void SectionRecognition(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"9e. 认字（Windows 离线 OCR）");
  if (!Limited<bool>([] { return TextRecognitionAvailable(); })) {
    // Neither check can run; both are reported as skipped, not as passed.
    const wchar_t kNoRecognition[] = L"这台电脑没有 Windows 离线文字识别";
    AddSelfTestSkipped(L"认出页面上的字", kNoRecognition);
    AddSelfTestSkipped(L"扫描页存成能搜索的 PDF", kNoRecognition);
    return;
  }
  Source s16 = OpenTestSource(16, fixtures + L"thirty.pdf");
  Recognition seen = Limited<Recognition>([s16] {
    Recognition rec;
    // The bitmap belongs to this lambda and is released once recognition is done; a null bitmap
    // returns early with ok still false.
    IWICBitmap* bitmap = RenderSourceSync(s16, 3, 2000);
    if (!bitmap) return rec;
    std::vector<OcrLineOut> lines;
    rec.ok = RecognizeText(bitmap, lines);
    bitmap->Release();
    for (const OcrLineOut& line : lines)
      for (const OcrWord& word : line.words) rec.text += word.text + L" ";
    return rec;
  });
  // Page index 3 carries the text "Potato 3". Word and number are looked for separately, so it
  // does not matter how recognition splits or spaces them.
  AddSelfTestResult(seen.ok && Contains(seen.text, L"Potato") && Contains(seen.text, L"3"), L"认出页面上的字",
                    seen.text);

  // The exported picture has no text of its own, so words read back from the final PDF must come
  // from the recognition layer.
  Job exportJob = MakeSaveJob({s16}, {FixturePage(s16, 3)}, ctx.outFolder);
  exportJob.kind = JobKind::ExportImages;
  exportJob.baseName = L"扫描页";
  Job e = RunTestJob(std::move(exportJob));
  Source s17 = OpenTestSource(17, e.outputPath);
  Job save = MakeSaveJob({s17}, {FixturePage(s17, 0)}, ctx.outFolder + L"\\认字.pdf");
  save.settings.ocrLayer = true;
  Job s = RunTestJob(std::move(save));
  std::wstring back = PageText(s.output, 0);
  // The last letter of "Potato" is left out, so a misread ending does not fail the check.
  AddSelfTestResult(e.ok && s.ok && Contains(back, L"Potat"), L"扫描页存成能搜索的 PDF",
                    e.error + s.error + L" 读回：" + back);
}

// The last index is inclusive: 12 characters give the range 0 to 11, and an empty page gives -1.
std::wstring OrderedTextOf(const Source& source) {
  return Limited<std::wstring>([source] {
    std::vector<TextChar> chars = PageCharsSync(source, 0);
    return GetOrderedText(chars, 0, static_cast<int32_t>(chars.size()) - 1);
  });
}

void SectionReadingOrder(const std::wstring& fixtures) {
  AddSelfTestSection(L"9f. 拷贝按阅读顺序（分栏、表格）");
  std::wstring table = OrderedTextOf(OpenTestSource(18, fixtures + L"table.pdf"));
  std::wstring columns = OrderedTextOf(OpenTestSource(19, fixtures + L"columns.pdf"));
  // Cells are joined by a tab, and each string must lie within one row; text taken column by
  // column would not contain them.
  AddSelfTestResult(Contains(table, L"Item\tQty\tPrice") && Contains(table, L"Apple\t3\t1,200.50"),
                    L"表格按行、格子之间是 Tab", table);
  AddSelfTestResult(ColumnsReadInOrder(columns), L"分栏的字顺序对", columns);
}

void SectionRedactedFormAndCroppedOutline(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"9g. 涂黑页上的表格值不留下、裁剪后目录还在");
  Source s40 = OpenTestSource(40, fixtures + L"form.pdf");
  std::vector<PageItem> pages = ListSourcePages(s40);
  // The id must match the page id in the redaction mark below.
  if (!pages.empty()) pages[0].id = 701;
  Job job = MakeSaveJob({s40}, pages, ctx.outFolder + L"\\涂黑表格.pdf");
  job.settings.formValues[MakeFormFieldKey(40, L"name")] = L"机密姓名";
  // The mark covers just a corner, yet the value must be gone from the file's fields wherever its
  // box lies on the page.
  job.marks = {Mark(MarkupKind::Redaction, 1, 701, {0, 0, 0.2f, 0.1f})};
  Job r = RunTestJob(std::move(job));
  std::wstring joined;
  // Every field is searched, not just "name", so the value is also caught under another field; a
  // file with no fields left passes too.
  for (const auto& [name, value] : FieldsOf(r.output)) joined += name + L"=" + value + L"；";
  AddSelfTestResult(r.ok && !Contains(joined, L"机密姓名"), L"涂黑页上填的表格值不在文件里", r.error + joined);

  Source s41 = OpenTestSource(41, fixtures + L"thirty.pdf");
  MemoryPdf crop = Crop({s41}, {FixturePage(s41, 0), FixturePage(s41, 10)}, {{0, 0, 1, 0.5f}, {0, 0, 1, 0.5f}});
  Source s42 = s41;
  s42.id = 42;
  s42.parentId = 41;
  s42.bytes = crop.bytes;
  s42.pageCount = 2;
  // Ties each cropped page to the page it came from: page 0 to page 0 of source 41, and page 1 to
  // page 10. An outline written for source 41 can reach the cropped pages only through this.
  s42.origins = {{41, 0}, {41, 10}};
  Job save = MakeSaveJob({s41, s42}, {FixturePage(s42, 0), FixturePage(s41, 1), FixturePage(s42, 1)},
                         ctx.outFolder + L"\\裁剪目录.pdf");
  save.outline[41] = {{L"第一章", 0, 0}, {L"第二章", 0, 10}};
  Job c = RunTestJob(std::move(save));
  std::vector<std::wstring> lines = OutlineOf(c.output);
  // Entries read as level, title and page counted from 1. The outline points to pages 0 and 10 of
  // source 41, neither of which is saved itself; their cropped forms stand first and third in the
  // output, hence 1 and 3.
  std::vector<std::wstring> expected = {L"0|第一章|1", L"0|第二章|3"};
  AddSelfTestResult(crop.ok && c.ok && lines == expected, L"裁剪过的页存储后目录还指着它们", c.error + JoinLines(lines));
}

void SectionLayoutInfo(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"9h. 多页合一、取图片、文稿信息、书签");
  Source s50 = OpenTestSource(50, fixtures + L"thirty.pdf");
  std::vector<PageItem> five = ListSourcePages(s50);
  if (five.size() > 5) five.resize(5);
  // Five pages at four to a sheet need two sheets: pages 0 to 3 on the first and page 4 alone on
  // the second. Finding "Potato 0" and "Potato 4" shows that both ends of the list were placed.
  MemoryPdf four = Layout({s50}, five, static_cast<int>(SheetMode::FourUp));
  std::wstring fourPath = ctx.outFolder + L"\\四合一.pdf";
  if (four.ok) WriteBytes(fourPath, four.bytes);
  std::wstring text = PageText(fourPath, 0) + L"|" + PageText(fourPath, 1);
  AddSelfTestResult(four.ok && PagesOfFile(fourPath) == 2 && Contains(text, L"Potato 0") && Contains(text, L"Potato 4"),
                    L"五页四合一：两张纸、字都在", four.error + text);
  MemoryPdf a4 = Layout({s50}, five, static_cast<int>(SheetMode::UnifyA4));
  AddSelfTestResult(a4.ok && a4.bytes && !a4.bytes->empty(), L"统一成 A4", a4.error);

  Source s52 = OpenTestSource(52, fixtures + L"images.pdf");
  Job extract = MakeSaveJob({s52}, ListSourcePages(s52), ctx.outFolder);
  extract.kind = JobKind::ExtractImages;
  extract.baseName = L"取图";
  Job x = RunTestJob(std::move(extract));
  // Extracted pictures may be PNG or JPEG, so both are counted, and the sum must equal the number
  // the job reports.
  int files = CountMatchingFiles(x.outputPath, L"*.png") + CountMatchingFiles(x.outputPath, L"*.jpg");
  AddSelfTestResult(x.ok && x.count > 0 && files == x.count, L"取出 PDF 里的图片",
                    x.error + L" " + std::to_wstring(x.count));

  Job titled = MakeSaveJob({s50}, ListSourcePages(s50), ctx.outFolder + L"\\标题书签.pdf");
  titled.settings.title = L"改过的标题";
  titled.outline[50] = {{L"新书签", 0, 2}};
  Job t = RunTestJob(std::move(titled));
  Source s53 = OpenTestSource(53, t.output);
  DocInfoRows rows = Limited<DocInfoRows>([s53] { return ReadDocInfo(s53); });
  std::wstring title;
  // The row is found by its display label, so changing that label in ReadDocInfo means changing it
  // here.
  for (const auto& [label, value] : rows)
    if (label == L"标题") title = value;
  std::vector<std::wstring> lines = OutlineOf(t.output);
  // The bookmark was set on page index 2 and reads back as page 3, since the outline text counts
  // from 1.
  AddSelfTestResult(t.ok && title == L"改过的标题" && lines == std::vector<std::wstring>{L"0|新书签|3"},
                    L"改标题、加书签存进文件", title + (lines.empty() ? L"" : L" " + lines[0]));
}

// Cuts to four characters without rounding: 1234 ms gives "1.23", and 12345 ms gives "12.3".
std::wstring Seconds(ULONGLONG ms) {
  wchar_t buffer[64];
  swprintf(buffer, 64, L"%f", static_cast<double>(ms) / 1000.0);
  return std::wstring(buffer).substr(0, 4);
}

void SectionLarge(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"9d. 大文件（30 份图片 PDF + 3000 页文字，合成一个）");
  std::vector<Source> sources;
  std::vector<PageItem> pages;
  Source images = OpenTestSource(100, fixtures + L"images.pdf");
  Source thirty = OpenTestSource(200, fixtures + L"thirty.pdf");
  for (int i = 0; i < 30; ++i) {
    // The two fixtures are opened once and reused under new ids, 100 to 129 here and 200 to 299
    // below, so the save sees 130 separate sources. The ranges must not overlap, and the id is set
    // before the pages are listed.
    images.id = 100 + i;
    sources.push_back(images);
    for (const PageItem& p : ListSourcePages(images)) pages.push_back(p);
  }
  for (int i = 0; i < 100; ++i) {
    thirty.id = 200 + i;
    sources.push_back(thirty);
    for (const PageItem& p : ListSourcePages(thirty)) pages.push_back(p);
  }
  // Taken before the page list is moved into the job; afterwards its size could not be relied on.
  size_t total = pages.size();
  ULONGLONG t0 = GetTickCount64();
  // A document this large gets more time than the other steps.
  Job r = RunTestJob(MakeSaveJob(sources, std::move(pages), ctx.outFolder + L"\\大文件.pdf"), 3 * kSelfTestStepLimitMs);
  ULONGLONG t1 = GetTickCount64();
  int count = PagesOfFile(r.output);
  ULONGLONG t2 = GetTickCount64();
  AddSelfTestResult(r.ok && count == static_cast<int>(total), L"大文件存储、读回页数",
                    std::to_wstring(count) + L" 页，" + FormatFileSize(GetFileSize64(r.output)) + L"，存 " +
                        Seconds(t1 - t0) + L" 秒，读回 " + Seconds(t2 - t1) + L" 秒" +
                        (r.ok ? L"" : L"，" + r.error));
}

// Passes whenever the save returns in time, whether or not it wrote a file; the detail text tells
// which it was.
void SectionDamaged(SelfTestContext& ctx, const std::wstring& fixtures) {
  AddSelfTestSection(L"10. 损坏");
  Source s11 = OpenTestSource(11, fixtures + L"damaged.pdf");
  bool timedOut = false;
  Job r = RunTestJob(MakeSaveJob({s11}, ListSourcePages(s11), ctx.outFolder + L"\\损坏.pdf"), 0, &timedOut);
  // The save has to come back; a failed save with its message is a right answer to a damaged file.
  AddSelfTestResult(!timedOut, L"损坏文件存储不崩溃", r.ok ? L"存出来了" : r.error);
}

}  // namespace

// The folder comes without a trailing separator, and the output folder in the context must be
// usable beforehand. The order of calls is the order of the report, so the section numbers need
// not rise steadily.
void RunFormAndRobustnessCases(SelfTestContext& ctx, const std::wstring& folder) {
  std::wstring fixtures = folder + L"\\fixtures\\";
  SectionForms(ctx, fixtures);
  SectionSaveAgain(ctx, fixtures);
  SectionLocked(fixtures);
  SectionPasswords(ctx, fixtures);
  SectionRedactCrop(ctx, fixtures);
  SectionRecognition(ctx, fixtures);
  SectionReadingOrder(fixtures);
  SectionRedactedFormAndCroppedOutline(ctx, fixtures);
  SectionLayoutInfo(ctx, fixtures);
  SectionLarge(ctx, fixtures);
  SectionDamaged(ctx, fixtures);
}
