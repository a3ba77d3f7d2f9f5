/*
 * Builds Source, PageItem and Job values in memory for the save tests, then helps them judge the
 * file a save wrote. Reading back takes two routes: qpdf inside this process for structure,
 * content and rotation, and pdftoppm on the host for pixels. The host route needs paths the host
 * understands, so those functions pass Windows paths through HostPathOf first. Nothing is shared
 * between calls except the files on disk.
 */
#include "SaveTestSupport.h"

#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "output/TextUtf8.h"
#include "support/HostTools.h"
#include "support/TestPdfs.h"

Source MakePdfSource(int32_t id, const std::string& bytes, const std::wstring& name,
                     const std::string& password) {
  Source s;
  s.id = id;
  s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.path = L"C:\\nowhere\\" + name + L".pdf";
  s.displayName = name;
  s.password = password;
  QPDF probe;
  probe.setSuppressWarnings(true);
  // A document that qpdf cannot open, such as damaged bytes or a wrong password, still yields a
  // Source. Its pageCount then keeps the value Source starts with.
  try {
    probe.processMemoryFile("probe", bytes.data(), bytes.size(), password.c_str());
    s.pageCount = static_cast<int32_t>(probe.getAllPages().size());
  } catch (std::exception&) {
  }
  return s;
}

Source MakeImageSource(int32_t id, const std::string& bytes, const std::wstring& path) {
  Source s;
  s.id = id;
  // With empty bytes the field stays as Source initialises it, leaving the path as the only lead
  // to the picture.
  if (!bytes.empty()) s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.path = path;
  s.displayName = L"image";
  s.isImage = true;
  s.pageCount = 1;
  return s;
}

Source MakeBlankSource(int32_t id, float widthPt, float heightPt) {
  Source s;
  s.id = id;
  s.displayName = L"空白页";
  s.pageCount = 1;
  s.blank = true;
  s.widthPt = widthPt;
  s.heightPt = heightPt;
  return s;
}

PageItem MakePage(int32_t pageId, int32_t sourceId, int32_t pageIndex, int32_t rotation) {
  PageItem p;
  p.id = pageId;
  p.sourceId = sourceId;
  p.pageIndex = pageIndex;
  p.rotation = rotation;
  return p;
}

Job MakeSaveJob(const std::wstring& output, std::vector<PageItem> pages, std::vector<Source> sources) {
  Job job;
  job.kind = JobKind::SavePdf;
  job.output = output;
  job.pages = std::move(pages);
  job.sources = std::move(sources);
  return job;
}

std::unique_ptr<QPDF> OpenSaved(const std::wstring& path, const char* password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  // qpdf takes file names as UTF-8 on Windows, hence the conversion.
  pdf->processFile(ToUtf8(path).c_str(), password);
  return pdf;
}

int RunQpdfCheck(const std::wstring& path, const std::string& password) {
  std::string file = ToUtf8(path);
  // argv holds bare pointers into file and pw, so both strings must outlive the job and stay
  // unmodified.
  std::vector<const char*> argv{"qpdf", "--check"};
  std::string pw = "--password=" + password;
  if (!password.empty()) argv.push_back(pw.c_str());
  argv.push_back(file.c_str());
  // initializeFromArgv finds the end of the arguments by this null.
  argv.push_back(nullptr);
  try {
    QPDFJob job;
    std::ostringstream out, err;  // the check's report is not needed, only its exit code
    auto logger = QPDFLogger::create();
    logger->setOutputStreams(&out, &err);
    job.setLogger(logger);
    job.initializeFromArgv(argv.data());
    job.run();
    return job.getExitCode();
  } catch (std::exception&) {
    // An exception counts as qpdf's own exit code for errors, so callers compare one number.
    return 2;
  }
}

