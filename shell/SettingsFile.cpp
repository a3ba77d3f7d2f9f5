/*
 * Converts the INI file to UTF-16, reads and writes its values, and holds the rules for what is
 * remembered. EnsureUnicodeIni has to succeed before a write for characters outside the system
 * code page to survive, because the profile functions keep the encoding they find. The remaining
 * functions share no state and work only from their arguments.
 */
#include "shell/SettingsFile.h"

#include <windows.h>

#include <cwctype>
#include <string>

namespace {

bool ReadBytes(const std::wstring& file, std::string& bytes) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // Files of 16 MiB or more are refused, which also keeps the size within the DWORD that ReadFile
  // takes. An empty file counts as read; a short read is a failure.
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart < (16 << 20);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ok = bytes.empty() || (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                           got == bytes.size());
  }
  CloseHandle(h);
  return ok;
}

bool WriteBytes(const std::wstring& file, const void* data, DWORD size) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = (size == 0 || WriteFile(h, data, size, &written, nullptr)) && written == size;
  // The flush comes first in the expression so that it runs even after a failed write. Its own
  // failure counts too, since the caller moves the file over the old one only on success.
  ok = FlushFileBuffers(h) && ok;
  CloseHandle(h);
  return ok;
}

}  // namespace

bool EnsureUnicodeIni(const std::wstring& file) {
  static const unsigned char kMark[2] = {0xFF, 0xFE};
  std::string bytes;
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return WriteBytes(file, kMark, 2);
  if (!ReadBytes(file, bytes)) return false;
  // The casts matter: where char is signed, a byte of 0xFF would compare as -1.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return true;
  UINT codePage = CP_ACP;
  size_t start = 0;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    codePage = CP_UTF8;
    start = 3;
  }
  std::string body;
  body.reserve(bytes.size());
  for (size_t i = start; i < bytes.size(); ++i)
    if (bytes[i] != '\0') body += bytes[i];
  std::wstring text;
  if (!body.empty()) {
    // The first call only measures and the second fills. Without flags, invalid bytes are replaced
    // instead of making the conversion fail.
    int n = MultiByteToWideChar(codePage, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
    if (n <= 0) return false;
    text.resize(static_cast<size_t>(n));
    MultiByteToWideChar(codePage, 0, body.data(), static_cast<int>(body.size()), text.data(), n);
  }
  // Stored little-endian, this character becomes the bytes FF FE that the test above looks for, so
  // the next call returns early. A file without text ends up holding just the mark.
  text.insert(text.begin(), L'\xFEFF');
  // Written beside the file and moved over it, so a failure leaves the old file as it was.
  std::wstring temp = file + L".new";
  if (!WriteBytes(temp, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)))) {
    DeleteFileW(temp.c_str());
    return false;
  }
  if (!MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

int ReadIniInt(const std::wstring& file, const wchar_t* section, const wchar_t* key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntW(section, key, fallback, file.c_str()));
}

std::wstring ReadIniString(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  // A longer value is cut to 2047 characters and the closing NUL.
  wchar_t buffer[2048] = {};
  GetPrivateProfileStringW(section, key, L"", buffer, 2048, file.c_str());
  return buffer;
}

void WriteIniString(const std::wstring& file, const wchar_t* section, const wchar_t* key, const std::wstring& value) {
  WritePrivateProfileStringW(section, key, value.c_str(), file.c_str());
}

// Hex digits keep characters such as '=' in a path out of the INI key. Only A to Z are folded, so
// "C:\A.pdf" and "c:\a.pdf" share a key while accented capitals stay distinct. Changing the
// folding or the constants would orphan the pages already saved.
std::wstring HashPathKey(const std::wstring& path) {
  unsigned long long h = 0x14650FB0739D0383ull;
  for (wchar_t c : path) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    h = (h ^ static_cast<unsigned long long>(c)) * 0x100000001B3ull;
  }
  wchar_t text[17];
  swprintf(text, 17, L"%016llx", h);
  return text;
}

std::vector<std::wstring> UpdateRecentList(const std::vector<std::wstring>& old, const std::wstring& path) {
  std::vector<std::wstring> list{path};
  for (const std::wstring& e : old) {
    // The new path already counts: eight other entries lose their last one, but if one of the
    // eight is the path itself, the other seven all stay.
    if (list.size() >= 8) break;
    if (e.empty() || CompareStringOrdinal(e.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) continue;
    list.push_back(e);
  }
  return list;
}

bool PlacementSizeUsable(int width, int height) { return width >= 400 && height >= 300; }

bool TitleBarReachable(const RECT& window, const std::vector<RECT>& workAreas, int titleHeight, int minWidth) {
  // Without this test a height of 0 would need 0 pixels, and an empty strip could pass.
  if (titleHeight <= 0) return false;
  // 64-bit sums: the values come from a file a user or another program may have written.
  long long top = window.top, bottom = static_cast<long long>(window.top) + titleHeight;
  if (bottom > window.bottom) bottom = window.bottom;
  // Rounded up: a title of 31 or 32 pixels needs 16. With 32 and a work area starting at 0, a
  // window top of -16 passes and -17 fails.
  long long needHigh = (titleHeight + 1) / 2;
  for (const RECT& area : workAreas) {
    long long left = window.left > area.left ? window.left : area.left;
    long long right = window.right < area.right ? window.right : area.right;
    long long up = top > area.top ? top : area.top;
    long long down = bottom < area.bottom ? bottom : area.bottom;
    // Each screen is judged alone; parts of the title bar on two screens are not added up.
    if (right - left >= minWidth && down - up >= needHigh) return true;
  }
  return false;
}
