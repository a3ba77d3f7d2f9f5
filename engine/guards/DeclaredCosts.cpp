/*
 * Prices what a stream would cost a reader, in bytes for a JPEG 2000 picture and in time for a
 * shading mesh, and tells whether that stays within fixed bounds. DeclaredCostFits starts both
 * paths. For an image it tests a mask's pixels, then has JpxHead fetch the first bytes of the
 * codestream and JpxDecodeBytes price its header, so no pixels are decoded. For a mesh it takes
 * the layout from the dictionary, and MeshDrawMicros walks the decoded data piece by piece. Both
 * reads end in a KeepingSink, which caps them. A header or layout that fails its checks is priced
 * at 0.
 */
#include "engine/guards/DeclaredCosts.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

// Each byte is widened before its shift; left as an int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint32_t Be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | uint32_t{p[1]}; }

uint64_t Saturated(unsigned __int128 v) { return v > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(v); }

// b must not be 0, which JpxDecodeBytes checks before it calls. Its arguments come from 32-bit
// fields, so the sum cannot wrap here.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The codestream inside a JP2 file: the content of its first top-level "jp2c" box; the data as it
// is when it starts with a codestream's SOC and SIZ markers; nothing otherwise.
bool FindCodestream(const unsigned char* data, size_t size, const unsigned char*& at, size_t& left) {
  if (size >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51) {
    at = data;
    left = size;
    return true;
  }
  size_t i = 0;
  while (i + 8 <= size) {
    uint64_t length = Be32(data + i);
    size_t header = 8;
    // A length of 1 means that the real one follows as 64 bits, which makes the header 16 bytes; 0
    // means that the box runs to the end of the data.
    if (length == 1) {
      if (i + 16 > size) return false;
      length = (uint64_t{Be32(data + i + 8)} << 32) | Be32(data + i + 12);
      header = 16;
    } else if (length == 0) {
      length = size - i;
    }
    // Every step must move on by at least a header, or the loop could stay on the same box.
    if (length < header) return false;
    // The kind is tested before the length is held against the data, since JpxHead may hand over a
    // cut-off head: a jp2c box that declares 5 MB is still found in the first 256 KB. A box of
    // another kind that runs past the data ends the search.
    if (std::equal(data + i + 4, data + i + 8, "jp2c")) {
      at = data + i + header;
      left = size - i - header;
      return left >= 4 && at[0] == 0xFF && at[1] == 0x4F && at[2] == 0xFF && at[3] == 0x51;
    }
    if (length > size - i) return false;
    i += static_cast<size_t>(length);
  }
  return false;
}

// Reads bits from the most significant on, as PDFium's mesh reader does.
struct BitReader {
  const unsigned char* data;
  size_t size;
  uint64_t bit = 0;
  bool Has(uint64_t bits) const { return bit + bits <= uint64_t{size} * 8; }
  // Does not check the end of the data, so Has must have covered the bits first. With 0 bits it
  // returns 0 and stays in place, which is how a lattice, having no flags, goes through the same
  // loop as free triangles.
  uint64_t Read(int bits) {
    uint64_t value = 0;
    for (int b = 0; b < bits; ++b, ++bit) value = (value << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
    return value;
  }
  // Moves up to the next whole byte: bit 13 becomes 16, and 16 stays.
  void Align() { bit = (bit + 7) & ~uint64_t{7}; }
};

// A bounding box that starts inside out, so the first point added sets all four sides and a box
// without points has area 0.
struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void Add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  double Area() const { return x1 < x0 ? 0 : (x1 - x0) * (y1 - y0); }
};

bool BitsAllowed(int bits) { return bits >= 1 && bits <= 32; }

