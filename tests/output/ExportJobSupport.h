// What the tests of the export jobs share: a running PDFium worker, sources and pages for a
// job, JPEG headers, and a look into the temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/OnWorker.h"
#include "engine/Worker.h"
#include "engine/WorkerDoc.h"
#include "output/Job.h"
#include "output/OutputFiles.h"
#include "support/HostTools.h"
#include "support/TestPdfAnnots.h"
#include "support/TestPdfs.h"
#include "view/DocumentRecords.h"

// A suite whose jobs reach PDFium through the worker, as jobs do in the program.
class ExportJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    StartWorker();
  }
  static void TearDownTestSuite() { StopWorker(); }
};

inline Source MakePdfSource(int32_t id, const std::string& bytes, const std::wstring& name, int32_t pages,
                            const std::string& password = "") {
  Source source;
  source.id = id;
  source.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  source.path = L"C:\\elsewhere\\" + name + L".pdf";
  source.displayName = name;
  source.pageCount = pages;
  source.password = password;
  return source;
}

// Opens the PDF source in the worker as the window holds an open document, so that a job finds
// it open; false when PDFium cannot open it. CloseInWorker closes it again.
inline bool OpenInWorker(const Source& source) {
  return OnWorker<bool>([&]() {
    WorkerDoc doc;
    doc.bytes = source.bytes;
    std::optional<std::string> password;
    if (!source.password.empty()) password = source.password;
    if (!LoadDocument(doc, source.path, password, true).empty()) {
      DestroyWorkerDoc(doc);
      return false;
    }
    gOpenDocs[source.id] = std::move(doc);
    return true;
  });
}

inline void CloseInWorker(int32_t id) {
  OnWorker<bool>([&]() {
    auto open = gOpenDocs.find(id);
    if (open != gOpenDocs.end()) {
      DestroyWorkerDoc(open->second);
      gOpenDocs.erase(open);
    }
    return true;
  });
}

inline Source MakePhotoSource(int32_t id, const std::string& bytes, const std::wstring& path) {
  Source source;
  source.id = id;
  source.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  source.path = path;
  source.isImage = true;
  source.pageCount = 1;
  return source;
}

inline PageItem MakePage(int32_t id, int32_t sourceId, int32_t index) {
  PageItem page;
  page.id = id;
  page.sourceId = sourceId;
  page.pageIndex = index;
  return page;
}

// A red filled rectangle over the middle of the page of that id.
inline MarkupObject RedBox(int32_t pageId) {
  MarkupObject m;
  m.kind = MarkupKind::Rectangle;
  m.pageId = pageId;
  m.rects = {{0.20f, 0.40f, 0.80f, 0.60f}};
  m.color[0] = 0.85f;
  m.color[1] = 0.10f;
  m.color[2] = 0.10f;
  m.color[3] = 1;
  m.strokeWidth = 0.01f;
  m.filled = true;
  return m;
}

// Four pages of text as the program saves them: a red box stored on the first and the third, links
// on the second, nothing on the fourth. The pages had the ids 10 to 13.
// Empty when the save fails.
inline std::string SavedMarksAndLinksPdf(const std::wstring& folder) {
  TestPdfOptions options;
  for (const char* title : {"Boxed", "Linked", "Kept", "Plain"}) options.pages.push_back({612, 792, title, 0, 30});
  const std::string linked = AddTestAnnotations(
      MakeTestPdf(options), 1, {{60, 700, 300, 760, "https://example.com/"}, {60, 300, 550, 600, "", 3}}, {});
  Job save;
  save.kind = JobKind::SavePdf;
  save.output = folder + L"\\marked.pdf";
  save.sources = {MakePdfSource(3, linked, L"linked", 4)};
  for (int32_t i = 0; i < 4; ++i) save.pages.push_back(MakePage(10 + i, 3, i));
  save.marks = {RedBox(10), RedBox(12)};
  Job saved = RunJobSync(std::move(save));
  std::string bytes;
  if (!saved.ok || !ReadTestFile(saved.outputPath, bytes)) return std::string();
  return bytes;
}

// Width and height from a JPEG's frame header; false when the bytes are no JPEG.
inline bool ReadJpegSize(const std::string& bytes, uint32_t& width, uint32_t& height) {
  if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8) return false;
  size_t at = 2;
  while (at + 9 < bytes.size()) {
    if (uint8_t(bytes[at]) != 0xFF) return false;
    uint8_t marker = uint8_t(bytes[at + 1]);
    size_t length = (size_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      height = (uint32_t(uint8_t(bytes[at + 5])) << 8) | uint8_t(bytes[at + 6]);
      width = (uint32_t(uint8_t(bytes[at + 7])) << 8) | uint8_t(bytes[at + 8]);
      return true;
    }
    at += 2 + length;
  }
  return false;
}

// The intermediate PDFs of this process still in the temporary folder.
inline int CountTempPdfsOfThisProcess() {
  std::wstring pattern = GetTempFolder() + L"\\export-" + std::to_wstring(GetCurrentProcessId()) + L"-*.pdf";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do ++count;
  while (FindNextFileW(find, &data));
  FindClose(find);
  return count;
}

// Files in the folder whose names match the pattern ("*.jpg").
inline std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do
    if (std::wstring(data.cFileName) != L"." && std::wstring(data.cFileName) != L"..") names.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// The folder on a nearly full small file system prepared on the build machine when it can mount
// one (TESSARO_FULL_DIR holds its Windows path), with the bytes still free there; empty when
// none was prepared for this run.
inline std::wstring NearlyFullFolder(uint64_t& freeBytes) {
  const char* full = std::getenv("TESSARO_FULL_DIR");
  ULARGE_INTEGER free{};
  if (!full || !*full) return L"";
  std::wstring dir(full, full + std::strlen(full));
  if (!GetDiskFreeSpaceExW(dir.c_str(), &free, nullptr, nullptr) || free.QuadPart >= 1024u * 1024u) return L"";
  freeBytes = free.QuadPart;
  return dir;
}

// A JPEG of 64 x 64 pixels followed by bytes that do not compress, `size` bytes in all; pictures
// of different seeds differ.
inline std::string PaddedJpeg(const std::string& jpeg, size_t size, uint32_t seed) {
  std::string out = jpeg;
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.push_back(static_cast<char>(x & 0xFF));
  }
  return out;
}

inline std::string Narrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The format and size of an image file as ImageMagick on the host decodes it (every pixel read,
// warnings counted as errors). False when the tool is not there; `format` is empty when the file
// did not decode.
inline bool HostImageInfo(const std::wstring& path, std::string& format, uint32_t& width, uint32_t& height) {
  std::string host = HostPathOf(path), out;
  int code = -1;
  if (host.empty() || !RunHostCommand("command -v identify >/dev/null || exit 127; identify -regard-warnings "
                                      "-format '%m %w %h' '" + host + "'", out, code) || code == 127)
    return false;
  format.clear();
  if (code != 0) return true;
  char name[16] = {};
  unsigned w = 0, h = 0;
  if (sscanf(out.c_str(), "%15s %u %u", name, &w, &h) == 3) {
    format = name;
    width = w;
    height = h;
  }
  return true;
}
