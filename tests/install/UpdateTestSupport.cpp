/*
 * Gives the update tests their inputs and reads back what the update code left on disk. FreshCtx
 * makes the update folder that the file helpers then work in, so it comes before them. Signing
 * goes through a text file and a host command, while hashing uses the program's own SHA-256 code.
 */
#include "UpdateTestSupport.h"

#include <algorithm>
#include <vector>

#include "install/UpdateCrypto.h"
#include "output/TextUtf8.h"
#include "support/HostTools.h"
#include "support/TestPdfs.h"

std::string SignWithTestKey(const std::string& text) {
  // One folder serves the whole run; the counter gives each text a file of its own.
  static std::wstring folder = MakeTestFolder(L"sign");
  static int n = 0;
  std::wstring in = folder + L"\\text-" + std::to_wstring(n++) + L".txt";
  if (!WriteTestFile(in, text)) return std::string();
  std::string out;
  int code = -1;
  // -w0 keeps the base64 on one line, since the strict decoder refuses line breaks.
  std::string command = "openssl dgst -sha256 -sign '" TESSARO_TEST_KEY_PEM "' '" + HostPathOf(in) + "' | base64 -w0";
  if (!RunHostCommand(command, out, code) || code != 0) return std::string();
  return out;
}

std::string Sha256HexOf(const std::string& bytes) {
  Sha256 h;
  OpenSha256(h);
  AddSha256(h, bytes.data(), static_cast<ULONG>(bytes.size()));
  std::string hex;
  FinishSha256(h, hex);
  CloseSha256(h);
  return hex;
}

Ctx FreshCtx(const wchar_t* tag, const wchar_t* current) {
  Ctx ctx;
  ctx.updateFolder = MakeTestFolder(tag) + L"\\update";
  CreateDirectoryW(ctx.updateFolder.c_str(), nullptr);
  ctx.currentVersion = current;
  return ctx;
}

bool Put(const Ctx& ctx, const std::wstring& name, const std::string& bytes) {
  return WriteTestFile(ctx.updateFolder + L"\\" + name, bytes);
}

std::string Get(const Ctx& ctx, const std::wstring& name) {
  std::string bytes;
  ReadTestFile(ctx.updateFolder + L"\\" + name, bytes);
  return bytes;
}

bool Exists(const Ctx& ctx, const std::wstring& name) {
  // True for a subfolder as well as a file.
  return GetFileAttributesW((ctx.updateFolder + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Listing(const Ctx& ctx) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((ctx.updateFolder + L"\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name != L"." && name != L"..") names.push_back(ToUtf8(name));
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  // Sorted because the order of a directory search depends on the file system, and tests compare
  // the joined string.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "|") + n;
  return out;
}