// Walks the mesh once and adds a fixed price per piece to a price for the area of its bounding
// box. The caller must have checked the layout: 0 bits per coordinate would make `most` 0, and it
// is a divisor. After passing stopAbove the walk may end early, so the result then says only that
// the limit is exceeded.
uint64_t MeshMicrosRead(const MeshLayout& m, const unsigned char* data, size_t size, bool aligned, uint64_t stopAbove) {
  BitReader r{data, size};
  // Coordinates are divided by the largest value their bits can hold, so they lie in 0 to 1 and a
  // piece's area is a share of the whole coordinate range, at most 1.
  const double most = static_cast<double>((uint64_t{1} << m.bitsPerCoordinate) - 1);
  const int colorBits = m.colorValues * m.bitsPerComponent;
  const bool patches = m.type == 6 || m.type == 7;
  uint64_t pieces = 0;
  double areas = 0;
  auto micros = [&] {
    const double area = areas * static_cast<double>(patches ? kMeshPatchAreaMicros : kMeshTriangleAreaMicros);
    const uint64_t fixed = pieces * (patches ? kMeshPatchMicros : kMeshTriangleMicros);
    // A double too large for 64 bits must not be cast, so a huge area saturates first.
    return area >= 1e18 ? UINT64_MAX : fixed + static_cast<uint64_t>(area);
  };
  if (patches) {
    const int flagBits = m.bitsPerFlag;
    while (r.Has(static_cast<uint64_t>(flagBits))) {
      const uint64_t flag = r.Read(flagBits);
      // A flag other than 0 continues from the patch before, whose shared edge gives 4 points and
      // 2 colors that are not stored again. Type 6 thus reads 12 points or 8, type 7 reads 16 or
      // 12.
      const int points = (m.type == 6 ? 12 : 16) - (flag == 0 ? 0 : 4);
      const int colors = flag == 0 ? 4 : 2;
      if (!r.Has(uint64_t(points) * 2 * m.bitsPerCoordinate + uint64_t(colors) * colorBits)) break;
      Box box;
      for (int p = 0; p < points; ++p) {
        const double x = static_cast<double>(r.Read(m.bitsPerCoordinate)) / most;
        box.Add(x, static_cast<double>(r.Read(m.bitsPerCoordinate)) / most);
      }
      // Colors do not change the price, so their bits are skipped; the Has test above has already
      // counted them.
      r.bit += uint64_t(colors) * colorBits;
      if (aligned) r.Align();
      ++pieces;
      areas += box.Area();
      // The price is worked out only once in 1024 pieces, to keep the test cheap.
      if ((pieces & 1023) == 0 && micros() > stopAbove) break;
    }
    return micros();
  }
  // Triangles: a free vertex whose flag is 0 starts one that the next two close; any other closes
  // one with the two before it. In a lattice every vertex past the first of a row below the first
  // closes two.
  const int flagBits = m.type == 4 ? m.bitsPerFlag : 0;
  // With 8 flag bits, 16 per coordinate and three colors of 8 bits, a vertex takes 8 + 32 + 24 =
  // 64 bits.
  const uint64_t vertexBits = uint64_t(flagBits) + 2 * uint64_t(m.bitsPerCoordinate) + colorBits;
  const size_t row = m.type == 5 ? static_cast<size_t>(m.verticesPerRow) : 0;
  std::deque<std::pair<double, double>> kept;  // the last vertices: 3, or a row and two more
  const size_t keep = m.type == 5 ? std::min<uint64_t>(row + 2, uint64_t{size} * 8 / vertexBits + 1) : 3;
  uint64_t index = 0;
  int pending = 0;  // vertices still to come of a triangle started by flag 0
  while (r.Has(vertexBits)) {
    const uint64_t flag = r.Read(flagBits);
    const double x = static_cast<double>(r.Read(m.bitsPerCoordinate)) / most;
    const double y = static_cast<double>(r.Read(m.bitsPerCoordinate)) / most;
    r.bit += colorBits;
    if (aligned) r.Align();
    if (kept.size() == keep) kept.pop_front();
    kept.emplace_back(x, y);
    bool closes = false;
    // While a triangle started by flag 0 is pending, the flags of its next two vertices are read
    // but ignored. Flags 0, 0, 0, 1 close one triangle at the third vertex and another at the
    // fourth.
    if (m.type == 4) {
      if (pending > 0)
        closes = --pending == 0;
      else if (flag == 0)
        pending = 2;
      else
        closes = index >= 2;
    }
    if (closes) {
      Box box;
      for (const auto& [vx, vy] : kept) box.Add(vx, vy);
      ++pieces;
      areas += box.Area();
    } else if (m.type == 5 && index > row && index % row != 0 && kept.size() == row + 2) {
      // The four corners of the cell are the vertex just read, the one before it, and the two
      // above them, which are the oldest kept. With 3 per row, vertex 4 closes the cell of 0, 1, 3
      // and 4. Both triangles of the cell are priced by this one box.
      Box box;
      box.Add(x, y);
      box.Add(kept[kept.size() - 2].first, kept[kept.size() - 2].second);
      box.Add(kept[0].first, kept[0].second);
      box.Add(kept[1].first, kept[1].second);
      pieces += 2;
      areas += box.Area();
    }
    ++index;
    if ((index & 1023) == 0 && micros() > stopAbove) break;
  }
  return micros();
}

// Keeps what flows into it up to a limit, and stops the decode there.
struct Over {};
// Ends a pipeline and writes into the caller's string, which must outlive it. With a limit of 10
// and 8 bytes kept, a write of 5 adds 2, sets over_ and throws; exactly 10 bytes are not over.
class KeepingSink : public Pipeline {
 public:
  KeepingSink(std::string& kept, size_t limit) : Pipeline("keep", nullptr), kept_(kept), limit_(limit) {}
  void write(unsigned char const* data, size_t length) override {
    over_ = over_ || kept_.size() + length > limit_;
    kept_.append(reinterpret_cast<const char*>(data), std::min(length, limit_ - kept_.size()));
    // Over has no base class, so a handler for std::exception does not catch it.
    if (over_) throw Over();
  }
  void finish() override {}
  bool over() const { return over_; }