std::string PageContent(QPDFPageObjectHelper page) {
  std::string text;
  for (auto& stream : page.getPageContents()) {
    auto data = stream.getStreamData(qpdf_dl_all);
    text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return text;
}

int PageRotate(QPDFPageObjectHelper page) {
  // getAttribute also finds a value inherited from a parent /Pages node; false keeps it from
  // copying a shared value into the page. The angle is returned as stored, so -90 stays -90.
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  return rotate.isInteger() ? static_cast<int>(rotate.getIntValue()) : 0;
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  // A missing folder gives the same empty list as an empty one.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::string WithInfo(const std::string& bytes,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  QPDF pdf;
  pdf.processMemoryFile("info", bytes.data(), bytes.size());
  // The handle refers to the shared object, so keys added after this point still reach the written
  // file.
  QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  for (const auto& [key, value] : entries)
    info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value));
  info.replaceKey("/Trapped", QPDFObjectHandle::newName("/False"));  // not a string: not carried
  pdf.getTrailer().replaceKey("/Info", info);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::wstring SharedOutputFolder(const std::wstring& name) {
  std::wstring folder = FromUtf8(TESSARO_TEST_OUT);
  for (auto& c : folder)
    if (c == L'/') c = L'\\';
  // Wine maps Z: to the host's root by default, so /b/out becomes Z:\b\out.
  folder = L"Z:" + folder;
  // CreateDirectoryW makes one level at a time, so the parent comes first. It fails harmlessly
  // when the folder exists.
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\" + name;
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

Rgb Render::At(int x, int y) const {
  // Rows are stored one after another, three bytes per pixel: with width 10, At(2, 1) starts at
  // byte 36. Nothing checks the range, so x and y must lie inside the image.
  size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {static_cast<uint8_t>(pixels[i]), static_cast<uint8_t>(pixels[i + 1]), static_cast<uint8_t>(pixels[i + 2])};
}

int Render::Count(const FloatRect& r, Rgb c, int tolerance, int grow) const {
  // The rect holds fractions of the page. At width 100, x from 0.25 to 0.5 with grow 2 covers
  // columns 23 to 51; clamping keeps At inside the image.
  int x0 = std::max(0, static_cast<int>(r.x0 * width) - grow);
  int x1 = std::min(width, static_cast<int>(r.x1 * width) + grow);
  int y0 = std::max(0, static_cast<int>(r.y0 * height) - grow);
  int y1 = std::min(height, static_cast<int>(r.y1 * height) + grow);
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Rgb p = At(x, y);
      if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance) ++n;
    }
  return n;
}

bool UnderWine(const std::wstring& path) { return !HostPathOf(path).empty(); }

std::vector<Render> RenderPages(const std::wstring& pdf, const std::wstring& folder, const std::string& prefix, int dpi,
                                const std::string& options) {
  std::vector<Render> pages;
  std::string output;
  int code = -1;
  std::string hostPrefix = HostPathOf(folder) + "/" + prefix;
  const std::string how = options.empty() ? "-r " + std::to_string(dpi) : options;
  if (!RunHostCommand("pdftoppm " + how + " '" + HostPathOf(pdf) + "' '" + hostPrefix + "'", output, code) ||
      code != 0) {
    ADD_FAILURE() << "pdftoppm: " << output;
    return pages;
  }
  // Pages are read by number until a file is missing.
  for (int i = 1;; ++i) {
    std::string bytes;
    std::wstring file = folder + L"\\" + FromUtf8(prefix) + L"-" + std::to_wstring(i) + L".ppm";
    if (!ReadTestFile(file, bytes)) break;
    // Deleted before the header is checked, so a rejected image is not left behind either.
    DeleteFileW(file.c_str());
    std::istringstream header(bytes);
    std::string magic;
    Render r;
    int max = 0;
    header >> magic >> r.width >> r.height >> max;
    // One whitespace byte separates the header from the pixels: after "P6\n10 20\n255\n" they
    // start at byte 13.
    size_t start = static_cast<size_t>(header.tellg()) + 1;
    // A short or unexpected image ends the loop, and the pages read so far are returned.
    if (magic != "P6" || max != 255 || bytes.size() < start + static_cast<size_t>(r.width) * r.height * 3) break;
    r.pixels = bytes.substr(start);
    pages.push_back(std::move(r));
  }
  return pages;
}

std::string HostCommand(const std::string& command) {
  std::string output;
  int code = -1;
  // EXPECT rather than ASSERT, so the output is still returned after a failure.
  EXPECT_TRUE(RunHostCommand(command, output, code) && code == 0) << command << "\n" << output;
  return output;
}

int DestPage(QPDFObjectHandle dest, const std::vector<QPDFPageObjectHelper>& pages) {
  if (dest.isDictionary()) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() == 0) return -1;
  QPDFObjectHandle target = dest.getArrayItem(0);
  // Pages match by object number and generation. Direct objects have no such identity, so a plain
  // page number as target gives -1.
  for (size_t i = 0; i < pages.size(); ++i)
    if (target.isIndirect() && target.getObjGen() == pages[i].getObjectHandle().getObjGen())
      return static_cast<int>(i);
  return -1;
}
