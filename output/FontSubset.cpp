/*
 * Cuts a TrueType font down to the glyphs a text needs and writes them as a new font file.
 * MakeFontSubset looks the characters up through FontGlyphsOf, gives the glyphs found new
 * consecutive numbers, follows composite glyphs to their parts, and rebuilds the tables that
 * depend on glyph numbers before WriteFontFile joins them. The result has no cmap: whoever uses it
 * must address glyphs by the new numbers in glyphOf. Table data is big-endian and read through
 * helpers that check the length, so a truncated table gives a failed read or 0.
 */
#include "output/FontSubset.h"

#include <algorithm>

namespace {

// Reads of a table's bytes at an offset, false past its end.
bool U16(const std::string& t, size_t at, uint32_t& v) {
  if (at + 2 > t.size()) return false;
  v = static_cast<uint32_t>(static_cast<unsigned char>(t[at]) << 8 | static_cast<unsigned char>(t[at + 1]));
  return true;
}
bool U32(const std::string& t, size_t at, uint32_t& v) {
  uint32_t hi = 0, lo = 0;
  if (!U16(t, at, hi) || !U16(t, at + 2, lo)) return false;
  v = hi << 16 | lo;
  return true;
}
// Gives 0 when the offset lies past the end.
int S16(const std::string& t, size_t at) {
  uint32_t v = 0;
  U16(t, at, v);
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}
// Overwrites in place without a length check; the caller must know that both bytes exist.
void Put16(std::string& t, size_t at, uint32_t v) {
  t[at] = static_cast<char>(v >> 8 & 0xff);
  t[at + 1] = static_cast<char>(v & 0xff);
}
void Append16(std::string& t, uint32_t v) {
  t.push_back(static_cast<char>(v >> 8 & 0xff));
  t.push_back(static_cast<char>(v & 0xff));
}
void Append32(std::string& t, uint32_t v) {
  Append16(t, v >> 16);
  Append16(t, v & 0xffff);
}

// The pointer leads into the caller's tables and lasts only as long as they do.
const std::string* Table(const FontTables& tables, const char* tag) {
  auto found = tables.find(tag);
  return found == tables.end() ? nullptr : &found->second;
}

// The glyph of one character in a format 4 subtable at `at`; 0 for none.
uint16_t Format4Glyph(const std::string& cmap, size_t at, char32_t c) {
  uint32_t segX2 = 0;
  if (c > 0xffff || !U16(cmap, at + 6, segX2)) return 0;
  // Four parallel arrays follow the header, with two bytes of padding after the first.
  const size_t ends = at + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
  for (size_t i = 0; i < segX2 / 2; ++i) {
    uint32_t end = 0, start = 0, range = 0;
    if (!U16(cmap, ends + 2 * i, end) || !U16(cmap, starts + 2 * i, start) || !U16(cmap, ranges + 2 * i, range))
      return 0;
    // Segments are sorted by their end, so the first one whose end reaches c is the only
    // candidate; if it starts after c, the font has no such character.
    if (c > end) continue;
    if (c < start) return 0;
    const int delta = S16(cmap, deltas + 2 * i);
    // With no range offset the delta alone maps: 0x41 with a delta of -29 gives glyph 36.
    if (range == 0) return static_cast<uint16_t>((c + delta) & 0xffff);
    uint32_t g = 0;
    // The range offset counts from the position of its own entry, not from the start of the table.
    if (!U16(cmap, ranges + 2 * i + range + 2 * (c - start), g) || g == 0) return 0;
    return static_cast<uint16_t>((g + delta) & 0xffff);
  }
  return 0;
}

// Groups map runs of characters to runs of glyphs: if 4E00 to 4E0F begins at glyph 100, 4E03 gives
// 103. A group count larger than the table ends at the first failed read.
uint16_t Format12Glyph(const std::string& cmap, size_t at, char32_t c) {
  uint32_t groups = 0;
  if (!U32(cmap, at + 12, groups)) return 0;
  for (uint32_t i = 0; i < groups; ++i) {
    uint32_t first = 0, last = 0, glyph = 0;
    const size_t g = at + 16 + 12 * static_cast<size_t>(i);
    if (!U32(cmap, g, first) || !U32(cmap, g + 4, last) || !U32(cmap, g + 8, glyph)) return 0;
    if (c >= first && c <= last) return static_cast<uint16_t>(glyph + (c - first));
  }
  return 0;
}

// The Unicode subtable to read: its offset and format, best first (full Unicode, then the BMP).
bool UnicodeSubtable(const std::string& cmap, size_t& at, uint32_t& format) {
  uint32_t count = 0;
  if (!U16(cmap, 2, count)) return false;
  int best = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t platform = 0, encoding = 0, offset = 0, f = 0;
    if (!U16(cmap, 4 + 8 * i, platform) || !U16(cmap, 6 + 8 * i, encoding) || !U32(cmap, 8 + 8 * i, offset) ||
        !U16(cmap, offset, f))
      return false;
    // Subtables of other formats or platforms keep rank 0 and are never chosen; among equal ranks
    // the first stays.
    int rank = 0;
    if (f == 12 && ((platform == 3 && encoding == 10) || platform == 0)) rank = 4;
    else if (f == 4 && platform == 3 && encoding == 1) rank = 3;
    else if (f == 4 && platform == 0) rank = 2;
    if (rank > best) {
      best = rank;
      at = offset;
      format = f;
    }
  }
  return best > 0;
}

