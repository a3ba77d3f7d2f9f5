// Files of the output code: the program's temporary folder, whole-file reads, and writing an
// output beside its target and moving it into place.
#pragma once

#include <windows.h>

#include <qpdf/Pipeline.hh>

#include <string>

// Local application data + "\Tessaro\temp", created with its parents when missing.
std::wstring GetTempFolder();

// Reads the whole file into bytes. False when it cannot be opened or read completely (files of
// 4 GiB or more included); an empty file gives true and no bytes.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// The output path with ".<process id>.tmp" appended: a.pdf -> a.pdf.4242.tmp.
std::wstring MakeTempPathFor(const std::wstring& path);

// A qpdf pipeline that writes into a file handle opened by CreateOutputFile. It never throws:
// the writer calls finish() from destructors of its own (after every stream, and while it
// unwinds), where an exception ends the program. A failed write (disk full, folder gone, network
// drive lost) sets `failed` instead, and everything after it is dropped; the caller asks `failed`
// once the writer is done, which tells a write failure from a problem with the documents. Writes
// are gathered in a buffer of 1 MiB. Commit() after the writer is done writes what is left and
// (unless `toDisk` is false) waits until the data has reached the disk; false when anything could
// not be written.
class Pl_OutputFile : public Pipeline {
 public:
  explicit Pl_OutputFile(HANDLE file);
  ~Pl_OutputFile() override;
  void write(unsigned char const* data, size_t len) override;
  void finish() override;
  bool Commit(bool toDisk = true);
  bool failed = false;

 private:
  void Flush();
  void WriteAll(const char* data, size_t len);
  HANDLE file_;
  std::string buffer_;
};

// Creates an empty file only where no file or folder of that name exists (never replacing
// one), so the name is the caller's; false when it exists or cannot be made.
bool ReserveNewFile(const std::wstring& path);

// Creates (or truncates) a file for writing without sharing; INVALID_HANDLE_VALUE on failure.
// `onlyNew`: only where no file of that name exists, never truncating one.
HANDLE CreateOutputFile(const std::wstring& path, bool onlyNew = false);

// Moves the finished temporary file over the target, replacing it, and returns only once the
// move has reached the disk. While another program holds the target the move is tried again for
// up to 2 s; a read-only target, a missing folder and other lasting failures end it at
// once. On failure the temporary file is deleted and the target is as it was. Job threads only
// (it may wait).
bool MoveOverTarget(const std::wstring& tempPath, const std::wstring& target);
