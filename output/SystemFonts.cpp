#include "output/SystemFonts.h"

#include <windows.h>

#include <set>

namespace {

// Tried in this order: the font the program itself shows Chinese in, then the ones every Chinese
// Windows has.
constexpr const wchar_t* kCandidates[] = {L"Microsoft YaHei", L"Microsoft YaHei UI", L"SimSun", L"SimHei",
                                          L"DengXian", L"Microsoft JhengHei", L"Segoe UI"};
constexpr const char* kTags[] = {"head", "hhea", "maxp", "loca", "glyf", "hmtx", "cmap", "cvt ", "fpgm", "prep", "OS/2"};

DWORD TagOf(const char* tag) {
  return static_cast<DWORD>(static_cast<unsigned char>(tag[0]) | static_cast<unsigned char>(tag[1]) << 8 |
                            static_cast<unsigned char>(tag[2]) << 16 | static_cast<unsigned char>(tag[3]) << 24);
}

// The tables of the font GDI picks for the family, and the face it really picked.
bool ReadFont(const wchar_t* family, FontTables& tables, std::wstring& face) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HFONT font = CreateFontW(-1000, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, family);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  wchar_t name[LF_FACESIZE] = {};
  if (font) GetTextFaceW(dc, LF_FACESIZE, name);
  face = name;
  for (const char* tag : kTags) {
    if (!font) break;
    const DWORD size = GetFontData(dc, TagOf(tag), 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) continue;
    std::string data(size, '\0');
    if (GetFontData(dc, TagOf(tag), 0, data.data(), size) == size) tables[tag] = std::move(data);
  }
  if (old) SelectObject(dc, old);
  if (font) DeleteObject(font);
  DeleteDC(dc);
  return tables.count("glyf") && tables.count("loca") && tables.count("cmap");
}

// Whether the font's licence allows embedding it in a document (OS/2 fsType: not restricted, not
// bitmaps only).
bool Embeddable(const FontTables& tables) {
  auto os2 = tables.find("OS/2");
  if (os2 == tables.end() || os2->second.size() < 10) return true;
  const unsigned fsType = static_cast<unsigned char>(os2->second[8]) << 8 | static_cast<unsigned char>(os2->second[9]);
  return (fsType & 0x000f) != 0x0002 && !(fsType & 0x0200);
}

}  // namespace

bool ReadSystemFontFor(const std::u32string& text, FontTables& tables, std::wstring& face) {
  std::set<std::wstring> tried;
  size_t bestCount = 0;
  for (const wchar_t* family : kCandidates) {
    FontTables found;
    std::wstring name;
    if (!ReadFont(family, found, name) || !tried.insert(name).second || !Embeddable(found)) continue;
    size_t count = 0;
    for (const auto& [c, glyph] : FontGlyphsOf(found, text)) count += glyph != 0 ? 1 : 0;
    if (count <= bestCount && !tables.empty()) continue;
    bestCount = count;
    tables = std::move(found);
    face = name;
    if (count == FontGlyphsOf(tables, text).size()) break;
  }
  return !tables.empty();
}