// Where a glyph's outline lies in glyf, from loca.
bool GlyphRange(const std::string& loca, bool longOffsets, uint32_t glyph, uint32_t& from, uint32_t& to) {
  // Each glyph ends where the next begins, so an empty one, such as a space, has from equal to to.
  // The short form stores half offsets: 50 and 80 mean bytes 100 to 160.
  if (longOffsets) return U32(loca, 4 * glyph, from) && U32(loca, 4 * glyph + 4, to) && from <= to;
  if (!U16(loca, 2 * glyph, from) || !U16(loca, 2 * glyph + 2, to)) return false;
  from *= 2;
  to *= 2;
  return from <= to;
}

// The glyphs a composite glyph is built from, with the offsets of their numbers in its outline.
bool Components(const std::string& outline, std::vector<std::pair<size_t, uint32_t>>& parts) {
  // A negative contour count marks a composite. Simple and empty glyphs have no parts, which is a
  // success.
  if (outline.size() < 10 || S16(outline, 0) >= 0) return true;
  size_t at = 10;
  // The limit rejects outlines whose "more parts" flag never ends.
  for (int guard = 0; guard < 1024; ++guard) {
    uint32_t flags = 0, glyph = 0;
    if (!U16(outline, at, flags) || !U16(outline, at + 2, glyph)) return false;
    parts.emplace_back(at + 2, glyph);
    // Steps over flags, glyph number and two arguments (words or bytes), then over a transform of
    // 2, 4 or 8 bytes if there is one.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
    if (!(flags & 0x0020)) return true;
  }
  return false;
}

// The sum of big-endian 32-bit words modulo 2^32, with missing bytes at the end taken as 0, so
// padding a table does not change its sum.
uint32_t CheckSum(const std::string& data) {
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
      word = word << 8 | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// A TrueType file of the tables, in tag order, each padded to four bytes.
std::string WriteFontFile(const FontTables& tables) {
  const uint32_t count = static_cast<uint32_t>(tables.size());
  // Search values for the table directory, from the largest power of two not above the count: 9
  // tables give 8 and 3, so 128, 3 and 16 are written.
  uint32_t power = 1, log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  std::string file;
  Append32(file, 0x00010000);
  Append16(file, count);
  Append16(file, power * 16);
  Append16(file, log);
  Append16(file, count * 16 - power * 16);
  // Table offsets count from the start of the file, so the directory's size comes first: 12 + 16 *
  // 9 = 156 for nine tables.
  size_t offset = 12 + 16 * static_cast<size_t>(count);
  std::string body;
  size_t headAt = 0;
  for (const auto& [tag, data] : tables) {
    file += tag;
    Append32(file, CheckSum(data));
    Append32(file, static_cast<uint32_t>(offset + body.size()));
    Append32(file, static_cast<uint32_t>(data.size()));
    if (tag == "head") headAt = offset + body.size();
    body += data;
    body.resize((body.size() + 3) / 4 * 4, '\0');
  }
  file += body;
  // The adjustment makes the whole file sum to the constant B1B0AFBA. It must be computed last and
  // with its own field in head still zero, which MakeFontSubset takes care of.
  if (headAt) {
    const uint32_t adjust = 0xB1B0AFBAu - CheckSum(file);
    Put16(file, headAt + 8, adjust >> 16);
    Put16(file, headAt + 10, adjust & 0xffff);
  }
  return file;
}

}  // namespace

// Characters the font lacks are entered with glyph 0; the map is empty when there is no readable
// Unicode subtable.
std::map<char32_t, uint16_t> FontGlyphsOf(const FontTables& tables, const std::u32string& text) {
  std::map<char32_t, uint16_t> glyphs;
  const std::string* cmap = Table(tables, "cmap");
  size_t at = 0;
  uint32_t format = 0;
  if (!cmap || !UnicodeSubtable(*cmap, at, format)) return glyphs;
  for (char32_t c : text) {
    if (glyphs.count(c)) continue;
    glyphs[c] = format == 12 ? Format12Glyph(*cmap, at, c) : Format4Glyph(*cmap, at, c);
  }
  return glyphs;
}