 private:
  std::string& kept_;
  size_t limit_;
  bool over_ = false;
};

// The stream's data as `level` decodes it, up to `limit` bytes; `over` when it holds more. A data
// error keeps what was decoded before it.
std::string StreamHead(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, size_t limit, bool& over) {
  std::string kept;
  KeepingSink sink(kept, limit);
  try {
    stream.pipeStreamData(&sink, 0, level, true, false);
  } catch (...) {  // Over, or data that cannot be read
  }
  // Taken from the sink, not from the exception, because the catch above also ends reads that
  // failed for other reasons.
  over = sink.over();
  return kept;
}

bool IsJpx(QPDFObjectHandle name) { return name.isNameAndEquals("/JPXDecode"); }

// The start of a JPEG 2000 picture's codestream as its reader gets it: stored, or inflated once
// before (a /FlateDecode before /JPXDecode, without parameters). False for any other chain.
bool JpxHead(QPDFObjectHandle stream, std::string& head) {
  constexpr size_t kHead = 256 * 1024;  // a SIZ marker is at most 64 KB, after a JP2 file's boxes
  QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
  bool over = false;
  // The caller has found /JPXDecode to be the last filter, so as the sole filter it leaves the
  // stored bytes as the codestream. Being cut at kHead is no failure, as only the header is
  // needed.
  if (filter.isName() || (filter.isArray() && filter.getArrayNItems() == 1)) {
    head = StreamHead(stream, qpdf_dl_none, kHead, over);
    return true;
  }
  if (!filter.isArray() || filter.getArrayNItems() != 2 || !stream.getDict().getKey("/DecodeParms").isNull())
    return false;
  QPDFObjectHandle first = filter.getArrayItem(0);
  if (!first.isNameAndEquals("/FlateDecode") && !first.isNameAndEquals("/Fl")) return false;
  // The compressed bytes are read whole, and the cap falls on the inflated side. If inflating
  // fails midway, head keeps what came out and JpxDecodeBytes judges that.
  const std::string stored = StreamHead(stream, qpdf_dl_none, SIZE_MAX / 2, over);
  KeepingSink sink(head, kHead);
  try {
    Pl_Flate inflate("inflate", &sink, Pl_Flate::a_inflate);
    inflate.write(reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
    inflate.finish();
  } catch (...) {  // Over, or data that cannot be inflated
  }
  return true;
}

// Fewer values make smaller vertices and so more pieces, which is why doubtful spaces give 1. With
// 8 flag bits, 16 per coordinate and 8 per color, 6144 bytes hold 1024 vertices of one value but
// 768 of three.
int ColorValuesOf(QPDFObjectHandle space) {
  if (space.isArray() && space.getArrayNItems() > 0) {
    QPDFObjectHandle family = space.getArrayItem(0);
    if (family.isNameAndEquals("/ICCBased") && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream()) {
      QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
      return n.isInteger() && n.getIntValue() >= 1 && n.getIntValue() <= 4 ? static_cast<int>(n.getIntValue()) : 1;
    }
    if (family.isNameAndEquals("/DeviceN") && space.getArrayNItems() > 1 && space.getArrayItem(1).isArray())
      return std::clamp(space.getArrayItem(1).getArrayNItems(), 1, 32);
    if (family.isNameAndEquals("/CalRGB") || family.isNameAndEquals("/Lab")) return 3;
    return 1;  // Indexed, Separation, CalGray; an unknown one counts the most pieces
  }
  if (space.isNameAndEquals("/DeviceRGB") || space.isNameAndEquals("/RGB")) return 3;
  if (space.isNameAndEquals("/DeviceCMYK") || space.isNameAndEquals("/CMYK")) return 4;
  return 1;
}

// A missing, negative or oversized entry becomes 0, which the range checks on the layout then turn
// away where the mesh type uses it.
int IntegerOf(QPDFObjectHandle value) {
  return value.isInteger() && value.getIntValue() >= 0 && value.getIntValue() <= INT32_MAX
             ? static_cast<int>(value.getIntValue())
             : 0;
}

}  // namespace

