// The save pipeline: the one routine that writes every PDF the program produces, from a job's
// page list, with every edit burnt in. It writes beside the output and moves the finished file
// over it, so a failed save leaves the existing file untouched.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/guards/Bounds.h"
#include "output/Job.h"

// Source documents that a series of saves of one job's pages (the files of a split) open and read
// once between them instead of once per save. A source's form, which each save prunes to its own
// pages, is given back whole before the next save; documents of a source with edited form values
// are still opened by each save, from the copy that save filled in.
struct KeptSources;
// Kept sources for saves of the given pages (all the saves together write these, each page as
// often as it is listed). Every document they hold is closed when the last owner lets go.
// `newFolder`: the saves write new files into a folder made for them, so no file is replaced and
// none can be left there by another run: a file need not reach the disk before the next save
// starts (its write and its close are still checked), and no leftovers are looked for.
std::shared_ptr<KeptSources> KeepSourcesFor(const std::vector<PageItem>& pages, bool newFolder = false);

// Body of SavePdf jobs. Reads pages, sources, output, compress, intermediate, marks, outline,
// settings and pageNumbers; sets inputBytes always, and ok, outputBytes, outputPath (and maybe
// notice) on success, or error on failure. With `kept`, the source documents come from there and
// go back there when the save has succeeded. With `releaseLater`, the documents the save read and
// wrote are let go of on the release thread once the file is in place (engine/LateRelease.h): for
// a caller that does nothing more after the save, whose thread waits for them before its next work.
void WritePdf(Job& job, KeptSources* kept = nullptr, bool releaseLater = false);

// Deletes every file named in the map (the form-filled copies of one run); failures are ignored.
void DeleteTempFiles(const std::map<int32_t, std::wstring>& formCopies);

// Message of a save whose output file could not be written or moved into place.
inline constexpr const wchar_t* kSaveWriteFailed =
    L"文件写不进去。可能这个文件正被别的软件打开着，或者这个文件夹不让写入。";
// Message of a save with a page whose source is not among the job's sources.
inline constexpr const wchar_t* kSaveSourceMissing = L"有一页找不到它原来的文件，没有存储。";
// Message of a save with a page that PDFium shows but qpdf cannot read, naming it by its number.
inline std::wstring UnreadablePageMessage(int32_t pageNumber) {
  return L"第 " + std::to_wstring(pageNumber) + L" 页在原文件里读不出来，可能有损坏，没有存储。";
}
// Message of a save with a page whose annotation qpdf cannot read, naming the page by its number.
inline std::wstring UnreadableAnnotationMessage(int32_t pageNumber) {
  return L"第 " + std::to_wstring(pageNumber) + L" 页上有批注在原文件里读不出来，可能有损坏，没有存储。";
}
// Message of a save with a page, the one numbered, drawn from more than one page may reach.
inline std::wstring TooManyValuesMessage(int32_t pageNumber) {
  return L"存到第 " + std::to_wstring(pageNumber) +
         L" 页时，用到的对象已经太多，存储需要的内存超出了 Tessaro 能用的限度，没有存储。可以试试只存其中几页。";
}
// Message of a save whose pages, up to the one numbered, need more memory than the machine has free.
inline std::wstring MachineMemoryShortMessage(int32_t pageNumber) {
  return L"存到第 " + std::to_wstring(pageNumber) +
         L" 页时，存储需要的内存已经超出这台电脑现在空闲的内存，没有存储。可以关掉别的程序再试，或者分几次存，每次少存一些页。";
}
// Remark of a save that left out of a page data no reader draws the page from, which reaches more.
inline std::wstring UnshownDataLeftOutNotice(int32_t pageNumber) {
  return L"第 " + std::to_wstring(pageNumber) + L" 页附带的不显示的数据太多，没有存进去";
}
// Message of a save that failed while the documents were read or assembled.
inline constexpr const wchar_t* kSaveFailed =
    L"存储时出了问题：原文件可能有损坏，或者用了 Tessaro 还读不懂的写法。可以试试只存其中几页。";