// On failure err is set and subset may be partly filled, so it must not be used then.
bool MakeFontSubset(const FontTables& tables, const std::u32string& text, FontSubset& subset, std::string& err) {
  const std::string *head = Table(tables, "head"), *hhea = Table(tables, "hhea"), *maxp = Table(tables, "maxp"),
                    *loca = Table(tables, "loca"), *glyf = Table(tables, "glyf"), *hmtx = Table(tables, "hmtx");
  // These minimum sizes cover the fixed offsets read and patched below.
  if (!head || !hhea || !maxp || !loca || !glyf || !hmtx || head->size() < 54 || hhea->size() < 36 ||
      maxp->size() < 6) {
    err = "the font has no TrueType outlines";
    return false;
  }
  uint32_t unitsPerEm = 0, glyphCount = 0, metrics = 0;
  U16(*head, 18, unitsPerEm);
  U16(*maxp, 4, glyphCount);
  U16(*hhea, 34, metrics);
  const bool longOffsets = S16(*head, 50) == 1;
  if (unitsPerEm == 0 || glyphCount == 0 || metrics == 0 || metrics > glyphCount ||
      hmtx->size() < 4 * static_cast<size_t>(metrics)) {
    err = "the font's tables are damaged";
    return false;
  }
  // PDF metrics use 1000 units per em: an advance of 1024 in a 2048-unit font becomes 500.
  auto scaled = [unitsPerEm](long v) { return static_cast<int>(v * 1000 / static_cast<long>(unitsPerEm)); };

  // The subset's glyphs: .notdef, the text's in the order of first use, then the parts of composites.
  std::vector<uint32_t> old{0};
  std::map<uint32_t, uint16_t> newOf{{0, 0}};
  subset.charOf.assign(1, 0);
  subset.glyphOf.clear();
  // Returns a glyph's new number, assigning the next one at first sight. Two characters that share
  // a glyph share the number, and charOf keeps the first of them.
  auto take = [&](uint32_t glyph, char32_t c) {
    auto [it, added] = newOf.emplace(glyph, static_cast<uint16_t>(old.size()));
    if (added) {
      old.push_back(glyph);
      subset.charOf.push_back(c);
    }
    return it->second;
  };
  // The map delivers characters in code point order, which therefore decides the new numbers.
  for (const auto& [c, glyph] : FontGlyphsOf(tables, text)) {
    if (glyph == 0 || glyph >= glyphCount) continue;
    subset.glyphOf[c] = take(glyph, c);
  }
  std::string outlines, offsets;
  for (size_t i = 0; i < old.size(); ++i) {  // grows while composites add their parts
    uint32_t from = 0, to = 0;
    if (!GlyphRange(*loca, longOffsets, old[i], from, to) || to > glyf->size()) {
      err = "the font's glyph table is damaged";
      return false;
    }
    std::string outline = glyf->substr(from, to - from);
    std::vector<std::pair<size_t, uint32_t>> parts;
    if (!Components(outline, parts)) {
      err = "the font's glyph table is damaged";
      return false;
    }
    // Parts are appended to old, so this same loop reaches them later, including parts of parts.
    // The copied outline is patched to the new numbers; character 0 keeps pure parts out of the
    // text mapping.
    for (const auto& [at, glyph] : parts) {
      if (glyph >= glyphCount) {
        err = "the font's glyph table is damaged";
        return false;
      }
      Put16(outline, at, take(glyph, 0));
    }
    Append32(offsets, static_cast<uint32_t>(outlines.size()));
    outlines += outline;
    outlines.resize((outlines.size() + 3) / 4 * 4, '\0');
  }
  // One more offset than glyphs, giving the end of the last outline.
  Append32(offsets, static_cast<uint32_t>(outlines.size()));

  std::string metricsTable;
  subset.widths.clear();
  for (uint32_t glyph : old) {
    uint32_t advance = 0;
    // Glyphs from index metrics on share the last advance and store only a side bearing: with 3
    // metrics, glyph 5 uses advance 2 and the bearing at 12 + 4 = 16. The new table writes both
    // values for each glyph.
    U16(*hmtx, 4 * std::min(glyph, metrics - 1), advance);
    const size_t lsbAt = glyph < metrics ? 4 * glyph + 2 : 4 * metrics + 2 * (glyph - metrics);
    Append16(metricsTable, advance);
    Append16(metricsTable, static_cast<uint32_t>(S16(*hmtx, lsbAt)) & 0xffff);
    subset.widths.push_back(static_cast<uint16_t>(scaled(advance)));
  }

  FontTables out;
  out["head"] = *head;
  // Clears the checksum adjustment before the sums are taken, and sets the long offset format that
  // the new loca uses.
  Put16(out["head"], 8, 0);
  Put16(out["head"], 10, 0);
  Put16(out["head"], 50, 1);
  out["hhea"] = *hhea;
  // Both counts must equal the number of glyphs kept, as hmtx now has a full entry for each.
  Put16(out["hhea"], 34, static_cast<uint32_t>(old.size()));
  out["maxp"] = *maxp;
  Put16(out["maxp"], 4, static_cast<uint32_t>(old.size()));
  out["loca"] = offsets;
  out["glyf"] = outlines;
  out["hmtx"] = metricsTable;
  // Hinting programs the outlines may call.
  for (const char* tag : {"cvt ", "fpgm", "prep"})
    if (const std::string* t = Table(tables, tag)) out[tag] = *t;
  subset.file = WriteFontFile(out);
  subset.ascent = scaled(S16(*hhea, 4));
  subset.descent = scaled(S16(*hhea, 6));
  subset.bbox[0] = scaled(S16(*head, 36));
  subset.bbox[1] = scaled(S16(*head, 38));
  subset.bbox[2] = scaled(S16(*head, 40));
  subset.bbox[3] = scaled(S16(*head, 42));
  return true;
}