uint64_t JpxDecodeBytes(const unsigned char* data, size_t size) {
  const unsigned char* cs = nullptr;
  size_t left = 0;
  if (!FindCodestream(data, size, cs, left) || left < 8) return 0;
  // The length counts its own two bytes but not the marker, so the segment ends at 4 + length. The
  // least is 38 + 3 for one component, and the test on 38 + 3 * components below keeps the loop
  // inside the segment.
  const size_t length = Be16(cs + 4);
  if (length < 41 || 4 + length > left) return 0;
  const unsigned char* siz = cs + 6;  // Rsiz first
  const uint64_t x = Be32(siz + 2), y = Be32(siz + 6), xo = Be32(siz + 10), yo = Be32(siz + 14);
  const uint64_t xt = Be32(siz + 18), yt = Be32(siz + 22), xto = Be32(siz + 26), yto = Be32(siz + 30);
  const uint64_t components = Be16(siz + 34);
  if (x <= xo || y <= yo || xt == 0 || yt == 0 || x <= xto || y <= yto || components == 0) return 0;
  if (length < 38 + 3 * components) return 0;
  unsigned __int128 samples = 0;
  for (uint64_t c = 0; c < components; ++c) {
    const uint64_t dx = siz[36 + 3 * c + 1], dy = siz[36 + 3 * c + 2];
    if (dx == 0 || dy == 0) return 0;
    // The origin is rounded down, so a partly covered column or row still counts: from 3 to 101 in
    // steps of 2 gives 51 - 1 = 50.
    samples += static_cast<unsigned __int128>(CeilDiv(x, dx) - xo / dx) * (CeilDiv(y, dy) - yo / dy);
  }
  // A part tile at the edge counts as a whole one: 1000 wide in tiles of 256 makes 4. Tiles are
  // priced apart from samples, so a small picture cut into very many tiles still costs much.
  const unsigned __int128 tiles = static_cast<unsigned __int128>(CeilDiv(x - xto, xt)) * CeilDiv(y - yto, yt);
  return Saturated(samples * kJpxBytesPerSample + tiles * components * kJpxBytesPerTileComponent);
}

uint64_t MeshDrawMicros(const MeshLayout& m, const unsigned char* data, size_t size, uint64_t stopAbove) {
  if (m.type < 4 || m.type > 7 || !BitsAllowed(m.bitsPerCoordinate) || !BitsAllowed(m.bitsPerComponent) ||
      m.colorValues < 1 || m.colorValues > 32)
    return 0;
  if (m.type != 5 && !BitsAllowed(m.bitsPerFlag)) return 0;
  if (m.type == 5 && m.verticesPerRow < 2) return 0;
  // The data is walked both with each piece padded to a whole byte and without, and the dearer
  // reading counts.
  return std::max(MeshMicrosRead(m, data, size, true, stopAbove), MeshMicrosRead(m, data, size, false, stopAbove));
}

bool DeclaredCostFits(QPDFObjectHandle stream, bool mask) {
  if (!stream.isStream()) return true;
  try {
    QPDFObjectHandle dict = stream.getDict();
    if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
      QPDFObjectHandle width = dict.getKey("/Width"), height = dict.getKey("/Height");
      // Both sides may be close to 2^63, so the product is taken in 128 bits.
      if (mask && width.isInteger() && height.isInteger() && width.getIntValue() > 0 && height.getIntValue() > 0 &&
          static_cast<unsigned __int128>(width.getIntValue()) * static_cast<uint64_t>(height.getIntValue()) >
              kMaxMaskPixels)
        return false;
      QPDFObjectHandle filter = dict.getKey("/Filter");
      const bool jpx = IsJpx(filter) || (filter.isArray() && filter.getArrayNItems() > 0 &&
                                         IsJpx(filter.getArrayItem(filter.getArrayNItems() - 1)));
      if (!jpx) return true;
      std::string head;
      if (!JpxHead(stream, head)) return false;  // no picture is written so
      return JpxDecodeBytes(reinterpret_cast<const unsigned char*>(head.data()), head.size()) <= kMaxJpxDecodeBytes;
    }
    MeshLayout m;
    m.type = IntegerOf(dict.getKey("/ShadingType"));
    // Other streams leave here before any of their data is decoded.
    if (m.type < 4 || m.type > 7) return true;
    m.bitsPerCoordinate = IntegerOf(dict.getKey("/BitsPerCoordinate"));
    m.bitsPerComponent = IntegerOf(dict.getKey("/BitsPerComponent"));
    m.bitsPerFlag = IntegerOf(dict.getKey("/BitsPerFlag"));
    m.verticesPerRow = IntegerOf(dict.getKey("/VerticesPerRow"));
    // With a /Function, a vertex carries one parameter in place of the color's components.
    m.colorValues = dict.getKey("/Function").isNull() ? ColorValuesOf(dict.getKey("/ColorSpace")) : 1;
    bool over = false;
    const std::string data = StreamHead(stream, qpdf_dl_generalized, kMaxMeshDataBytes, over);
    if (over) return false;  // more pieces than the bound allows, whatever their sizes
    return MeshDrawMicros(m, reinterpret_cast<const unsigned char*>(data.data()), data.size()) <= kMaxMeshDrawMicros;
  } catch (...) {  // an object qpdf cannot read: nor can PDFium
    return true;
  }
}
