/*
 * Builds PDFs, pictures and packed data in memory whose declared size, decoded size, object count
 * or nesting is out of proportion to their bytes, so tests can see how a reader copes. Some
 * builders load a plain PDF into qpdf, change it and write it again; others put the file together
 * as text, for control over its objects. Where offsets are kept here, each is noted just before
 * the object's bytes are appended, and the cross-reference data at the end is made from these
 * notes.
 */
#include "support/HostileFiles.h"

#include <windows.h>
#include <wincrypt.h>
#include <psapi.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFWriter.hh>

#include <wincodec.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "support/DamagedPdfs.h"
#include "support/TestPdfs.h"

namespace {

// Writes the low `bytes` bytes of the value, highest first, over what is in the string: 300 in 2
// bytes gives 01 2C. The string must already reach at + bytes, since nothing here makes it longer.
void PutBig(std::string& s, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

// The same with the lowest byte first, so 300 gives 2C 01. A negative BMP height cast to uint32_t
// keeps its two's complement bytes.
void PutLittle(std::string& s, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The checksum of PNG chunks, worked bit by bit without a table. 0u - (crc & 1) is all ones when
// the low bit is set and zero otherwise, so the polynomial is mixed in only for a set bit.
uint32_t Crc32(const char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The leading FE FF marks a PDF text string as UTF-16. wchar_t has 16 bits on Windows, so a
// surrogate pair passes through as two units and needs no step of its own.
std::string Utf16Be(const std::wstring& text) {
  std::string out = "\xfe\xff";
  out.reserve(2 + text.size() * 2);
  for (wchar_t c : text) {
    out += static_cast<char>((c >> 8) & 0xff);
    out += static_cast<char>(c & 0xff);
  }
  return out;
}

}  // namespace

// Changes only the width and height fields and leaves the pixel data alone, so that header and
// data disagree. The format is told from the leading bytes; any other format, or an image too
// short for its header, comes back unchanged.
std::string WithDeclaredSize(const std::string& image, uint32_t width, uint32_t height) {
  std::string s = image;
  if (s.size() >= 33 && s.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && s.compare(12, 4, "IHDR") == 0) {
    PutBig(s, 16, width, 4);
    PutBig(s, 20, height, 4);
    // The IHDR checksum covers the 4 type bytes and 13 data bytes from offset 12 and is stored at
    // 29. It has to be made after both fields are set, or a reader would see a damaged chunk.
    PutBig(s, 29, Crc32(s.data() + 12, 17), 4);
  } else if (s.size() >= 4 && static_cast<unsigned char>(s[0]) == 0xFF && static_cast<unsigned char>(s[1]) == 0xD8) {
    size_t pos = 2;
    // Goes from segment to segment: FF, a marker byte, then a 2-byte length that counts itself but
    // not the marker, hence the step of 2 + length. The 9 bytes asked for reach just to the end of
    // a frame header's width.
    while (pos + 9 <= s.size() && static_cast<unsigned char>(s[pos]) == 0xFF) {
      const unsigned char marker = static_cast<unsigned char>(s[pos + 1]);
      const size_t length = (static_cast<unsigned char>(s[pos + 2]) << 8) | static_cast<unsigned char>(s[pos + 3]);
      // C0, C1 and C2 are the baseline, extended and progressive frame headers. Height comes
      // before width, and each has 2 bytes, so larger values lose their upper half.
      if (marker >= 0xC0 && marker <= 0xC2) {
        PutBig(s, pos + 5, height, 2);
        PutBig(s, pos + 7, width, 2);
        break;
      }
      pos += 2 + length;
    }
  } else if (s.size() >= 26 && s.compare(0, 2, "BM") == 0) {
    PutLittle(s, 18, width, 4);
    PutLittle(s, 22, height, 4);
  }
  return s;
}

// Headers only: 14 + 40 = 54 bytes, and with a palette 16 * 4 more, 118. The pixel offset equals
// the file size, so nothing backs the dimensions that are declared.
std::string MakeBmpHeaders(int32_t width, int32_t height, bool palette) {
  const uint32_t size = palette ? 118 : 54;
  std::string s(size, '\0');
  s[0] = 'B';
  s[1] = 'M';
  PutLittle(s, 2, size, 4);   // file size
  PutLittle(s, 10, size, 4);  // pixels start at the end
  PutLittle(s, 14, 40, 4);    // BITMAPINFOHEADER
  PutLittle(s, 18, static_cast<uint32_t>(width), 4);
  PutLittle(s, 22, static_cast<uint32_t>(height), 4);
  PutLittle(s, 26, 1, 2);                 // planes
  PutLittle(s, 28, palette ? 4 : 24, 2);  // bits per pixel
  if (palette) {
    PutLittle(s, 46, 16, 4);  // colours used
    // Greys in steps of 16: entry 1 is 0x00101010 and entry 15 is 0x00F0F0F0.
    for (int i = 0; i < 16; ++i) PutLittle(s, 54 + 4 * i, 0x00101010u * static_cast<uint32_t>(i), 4);
  }
  return s;
}

// Hangs the annotations on a plain one-page PDF. Each is a single indirect object entered in
// /Annots `listed` times, so listed = 1000 costs a thousand references and not a thousand copies
// of the record.
std::string MakeStoredMarkPdf(const std::vector<StoredMarkAnnot>& annots) {
  TestPdfOptions options;
  options.pages = {TestPage{}};
  options.pages[0].fill = "1 1 1";
  const std::string plain = MakeTestPdf(options);
  QPDF pdf;
  // qpdf reads these bytes in place and loads objects as they are needed, so the string must
  // outlive the QPDF object. Declared before it, the string is destroyed after it.
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  for (const StoredMarkAnnot& a : annots) {
    QPDFObjectHandle annot = QPDFObjectHandle::parse("<< /Type /Annot /Rect [100 600 300 650] /F 4 >>");
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName(a.subtype));
    annot.replaceKey("/TessaroData", QPDFObjectHandle::newString(Utf16Be(a.record)));
    if (a.quads > 0) {
      QPDFObjectHandle quads = QPDFObjectHandle::newArray();
      for (int i = 0; i < a.quads; ++i) {
        // Quads are 1 point high and their tops repeat every 50: i = 0 and i = 50 both span 650 to
        // 649, and i = 49 spans 601 to 600, so all of them stay inside /Rect.
        const double top = 650 - (i % 50), bottom = top - 1;
        for (double v : {100.0, top, 300.0, top, 100.0, bottom, 300.0, bottom})
          quads.appendItem(QPDFObjectHandle::newReal(v, 1));
      }
      annot.replaceKey("/QuadPoints", quads);
    }
    if (a.appearance) {
      QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, "1 0 0 rg 0 0 200 50 re f");
      // This puts a new dictionary in place of the stream's own. /Length is not among its keys
      // because the writer sets it.
      stream.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 200 50] >>"));
      QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
      ap.replaceKey("/N", stream);
      annot.replaceKey("/AP", ap);
    }
    QPDFObjectHandle object = pdf.makeIndirectObject(annot);
    for (size_t i = 0; i < a.listed; ++i) array.appendItem(object);
  }
  page.replaceKey("/Annots", array);
  QPDFWriter writer(pdf);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  return WritePdfBytes(writer);
}

// The password is both the user and the owner password and every permission is granted, so only
// the handler's revision differs. Any value other than 2 to 5 gives revision 6.
std::string MakeEncryptedTestPdf(int revision, const std::string& password) {
  const std::string plain = MakeSimplePdf(1);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFWriter writer(pdf);
  const char* pw = password.c_str();
  switch (revision) {
    case 2: writer.setR2EncryptionParametersInsecure(pw, pw, true, true, true, true); break;
    case 3: writer.setR3EncryptionParametersInsecure(pw, pw, true, true, true, true, true, true, qpdf_r3p_full); break;
    case 4:
      writer.setR4EncryptionParametersInsecure(pw, pw, true, true, true, true, true, true, qpdf_r3p_full, true, true);
      break;
    case 5: writer.setR5EncryptionParameters(pw, pw, true, true, true, true, true, true, qpdf_r3p_full, true); break;
    default: writer.setR6EncryptionParameters(pw, pw, true, true, true, true, true, true, qpdf_r3p_full, true); break;
  }
  return WritePdfBytes(writer);
}

// Swaps a text for one of equal length inside the encryption dictionary, which keeps the offsets
// in the file right. With unequal lengths, or without the standard handler, the input comes back
// unchanged.
std::string WithEncryptionEntry(const std::string& pdf, const std::string& from, const std::string& to) {
  std::string out = pdf;
  size_t handler = out.find("/Filter /Standard");
  if (handler == std::string::npos || from.size() != to.size()) return out;
  // The search begins at the nearest << before /Filter, and a match counts only if it lies before
  // the next >> that closes an object, so the same text elsewhere is left alone.
  size_t start = out.rfind("<<", handler), end = out.find(">>\nendobj", handler);
  size_t at = start == std::string::npos ? std::string::npos : out.find(from, start);
  if (at != std::string::npos && at < end) out.replace(at, from.size(), to);
  return out;
}

namespace {

// Carries the depth to the thread and the bytes back. It lives on the stack of
// MakeDeepPageTreePdf, which therefore has to wait for the thread before it returns.
struct DeepTreeWork {
  int depth = 0;
  std::string bytes;
};

// Builds the tree from the bottom up, wrapping the node in one more /Pages level at each turn.
// Exceptions are caught here because none may leave a thread's function; a failure shows as empty
// bytes.
DWORD WINAPI WriteDeepTree(void* param) {
  auto* work = static_cast<DeepTreeWork*>(param);
  try {
    const std::string plain = MakeSimplePdf(1);
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.data(), plain.size());
    // Starts at the first kid and not at the old root, so depth 3 puts three new /Pages nodes
    // above it, and the old root is no longer reached from the catalog.
    QPDFObjectHandle node = pdf.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0);
    for (int level = 0; level < work->depth; ++level) {
      QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 1 >>"));
      parent.replaceKey("/Kids", QPDFObjectHandle::newArray({node}));
      node.replaceKey("/Parent", parent);
      node = parent;
    }
    pdf.getRoot().replaceKey("/Pages", node);
    QPDFWriter writer(pdf);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setCompressStreams(true);
    work->bytes = WritePdfBytes(writer);
  } catch (...) {
    work->bytes.clear();
  }
  return 0;
}

}  // namespace

std::string MakeDeepPageTreePdf(int depth) {
  // qpdf writes the tree recursively, a few stack frames a level: on a thread with room for it.
  DeepTreeWork work;
  work.depth = depth;
  // With this flag the 512 MB are only reserved address space, committed as the recursion gets
  // there; without it the size would be the amount committed from the start.
  HANDLE thread = CreateThread(nullptr, 512u << 20, WriteDeepTree, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return "";
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return work.bytes;
}

// Embeds a deflated run of zeros as the file bomb.bin and adds a small XMP stream as /Metadata.
// The decoded data exists only 1 MB at a time, so building the file takes little more memory than
// the packed bytes.
std::string MakeAttachmentBombPdf(size_t decodedBytes) {
  const std::string plain = MakeSimplePdf(1);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  Pl_Buffer packed("packed");
  Pl_Flate flate("flate", &packed, Pl_Flate::a_deflate);
  const std::string zeros(1 << 20, '\0');
  // The last write takes what is left: 2.5 MB goes out as 1, 1 and 0.5 MB.
  for (size_t done = 0; done < decodedBytes; done += zeros.size())
    flate.write(reinterpret_cast<const unsigned char*>(zeros.data()), std::min(zeros.size(), decodedBytes - done));
  flate.finish();
  // The buffer can be taken only after finish, and from then on it belongs to the caller.
  std::unique_ptr<Buffer> data(packed.getBuffer());
  QPDFObjectHandle file = QPDFObjectHandle::newStream(&pdf);
  file.replaceStreamData(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                         QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  QPDFObjectHandle spec =
      pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Filespec /F (bomb.bin) /EF << >> >>"));
  spec.getKey("/EF").replaceKey("/F", file);
  QPDFObjectHandle names = QPDFObjectHandle::parse("<< /EmbeddedFiles << /Names [(bomb.bin)] >> >>");
  names.getKey("/EmbeddedFiles").getKey("/Names").appendItem(spec);
  pdf.getRoot().replaceKey("/Names", names);
  QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  metadata.replaceDict(QPDFObjectHandle::parse("<< /Type /Metadata /Subtype /XML >>"));
  pdf.getRoot().replaceKey("/Metadata", metadata);
  QPDFWriter writer(pdf);
  writer.setCompressStreams(false);
  return WritePdfBytes(writer);
}

// The first call, without a buffer, gives the length with the closing null. The second sets `size`
// to the length without it, hence the resize that drops the null.
std::wstring Base64Text(const std::string& bytes) {
  if (bytes.empty()) return L"";
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD size = 0;
  CryptBinaryToStringW(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags, nullptr,
                       &size);
  std::wstring text(size, L'\0');
  CryptBinaryToStringW(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                       text.data(), &size);
  text.resize(size);
  return text;
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND is thus
// 12 bytes: four of zero length, the four letters and four of checksum.
std::string PngChunk(const char* type, const std::string& data) {
  std::string chunk(4, '\0');
  PutBig(chunk, 0, static_cast<uint32_t>(data.size()), 4);
  chunk += std::string(type, 4) + data;
  std::string crc(4, '\0');
  PutBig(crc, 0, Crc32(chunk.data() + 4, chunk.size() - 4), 4);
  return chunk + crc;
}

// Compresses `first` once and `next` rows - 1 times into one zlib stream while holding only one
// row of each. Repeated bytes come near deflate's limit of about 1000 to 1, so a megabyte of rows
// takes about a kilobyte. With rows = 0 the result is empty.
std::string DeflateRows(const std::string& first, const std::string& next, uint64_t rows) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  for (uint64_t row = 0; row < rows; ++row) {
    const std::string& line = row == 0 ? first : next;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.data()));
    z.avail_in = static_cast<uInt>(line.size());
    // Only the last row closes the stream. Before that, zlib may hold data back to find longer
    // matches, so a row can yield no output at all.
    const int flush = row + 1 == rows ? Z_FINISH : Z_NO_FLUSH;
    // A buffer filled to the end means there may be more to fetch, so the call is repeated until
    // some room is left.
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in != 0));
  }
  deflateEnd(&z);
  return out;
}

// Each pixel has the colour rgba, read as 0xRRGGBBAA. The first row is stored as it is and the
// later ones as zeros that repeat the row above, which deflate to almost nothing. `ancillary` must
// be whole chunks, as it goes between IHDR and IDAT unchanged.
std::string MakeSolidPng(uint32_t width, uint32_t height, int colorType, int bitDepth, uint32_t rgba,
                         const std::string& ancillary) {
  std::string header(13, '\0');
  PutBig(header, 0, width, 4);
  PutBig(header, 4, height, 4);
  header[8] = static_cast<char>(bitDepth);
  header[9] = static_cast<char>(colorType);
  // Types 2, 4 and 6 are RGB, grey with alpha, and RGBA; the others have one sample a pixel.
  const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  const size_t sampleBytes = bitDepth == 16 ? 2 : 1;  // depths below 8 are written as 8-bit grey
  std::string pixel;
  const int order[4] = {0, 1, 2, 3};  // red, green, blue, alpha
  for (int c = 0; c < channels; ++c) {
    // Grey takes the red byte, and its alpha the last byte: 0x80808040 as type 4 gives the samples
    // 80 and 40. At 16 bits the byte is doubled, 80 to 8080, which is the same level on the wider
    // scale.
    const int which = channels <= 2 ? (c == 0 ? 0 : 3) : order[c];
    const char value = static_cast<char>((rgba >> (24 - 8 * which)) & 0xFF);
    pixel += std::string(sampleBytes, value);
  }
  std::string first(1, '\0');  // filter: none
  for (uint32_t x = 0; x < width; ++x) first += pixel;
  std::string next(first.size(), '\0');
  next[0] = 2;  // filter: up, every byte as above
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png +=
      PngChunk("IHDR", header) + ancillary + PngChunk("IDAT", DeflateRows(first, next, height)) + PngChunk("IEND", "");
  return png;
}

// A text chunk that opens to `bytes` letters and can be passed to MakeSolidPng as `ancillary`. The
// shift counts whole megabytes: 3.5 MB gives 3, and less than 1 MB gives no compressed data.
std::string PngTextBomb(uint64_t bytes, bool international) {
  const std::string text(1 << 20, 'a');
  // The lengths are passed because the text holds nulls. After the keyword and its null, zTXt has
  // the compression method; iTXt has the flag 1, the method, and an empty language and translated
  // keyword, each ended by a null.
  std::string data = international ? std::string("Comment\0\x01\0\0\0", 12) : std::string("Comment\0\0", 9);
  return PngChunk(international ? "iTXt" : "zTXt", data + DeflateRows(text, text, bytes >> 20));
}

namespace {

// A JPEG of one colour in the pixel format given (`bytesPerPixel` bytes a pixel, every byte of a
// pixel's first sample 0xC0 and of the others 0x40), encoded a band at a time.
std::string EncodeSolidJpeg(uint32_t width, uint32_t height, WICPixelFormatGUID format, UINT bytesPerPixel) {
  IWICImagingFactory* wic = nullptr;
  IStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  std::string out;
  // COM must be initialised on the calling thread, or this fails and the result is empty. Every
  // later step runs only while hr is good, and whatever was created is released at the end.
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
  // TRUE makes the stream free its memory at the last Release, so the bytes are copied out before
  // that.
  if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(hr)) hr = wic->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder);
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
  if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
  if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
  // SetPixelFormat may change its argument to the nearest format the encoder can write, so the
  // wanted one is kept for comparison.
  const WICPixelFormatGUID asked = format;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, asked)) hr = E_FAIL;  // the encoder does not write it
  // All rows are alike, so one buffer of 64 rows serves the whole picture; 100 rows are written as
  // 64 and 36.
  const UINT band = 64;
  std::vector<BYTE> rows(static_cast<size_t>(width) * bytesPerPixel * band);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<BYTE>(i % bytesPerPixel == 0 ? 0xC0 : 0x40);
  for (UINT y = 0; SUCCEEDED(hr) && y < height; y += band) {
    const UINT count = std::min(band, height - y);
    hr =
        frame->WritePixels(count, width * bytesPerPixel, static_cast<UINT>(width * bytesPerPixel * count), rows.data());
  }
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  HGLOBAL global = nullptr;
  if (SUCCEEDED(hr) && SUCCEEDED(GetHGlobalFromStream(stream, &global))) {
    // The memory block can be larger than what was written, so the length is taken from the
    // stream.
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const char* data = static_cast<const char*>(GlobalLock(global));
    if (data) out.assign(data, static_cast<size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(global);
  }
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  if (wic) wic->Release();
  return out;
}

}  // namespace

std::string MakeSolidJpeg(uint32_t width, uint32_t height, bool grey) {
  return EncodeSolidJpeg(width, height, grey ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR, grey ? 1 : 3);
}

std::string MakeSolidCmykJpeg(uint32_t width, uint32_t height) {
  return EncodeSolidJpeg(width, height, GUID_WICPixelFormat32bppCMYK, 4);
}

// Copies everything from the first scan header to the end marker `scans` times, so a decoder that
// reads every scan repeats the work for each copy. The scans of a progressive file are repeated as
// a group. If a marker is absent or they are out of order, the input comes back.
std::string WithRepeatedScans(const std::string& jpeg, size_t scans) {
  const size_t sos = jpeg.find("\xFF\xDA");
  const size_t eoi = jpeg.rfind("\xFF\xD9");
  if (sos == std::string::npos || eoi == std::string::npos || eoi < sos) return jpeg;
  const std::string scan = jpeg.substr(sos, eoi - sos);
  std::string out = jpeg.substr(0, sos);
  out.reserve(out.size() + scan.size() * scans + 2);
  for (size_t i = 0; i < scans; ++i) out += scan;
  return out + "\xFF\xD9";
}

// One full checkerboard frame, then `later` frames that declare laterSide but hold only a clear
// and an end code. Such a frame takes 15 bytes whatever size it claims.
std::string MakeGifFrames(uint16_t side, size_t later, uint16_t laterSide) {
  auto word = [](std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  std::string gif = "GIF89a";
  word(gif, side);
  word(gif, side);
  gif += std::string("\x81\0\0", 3);  // a global table of 4 colours
  gif += std::string("\0\0\0\xff\xff\xff\0\0\0\0\0\0", 12);
  // Codes of 3 bits from a code size of 2: a clear code before every two pixels keeps the width.
  std::string data;
  uint32_t bits = 0, count = 0;
  // Packs codes from the low bit up, as GIF does. The first three for a side above 1 are 4, 0 and
  // 1: 4 + (0 << 3) + (1 << 6) = 0x44 is the first byte, with one bit carried over.
  auto code = [&](uint32_t c) {
    bits |= c << count;
    count += 3;
    while (count >= 8) {
      data.push_back(static_cast<char>(bits & 0xff));
      bits >>= 8;
      count -= 8;
    }
  };
  const size_t pixels = static_cast<size_t>(side) * side;
  for (size_t i = 0; i < pixels; ++i) {
    if (i % 2 == 0) code(4);
    code((i / side + i % side) % 2);
  }
  code(5);
  if (count) data.push_back(static_cast<char>(bits & 0xff));
  auto frame = [&](uint16_t w, const std::string& lzw) {
    gif.push_back('\x2c');
    word(gif, 0);
    word(gif, 0);
    word(gif, w);
    word(gif, w);
    gif.push_back('\0');
    gif.push_back('\x02');
    // Image data travels in blocks of up to 255 bytes, each led by its length, and a length of
    // zero ends them: 600 bytes become 255, 255 and 90.
    for (size_t at = 0; at < lzw.size(); at += 255) {
      const size_t n = std::min<size_t>(255, lzw.size() - at);
      gif.push_back(static_cast<char>(n));
      gif += lzw.substr(at, n);
    }
    gif.push_back('\0');
  };
  frame(side, data);
  for (size_t i = 0; i < later; ++i) frame(laterSide, std::string("\x2c\x01", 2));  // clear, end
  gif.push_back('\x3b');
  return gif;
}

// A chain of directories for 1 x 1 pictures. The last one ends it with 0 or, with `loop`, points
// back to the first at offset 8, so following the offsets alone has no end. A directory takes 2 +
// 12 * 8 + 4 = 102 bytes, which puts the third at 8 + 2 * 102 = 212.
std::string MakeTiffChain(size_t directories, bool loop) {
  // Each directory: width, height, bits, compression, photometric, strip offset, rows per strip,
  // strip byte count; the one pixel lies in the header's spare byte.
  const uint16_t kEntries = 8;
  const size_t kDirectoryBytes = 2 + 12 * kEntries + 4;
  std::string s(8 + kDirectoryBytes * directories, '\0');
  s[0] = s[1] = 'I';
  PutLittle(s, 2, 42, 2);
  PutLittle(s, 4, 8, 4);
  for (size_t i = 0; i < directories; ++i) {
    const size_t at = 8 + i * kDirectoryBytes;
    PutLittle(s, at, kEntries, 2);
    const uint32_t entries[kEntries][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1},
                                           {262, 3, 1}, {273, 4, 3}, {278, 3, 1}, {279, 4, 1}};
    for (uint16_t e = 0; e < kEntries; ++e) {
      const size_t entry = at + 2 + 12 * e;
      PutLittle(s, entry, entries[e][0], 2);
      PutLittle(s, entry + 2, entries[e][1], 2);
      PutLittle(s, entry + 4, 1, 4);
      // Type 3 is a 2-byte and type 4 a 4-byte number; a shorter value sits at the start of the
      // 4-byte field and the rest stays zero.
      PutLittle(s, entry + 8, entries[e][2], entries[e][1] == 3 ? 2 : 4);
    }
    const bool last = i + 1 == directories;
    PutLittle(s, at + 2 + 12 * kEntries, last ? (loop ? 8u : 0u) : static_cast<uint32_t>(at + kDirectoryBytes), 4);
  }
  return s;
}

// One page with two pictures: Im0 in the size given, drawn `draws` times on the same spot, and Im1
// of 300 x 200, drawn once to its right. The drawn size is 200 x 150 points for both, however many
// pixels they have.
std::string MakeLargeImagePdf(uint32_t width, uint32_t height, size_t draws) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  std::string content;
  const std::pair<uint32_t, uint32_t> sizes[] = {{width, height}, {300, 200}};
  for (size_t i = 0; i < 2; ++i) {
    const auto [w, h] = sizes[i];
    std::string first(static_cast<size_t>(w) * 3 + 1, '\x60'), next(first.size(), '\0');
    first[0] = 0;  // rows filtered as in a PNG: the first as it is, the rest equal to the one above
    next[0] = 2;
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, DeflateRows(first, next, h));
    image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(w));
    image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(h));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
    // Predictor 15 says that every row starts with a PNG filter byte, which is why the rows are w
    // * 3 + 1 bytes long.
    image.getDict().replaceKey(
        "/DecodeParms", QPDFObjectHandle::parse("<< /Predictor 15 /Colors 3 /Columns " + std::to_string(w) + " >>"));
    const std::string name = "/Im" + std::to_string(i);
    xobjects.replaceKey(name, image);
    for (size_t d = 0; d < (i == 0 ? draws : 1); ++d)
      content += "q 200 0 0 150 " + std::to_string(50 + 250 * i) + " 400 cm " + name + " Do Q\n";
  }
  QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
  page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  page.getKey("/Resources").replaceKey("/XObject", xobjects);
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  pdf.addPage(pdf.makeIndirectObject(page), false);
  QPDFWriter writer(pdf);
  writer.setStreamDataMode(qpdf_s_preserve);  // the pictures stay as deflated here
  return WritePdfBytes(writer);
}

// The larger of the peak working set and the peak committed memory, so memory that was committed
// but not resident counts too. Zero means the query failed.
uint64_t PeakMemoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return std::max<uint64_t>(counters.PeakWorkingSetSize, counters.PeakPagefileUsage);
}

uint64_t MemoryNowOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return std::max<uint64_t>(counters.WorkingSetSize, counters.PagefileUsage);
}

// Lays `count` annotations out in a grid, each listed `listed` times. OneSquare makes its object
// in the first turn only and then adds one more reference a turn, so count = 1000 and listed = 1
// give 1000 entries for one object.
std::string MakeManyAnnotsPdf(ManyAnnots kind, size_t count, size_t listed) {
  TestPdfOptions options;
  options.pages = {TestPage{}};
  const std::string plain = MakeTestPdf(options);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle annots = QPDFObjectHandle::newArray(), fields = QPDFObjectHandle::newArray();
  QPDFObjectHandle one;
  for (size_t i = 0; i < count; ++i) {
    // 50 columns 11 points apart and 70 rows 10 apart: i = 125 lands at x = 20 + 25 * 11 = 295, y
    // = 20 + 2 * 10 = 40. From i = 3500 the grid starts again on top of itself.
    const int x = 20 + static_cast<int>(i % 50) * 11, y = 20 + static_cast<int>(i / 50 % 70) * 10;
    const std::string rect = "/Rect [" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 10) +
                             " " + std::to_string(y + 9) + "]";
    std::string text;
    switch (kind) {
      case ManyAnnots::TextFields:
        text = "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /DA (/Helv 8 Tf 0 g) /T (f" + std::to_string(i) + ") " +
               rect + " >>";
        break;
      case ManyAnnots::Squares:
      case ManyAnnots::OneSquare:
        text = "<< /Type /Annot /Subtype /Square /C [1 0 0] " + rect + " >>";
        break;
      case ManyAnnots::Links:
        text = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /A << /S /URI /URI (https://example.com/" +
               std::to_string(i) + ") >> " + rect + " >>";
        break;
    }
    if (kind == ManyAnnots::OneSquare && one.isInitialized()) {
      annots.appendItem(one);
      continue;
    }
    QPDFObjectHandle annot = pdf.makeIndirectObject(QPDFObjectHandle::parse(text));
    if (kind == ManyAnnots::TextFields) annot.replaceKey("/P", page);
    if (kind == ManyAnnots::OneSquare) one = annot;
    for (size_t j = 0; j < listed; ++j) annots.appendItem(annot);
    fields.appendItem(annot);
  }
  page.replaceKey("/Annots", annots);
  // A widget is its own form field here, so the same objects stand in /Annots and /Fields. /DR
  // supplies the font Helv that their /DA names.
  if (kind == ManyAnnots::TextFields) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv " + font + " >> >> >>");
    form.replaceKey("/Fields", fields);
    pdf.getRoot().replaceKey("/AcroForm", form);
  }
  QPDFWriter writer(pdf);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  return WritePdfBytes(writer);
}

// Compresses `data` followed by `count` times `fill`, at most 1 MB of fill at a time. With count =
// 0 the loop does not run, so Deflated(x, 0, 0) just compresses x; callers use that to put a
// second layer on packed bytes.
std::string Deflated(const std::string& data, uint64_t count, char fill) {
  Pl_Buffer buffer("deflated");
  Pl_Flate flate("deflate", &buffer, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  const std::string chunk(static_cast<size_t>(std::min<uint64_t>(count, 1 << 20)), fill);
  for (uint64_t done = 0; done < count; done += chunk.size())
    flate.write(reinterpret_cast<const unsigned char*>(chunk.data()),
                static_cast<size_t>(std::min<uint64_t>(chunk.size(), count - done)));
  flate.finish();
  std::unique_ptr<Buffer> out(buffer.getBuffer());
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

// Makes one stream whose packed payload opens to `decodedBytes` spaces, then hangs it in the place
// that `where` names, so a reader that decodes this place has to inflate it. All changes go to the
// first page or the catalog; the second page stays plain.
std::string MakeInflatingPdf(InflatingStream where, uint64_t decodedBytes, bool twice, bool packed) {
  TestPdfOptions options;
  options.pages = {TestPage{}, TestPage{}};
  const std::string plain = MakeTestPdf(options);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  const bool inline_ = where == InflatingStream::InlinePicture || where == InflatingStream::InlinePictureInForm ||
                       where == InflatingStream::InlinePictureSplit;
  std::string data = inline_ ? InlinePictureContent(decodedBytes, "/Fl") : Deflated("", decodedBytes, ' ');
  std::string firstPart;  // the split picture's dictionary, in a stream of its own
  if (where == InflatingStream::InlinePictureSplit) {
    // Readers put a space between a page's streams: it is the one that follows ID.
    const size_t keyword = data.find(" ID ");
    // The first part keeps everything up to and including ID. The space after it is dropped from
    // both parts, so the second stream starts with the picture's own bytes.
    firstPart = data.substr(0, keyword + 3);
    data.erase(0, keyword + 4);
  }
  // Packs the finished bytes once more; for an inline picture this wraps the whole content, whose
  // own filter stays inside.
  if (twice) data = Deflated(data, 0, 0);
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
  std::string filters = twice ? "/FlateDecode /FlateDecode" : "/FlateDecode";
  // An inline picture names its filter within the content, so the stream around it has none unless
  // `twice` added a layer.
  if (inline_) filters = twice ? "/FlateDecode" : "";
  // Filters apply from left to right, so the data is inflated before the JPEG decoder gets it.
  // What comes out is spaces and not a JPEG, but the inflating is done by then.
  if (where == InflatingStream::PictureDeflatedFirst) filters += " /DCTDecode";
  stream.replaceDict(QPDFObjectHandle::parse(filters.empty() ? "<< >>" : "<< /Filter [" + filters + "] >>"));
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle resources = page.getKey("/Resources");
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Resources", resources);
  }
  // Replaces the page's content with the operators and then the word Page in /Tb, so each case
  // that draws also calls font() to put /Tb in the resources.
  auto draw = [&](const std::string& operators) {
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, operators + " BT /Tb 24 Tf 72 600 Td (Page) Tj ET"));
  };
  // Replaces all fonts of the page with the one entry /Tb. The handle returned refers to that same
  // dictionary, so keys added to it later end up in the page.
  auto font = [&](const std::string& type) {
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Tb", QPDFObjectHandle::parse("<< /Type /Font /Subtype /" + type + " /BaseFont /Helvetica >>"));
    resources.replaceKey("/Font", fonts);
    return fonts.getKey("/Tb");
  };
  switch (where) {
    case InflatingStream::PageContent:
    case InflatingStream::InlinePicture:
      page.replaceKey("/Contents", stream);
      if (inline_) font("Type1");
      break;
    case InflatingStream::InlinePictureSplit:
      page.replaceKey("/Contents", QPDFObjectHandle::newArray({QPDFObjectHandle::newStream(&pdf, firstPart), stream}));
      font("Type1");
      break;
    case InflatingStream::Metadata:
      pdf.getRoot().replaceKey("/Metadata", stream);
      break;
    case InflatingStream::Form:
    case InflatingStream::InlinePictureInForm:
      stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
      stream.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 612 792]"));
      resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
      resources.getKey("/XObject").replaceKey("/Fm", stream);
      font("Type1");
      draw("q /Fm Do Q");
      break;
    case InflatingStream::Appearance: {
      stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
      stream.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 100]"));
      QPDFObjectHandle annot = pdf.makeIndirectObject(
          QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /AP << >> >>"));
      annot.getKey("/AP").replaceKey("/N", stream);
      page.replaceKey("/Annots", QPDFObjectHandle::newArray({annot}));
      font("Type1");
      draw("");
      break;
    }
    case InflatingStream::FontProgram:
    case InflatingStream::FontProgramCalledPicture: {
      // Gives the font program the keys of a picture as well, while the descriptor below still
      // uses it as /FontFile2. A reader that judges streams by their dictionary alone would take
      // it for an image.
      if (where == InflatingStream::FontProgramCalledPicture)
        for (const char* entry : {"/Subtype /Image", "/Width 100", "/Height 100", "/BitsPerComponent 8"}) {
          const std::string text(entry);
          const size_t space = text.find(' ');
          stream.getDict().replaceKey(text.substr(0, space), QPDFObjectHandle::parse(text.substr(space + 1)));
        }
      QPDFObjectHandle f = font("TrueType");
      // First and last code are both 32, so /Widths needs 32 - 32 + 1 = 1 entry.
      f.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(32));
      f.replaceKey("/LastChar", QPDFObjectHandle::newInteger(32));
      f.replaceKey("/Widths", QPDFObjectHandle::parse("[500]"));
      QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
          "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
          "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
      descriptor.replaceKey("/FontFile2", stream);
      f.replaceKey("/FontDescriptor", descriptor);
      draw("");
      break;
    }
    case InflatingStream::ColorProfile:
      // Three components, which is why the sc operator drawn below takes three numbers.
      stream.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
      resources.replaceKey("/ColorSpace", QPDFObjectHandle::parse("<< >>"));
      resources.getKey("/ColorSpace")
          .replaceKey("/Cs", QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/ICCBased"), stream}));
      font("Type1");
      draw("/Cs cs 0.5 0.5 0.5 sc 0 0 100 100 re f");
      break;
    case InflatingStream::PictureDeflatedFirst:
      for (const char* entry : {"/Type /XObject", "/Subtype /Image", "/Width 100", "/Height 100",
                                "/ColorSpace /DeviceGray", "/BitsPerComponent 8"}) {
        const std::string text(entry);
        const size_t space = text.find(' ');
        stream.getDict().replaceKey(text.substr(0, space), QPDFObjectHandle::parse(text.substr(space + 1)));
      }
      resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
      resources.getKey("/XObject").replaceKey("/Im", stream);
      font("Type1");
      draw("q 100 0 0 100 72 72 cm /Im Do Q");
      break;
  }
  QPDFWriter writer(pdf);
  writer.setDecodeLevel(qpdf_dl_none);  // written as made, never inflated here
  writer.setCompressStreams(false);
  if (packed) writer.setObjectStreamMode(qpdf_o_generate);
  return WritePdfBytes(writer);
}

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The standard handler's keys for a test file, and its streams encrypted with them.
struct TestEncryption {
  int revision = 0;  // 0: none; 3: RC4 with 128 bits; 6: AES-256
  std::string id, key, dictionary;

  // Revisions before 5 mix the file identifier into the key, so ObjectStreamBomb has to write this
  // same `id` as /ID.
  TestEncryption(int r, const std::string& user) : revision(r), id(16, '\x5a') {
    if (r == 0) return;
    std::string o, u, oe, ue, perms;
    if (r >= 5) {
      // Here the file key is random and kept, wrapped, in /OE and /UE, so qpdf returns it together
      // with the entries, and two files made alike still differ. The length is in bytes, 32, where
      // the dictionary has 256 bits.
      QPDF::compute_encryption_parameters_V5(user.c_str(), "owner", 5, r, 32, -4, true, id, key, o, u, oe, ue, perms);
      dictionary = "<< /Filter /Standard /V 5 /R " + std::to_string(r) +
                   " /Length 256 /CF << /StdCF << /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >> /StmF /StdCF "
                   "/StrF /StdCF /P -4 /O <" + Hex(o) + "> /U <" + Hex(u) + "> /OE <" + Hex(oe) + "> /UE <" +
                   Hex(ue) + "> /Perms <" + Hex(perms) + "> >>";
      return;
    }
    // The key of older revisions is derived from the password, /O, /P and the identifier, so /O
    // must exist before the key can be computed. The numbers given here and those in the
    // dictionary must agree, or a reader derives another key.
    QPDF::compute_encryption_O_U(user.c_str(), "owner", 2, r, 16, -4, true, id, o, u);
    key = QPDF::compute_encryption_key(user, QPDF::EncryptionData(2, r, 16, -4, o, u, "", "", "", id, true));
    dictionary = "<< /Filter /Standard /V 2 /R " + std::to_string(r) + " /Length 128 /P -4 /O <" + Hex(o) + "> /U <" +
                 Hex(u) + "> >>";
  }

  // Encrypts the data of object `number`, generation 0. With RC4 the key depends on that number,
  // so it must be the one the object has in the file; AES-256 uses the file key for every object.
  std::string Encrypt(int number, const std::string& data) const {
    if (revision == 0) return data;
    const bool aes = revision >= 5;
    const std::string k = QPDF::compute_data_key(key, number, 0, aes, aes ? 5 : 2, revision);
    std::shared_ptr<QPDFCryptoImpl> crypto = QPDFCryptoProvider::getImpl();
    if (!aes) {
      std::string out(data.size(), '\0');
      crypto->RC4_init(reinterpret_cast<const unsigned char*>(k.data()), static_cast<int>(k.size()));
      crypto->RC4_process(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                          reinterpret_cast<unsigned char*>(out.data()));
      crypto->RC4_finalize();
      return out;
    }
    // Padding adds 1 to 16 bytes that each hold their count: 20 bytes get 12 bytes of 0C, and 32
    // bytes get a whole block of 16 more.
    const size_t pad = 16 - data.size() % 16;
    std::string padded = data + std::string(pad, static_cast<char>(pad));
    unsigned char chain[16];
    // A fixed chaining start of 1, 8, 15 and so on. It also goes in front of the output, where a
    // reader looks for it, so the encrypted data begins 16 bytes in.
    for (int i = 0; i < 16; ++i) chain[i] = static_cast<unsigned char>(i * 7 + 1);
    std::string out(reinterpret_cast<const char*>(chain), 16);
    out.resize(16 + padded.size());
    crypto->rijndael_init(true, reinterpret_cast<const unsigned char*>(k.data()), k.size(), true, chain);
    for (size_t at = 0; at < padded.size(); at += 16)
      crypto->rijndael_process(reinterpret_cast<unsigned char*>(padded.data()) + at,
                               reinterpret_cast<unsigned char*>(out.data()) + 16 + at);
    crypto->rijndael_finalize();
    return out;
  }
};

// LZW codes as PDF readers take them by default (the code grows a bit one entry early), most
// significant bit first.
class LzwWriter {
 public:
  // The clear code goes out in the width still in use, and only then does the width fall back to
  // 9, because the reader changes it after reading the code.
  void Clear() {
    Put(256);
    size_ = 9;
    entries_ = 0;
    fresh_ = true;
  }
  // A code; every code after the first since a clear adds an entry, and a full table is cleared.
  void Code(unsigned code) {
    // Codes end at 4095, so the table is full after 4096 - 258 = 3838 added entries.
    if (!fresh_ && 258 + entries_ == 4096) {
      Clear();
      fresh_ = true;
    }
    Put(code);
    if (!fresh_) {
      const unsigned added = 258 + entries_++;
      // Adding entry 510 moves to 10 bits already, though 511 would still fit in 9; likewise 1022
      // moves to 11 and 2046 to 12. A reader that counts the same way stays in step.
      if (added + 1 == 511 || added + 1 == 1023 || added + 1 == 2047) ++size_;
    }
    fresh_ = false;
  }
  // Text as single characters, then `count` spaces or more: runs one longer with each code.
  void Text(const std::string& text) {
    for (unsigned char c : text) Code(c);
  }
  // After a clear the codes 32, 258 and 259 stand for 1, 2 and 3 spaces, so n codes give n * (n +
  // 1) / 2 of them until the table is full. The total may exceed the count: 5 spaces asked for
  // become 1 + 2 + 3 = 6.
  void Spaces(uint64_t count) {
    Clear();
    uint64_t written = 0;
    while (written < count) {
      if (fresh_) {
        Code(' ');
        ++written;
        continue;
      }
      const unsigned next = 258 + entries_;  // the entry this code adds: one space longer than the last
      // The full table is cleared here and not left to Code, which would clear it and then still
      // write a code that the emptied table does not have.
      if (next == 4096) {
        Clear();
        continue;
      }
      // The reader is only now completing this entry: it is the previous run plus that run's first
      // character, a case every LZW decoder has to handle.
      Code(next);
      written += next - 256;
    }
  }
  // Call it last. Leftover bits move to the top of their byte, so 101 becomes 1010 0000.
  std::string Finish() {
    Put(257);
    if (bits_ > 0) out_ += static_cast<char>(pending_ << (8 - bits_));
    return out_;
  }

 private:
  // Codes of 9 to 12 bits do not end on byte borders, so bits are gathered one by one and a byte
  // goes out whenever eight are there.
  void Put(unsigned code) {
    for (int bit = static_cast<int>(size_) - 1; bit >= 0; --bit) {
      pending_ = (pending_ << 1) | ((code >> bit) & 1);
      if (++bits_ == 8) {
        out_ += static_cast<char>(pending_);
        pending_ = 0;
        bits_ = 0;
      }
    }
  }
  std::string out_;
  unsigned size_ = 9, entries_ = 0, pending_ = 0, bits_ = 0;
  bool fresh_ = true;
};

}  // namespace

// `w` is the longest string already in the table and is written once the next byte makes it
// unknown. AAAA gives the codes 65, 258, 65: the first A adds AA as 258, which then stands for the
// middle two.
std::string LzwEncoded(const std::string& data) {
  LzwWriter lzw;
  lzw.Clear();
  std::map<std::string, unsigned> table;  // the strings longer than one byte, by code
  unsigned next = 258;
  // Single bytes are their own codes; longer strings begin at 258, since 256 and 257 mean clear
  // and end.
  auto codeOf = [&](const std::string& w) { return w.size() == 1 ? static_cast<unsigned char>(w[0]) : table[w]; };
  std::string w;
  for (char c : data) {
    const std::string longer = w + c;
    if (w.empty() || table.count(longer)) {
      w = longer;
      continue;
    }
    lzw.Code(codeOf(w));
    table[longer] = next++;  // the entry a reader adds once it reads the next code
    w.assign(1, c);
  }
  if (!w.empty()) lzw.Code(codeOf(w));
  return lzw.Finish();
}

// The picture is 10 x 10 grey pixels and needs 100 bytes, but its data decodes to `decodedBytes`
// spaces or, with /LZW, slightly more. Its dimensions thus say nothing about what the filter
// yields. A filter other than /LZW and /RL is written as named, over deflated data.
std::string InlinePictureContent(uint64_t decodedBytes, const std::string& filter) {
  std::string data;
  if (filter == "/LZW") {
    LzwWriter lzw;
    lzw.Spaces(decodedBytes);
    data = lzw.Finish();
  } else if (filter == "/RL") {
    // A length byte of 257 - n repeats the next byte n times, up to 128: 300 spaces become the
    // lengths 129, 129 and 213 for runs of 128, 128 and 44.
    for (uint64_t left = decodedBytes; left > 0; left -= std::min<uint64_t>(left, 128)) {
      const uint64_t run = std::min<uint64_t>(left, 128);
      data += static_cast<char>(run == 1 ? 0 : 257 - run);  // a run of one is a literal byte
      data += ' ';
    }
    // 128 marks the end of run-length data.
    data += static_cast<char>(128);
  } else {
    data = Deflated("", decodedBytes, ' ');
  }
  return "q 100 0 0 100 72 500 cm BI /W 10 /H 10 /CS /G /BPC 8 /F " + filter + " ID " + data +
         "\nEI Q BT /Tb 24 Tf 72 400 Td (Page) Tj ET";
}

namespace {

// The object stream's data and its filters.
std::string EncodedObjects(const std::string& objects, uint64_t padding, PackedFilters filters, std::string& filter) {
  switch (filters) {
    case PackedFilters::Flate:
      filter = "/FlateDecode";
      return Deflated(objects, padding, ' ');
    case PackedFilters::FlateTwice:
      filter = "[/FlateDecode /FlateDecode]";
      return Deflated(Deflated(objects, padding, ' '), 0, 0);
    case PackedFilters::Lzw: {
      filter = "/LZWDecode";
      LzwWriter lzw;
      lzw.Clear();
      lzw.Text(objects);
      // Spaces begins with a clear of its own, so its run codes start at 258 again whatever the
      // text before has added.
      lzw.Spaces(padding);
      return lzw.Finish();
    }
    case PackedFilters::AsciiHexOverFlate:
      filter = "[/ASCIIHexDecode /FlateDecode]";
      // The hex filter stands first in the list because readers undo filters from the left; the >
      // ends the hex digits.
      return Hex(Deflated(objects, padding, ' ')) + ">";
  }
  return objects;
}

std::string ObjectStreamBomb(uint64_t padding, PackedFilters filters, const std::string& entries,
                             uint64_t xrefPadding, const TestEncryption& encryption) {
  // Objects 1 to 3 (catalog, page tree, page) packed in object stream 5, followed in its data by
  // `padding` spaces; the page's content is object 4; object 6 is the cross-reference stream and
  // object 7 the encryption dictionary of an encrypted file.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 << /Type "
      "/Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"};
  size_t first = 0;
  const std::string packed = PackedObjectData({{1, objects[0]}, {2, objects[1]}, {3, objects[2]}}, first);
  std::string filter;
  // Compressed first and encrypted last, under the stream's own number 5, since a reader decrypts
  // before it applies the filters.
  std::string data = encryption.Encrypt(5, EncodedObjects(packed, padding, filters, filter));

  const std::string content = encryption.Encrypt(4, "BT /F1 24 Tf 72 700 Td (Packed) Tj ET");
  std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  size_t offsets[8] = {};
  offsets[4] = pdf.size();
  pdf += "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n";
  offsets[5] = pdf.size();
  pdf += "5 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(first) + " /Length " +
         std::to_string(data.size()) + " /Filter " + filter + entries + " >>\nstream\n" + data +
         "\nendstream\nendobj\n";
  // /Size is the highest object number plus one: 7 as it stands, 8 when object 7 holds the
  // encryption dictionary.
  const int size = encryption.revision ? 8 : 7;
  if (encryption.revision) {
    offsets[7] = pdf.size();
    pdf += "7 0 obj\n" + encryption.dictionary + "\nendobj\n";
  }
  offsets[6] = pdf.size();
  // Row n describes object n: 0 is the free entry, 1 to 3 lie in object stream 5 by index, and the
  // rest have file offsets. A row is 1 + 4 + 2 bytes, as /W states.
  std::string rows = CrossReferenceRow(0, 0, 0xffff);
  for (uint16_t i = 0; i < 3; ++i) rows += CrossReferenceRow(2, 5, i);
  for (int n = 4; n < size; ++n) rows += CrossReferenceRow(1, static_cast<uint32_t>(offsets[n]), 0);
  std::string rowFilter;
  // The zeros after the last row lie beyond /Size and describe no object, but a reader that
  // decodes the whole stream inflates them all the same.
  if (xrefPadding > 0) {
    rows = Deflated(Deflated(rows, xrefPadding, '\0'), 0, 0);
    rowFilter = " /Filter [/FlateDecode /FlateDecode]";
  }
  // The format leaves the cross-reference stream and the encryption dictionary unencrypted, so
  // neither goes through Encrypt.
  const std::string encrypt =
      encryption.revision ? " /Encrypt 7 0 R /ID [<" + Hex(encryption.id) + "> <" + Hex(encryption.id) + ">]" : "";
  pdf += "6 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] /Root 1 0 R" + encrypt + rowFilter +
         " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  return pdf + "startxref\n" + std::to_string(offsets[6]) + "\n%%EOF\n";
}

}  // namespace

std::string MakeObjectStreamBombPdf(uint64_t padding, bool twice, const std::string& entries, uint64_t xrefPadding) {
  return ObjectStreamBomb(padding, twice ? PackedFilters::FlateTwice : PackedFilters::Flate, entries, xrefPadding,
                          TestEncryption(0, ""));
}

std::string MakeObjectStreamBombPdf(uint64_t padding, PackedFilters filters) {
  return ObjectStreamBomb(padding, filters, "", 0, TestEncryption(0, ""));
}

std::string MakeEncryptedObjectStreamBombPdf(uint64_t padding, bool twice, int revision,
                                             const std::string& userPassword) {
  return ObjectStreamBomb(padding, twice ? PackedFilters::FlateTwice : PackedFilters::Flate, "", 0,
                          TestEncryption(revision, userPassword));
}

// Sets the first /Length after the first Flate filter to 10 and fills up with spaces, so nothing
// behind it moves: 48213 becomes 10 and three spaces. The number must have at least two digits, as
// the count of spaces is unsigned.
std::string WithFalseStreamLength(std::string pdf) {
  const size_t at = pdf.find("/Length ", pdf.find("/Filter /FlateDecode")) + 8;
  const size_t end = pdf.find_first_not_of("0123456789", at);
  pdf.replace(at, end - at, std::string("10").append(end - at - 2, ' '));
  return pdf;
}

// All pages show the same content stream. With ownDictionaries each has resources of its own, with
// `widths` numbers in its font; otherwise pages inherit them from the tree and `widths` has no
// effect. The texts are so alike that they deflate well, while a reader builds each dictionary
// anew.
std::string MakeSharedContentPagesPdf(int count, bool ownDictionaries, int widths) {
  // Object 1 the catalog, 2 the page tree, 3 the one content stream, pages from 4; the catalog,
  // the tree and the pages are packed into object streams of up to 1000 objects each.
  const int pages = std::max(1, count);
  std::vector<int> packed{1, 2};
  for (int i = 0; i < pages; ++i) packed.push_back(4 + i);
  std::string kids;
  kids.reserve(static_cast<size_t>(pages) * 10);
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  std::string widthsText;
  if (widths > 0) {
    // Codes from 32 to 31 + widths are exactly `widths` codes: 3 widths cover 32 to 34.
    widthsText = " /FirstChar 32 /LastChar " + std::to_string(31 + widths) + " /Widths [";
    for (int w = 0; w < widths; ++w) widthsText += std::to_string(250 + w % 500) + " ";
    widthsText += "]";
  }
  auto objectText = [&](int number) -> std::string {
    if (number == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (number == 2)
      return "<< /Type /Pages /Count " + std::to_string(pages) +
             " /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Kids [" +
             kids + "] >>";
    if (ownDictionaries)
      return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
             "/Subtype /Type1 /BaseFont /Helvetica" +
             widthsText + " >> >> /ProcSet [/PDF /Text] >> /Contents 3 0 R >>";
    return "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>";
  };
  const int firstStream = 4 + pages;
  const size_t perStream = 1000;
  // Rounds up. 2500 pages make 2502 packed objects and 3 streams; the pages are objects 4 to 2503,
  // the streams 2504 to 2506 and the cross-reference stream 2507.
  const int streams = static_cast<int>((packed.size() + perStream - 1) / perStream);
  const int xrefNumber = firstStream + streams;
  std::vector<uint64_t> offsets(static_cast<size_t>(xrefNumber) + 1, 0);

  std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  const std::string content = "BT /F1 24 Tf 72 700 Td (Page) Tj ET";
  offsets[3] = pdf.size();
  pdf += "3 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n";
  for (int s = 0; s < streams; ++s) {
    const size_t from = static_cast<size_t>(s) * perStream, to = std::min(packed.size(), from + perStream);
    std::vector<std::pair<int, std::string>> objects;
    for (size_t k = from; k < to; ++k) objects.emplace_back(packed[k], objectText(packed[k]));
    size_t first = 0;
    const std::string data = Deflated(PackedObjectData(objects, first), 0, 0);
    offsets[static_cast<size_t>(firstStream + s)] = pdf.size();
    pdf += std::to_string(firstStream + s) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(to - from) + " /First " +
           std::to_string(first) + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }

  // The cross-reference stream: type, offset or object stream (4 bytes), generation or index (2).
  offsets[static_cast<size_t>(xrefNumber)] = pdf.size();
  std::string table(static_cast<size_t>(xrefNumber + 1) * 7, '\0');
  // Rows are placed by object number, so the calls may come in any order.
  auto entry = [&](int number, int type, uint32_t field2, uint32_t field3) {
    table.replace(static_cast<size_t>(number) * 7, 7, CrossReferenceRow(type, field2, static_cast<uint16_t>(field3)));
  };
  entry(0, 0, 0, 0xFFFF);
  // Page object 1502, for example, is packed[1500] and so lies in the second stream at index 500.
  for (size_t k = 0; k < packed.size(); ++k)
    entry(packed[k], 2, static_cast<uint32_t>(firstStream + static_cast<int>(k / perStream)),
          static_cast<uint32_t>(k % perStream));
  entry(3, 1, static_cast<uint32_t>(offsets[3]), 0);
  // Runs up to xrefNumber itself, because the cross-reference stream lists its own offset too.
  for (int number = firstStream; number <= xrefNumber; ++number)
    entry(number, 1, static_cast<uint32_t>(offsets[static_cast<size_t>(number)]), 0);
  const std::string data = Deflated(table, 0, 0);
  pdf += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNumber + 1) +
         " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[static_cast<size_t>(xrefNumber)]) +
         "\n%%EOF\n";
  return pdf;
}

// Each link is reached through the one before it: /Kids in a name tree, a soft mask on a soft
// mask, or a form that draws a form. A reader that recurses for each link goes as deep as the
// chain is long.
std::string MakeDeepChainPdf(DeepChain kind, int length) {
  const int first = 10;  // object of the chain's first link; link i is object first + i
  std::vector<RawPdfObject> objects;
  const bool tree = kind == DeepChain::AttachmentTree;
  objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R" +
                            (tree ? " /Names << /EmbeddedFiles " + std::to_string(first) + " 0 R >>" : std::string()) +
                            " >>"});
  objects.push_back({2, "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>"});
  objects.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const std::string name = kind == DeepChain::SoftMasks ? "/Im0" : "/X0";  // what the page draws of the chain
  const std::string xobjects = tree ? "" : "/XObject << " + name + " " + std::to_string(first) + " 0 R >> ";
  objects.push_back({4, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources << /Font << /F1 3 0 R >> " +
                            xobjects + ">> /Contents 5 0 R >>"});
  RawPdfObject content{5, ""};
  content.isStream = true;
  content.data = "BT /F1 24 Tf 72 700 Td (Page 1) Tj ET" + (tree ? "" : " q 100 0 0 100 72 500 cm " + name + " Do Q");
  objects.push_back(content);
  // The last link is the leaf and the file it holds takes the number after it: length 3 gives 10
  // and 11 with /Kids, 12 with /Names, and 13 for the file.
  for (int i = 0; tree && i < length; ++i) {
    if (i + 1 < length) {
      objects.push_back({first + i, "<< /Kids [ " + std::to_string(first + i + 1) + " 0 R ] >>"});
      continue;
    }
    objects.push_back({first + i, "<< /Names [ (chain.txt) << /Type /Filespec /F (chain.txt) /EF << /F " +
                                      std::to_string(first + i + 1) + " 0 R >> >> ] >>"});
    RawPdfObject file{first + i + 1, "/Type /EmbeddedFile"};
    file.isStream = true;
    file.data = "end of the chain";
    objects.push_back(file);
  }
  for (int i = 0; !tree && i < length; ++i) {
    const bool loop = kind == DeepChain::FormLoop;
    const bool last = i + 1 == length && !loop;
    // Past the end this names the first link again, which only FormLoop makes use of: with length
    // 3 the links are 10, 11 and 12, and 12 draws 10. The other kinds leave the reference out of
    // their last link.
    const std::string next = std::to_string(i + 1 == length ? first : first + i + 1) + " 0 R";
    RawPdfObject link{first + i, ""};
    link.isStream = true;
    if (kind == DeepChain::SoftMasks) {
      link.text = std::string("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace ") +
                  (i == 0 ? "/DeviceRGB" : "/DeviceGray") + " /BitsPerComponent 8" + (last ? "" : " /SMask " + next);
      link.data = i == 0 ? std::string("\x00\x00\xff", 3) : std::string("\xff", 1);
    } else {
      link.text = std::string("/Type /XObject /Subtype /Form /BBox [ 0 0 1 1 ]") +
                  (kind == DeepChain::TransparencyGroups ? " /Group << /S /Transparency >>" : "") +
                  (last ? "" : " /Resources << /XObject << /X " + next + " >> >>");
      // Only the end of the chain paints, so the blue square appears only when all the links are
      // followed; a loop has no such end.
      link.data = last ? "0 0 1 rg 0 0 1 1 re f" : "/X Do";
    }
    objects.push_back(link);
  }
  return WriteRawPdf(objects, 1);
}

// The second page carries the load: `count` small objects listed in its /PieceInfo or its
// resources, or linked one to the next, or else a /Decode array of `count` numbers on its picture.
// The first page refers to none of it.
std::string MakeManyObjectsPdf(ManyObjects where, size_t count) {
  // 1 catalog, 2 page tree, 3 and 4 the pages, 5 and 6 their content, 7 the font, 8 the picture;
  // the small objects from 9 on, then their object streams, then the cross-reference stream.
  constexpr size_t kFirst = 9, kPerStream = 1000;
  const bool objects = where != ManyObjects::DecodeArray;
  const size_t small = objects ? count : 0;
  std::string refs;
  if (where == ManyObjects::PageEntry || where == ManyObjects::Resources) {
    refs.reserve(count * 12 + 2);
    refs += "[";
    for (size_t i = 0; i < count; ++i) refs += std::to_string(kFirst + i) + " 0 R ";
    refs += "]";
  } else if (where == ManyObjects::Chain) {
    refs = std::to_string(kFirst) + " 0 R";
  }
  std::string decode;
  if (where == ManyObjects::DecodeArray) {
    decode.reserve(count * 2 + 2);
    decode += "[";
    // A grey picture needs one pair, 0 1; count = 6 gives three.
    for (size_t i = 0; i < count; ++i) decode += i % 2 ? "1 " : "0 ";
    decode += "]";
  }
  const std::string resources2 =
      "<< /Font << /F1 7 0 R >> /XObject << /Im1 8 0 R >>" +
      (where == ManyObjects::Resources ? " /Properties << /Many " + refs + " >>" : std::string()) + " >>";
  const std::string page2 = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources " +
                            resources2 +
                            (where == ManyObjects::PageEntry || where == ManyObjects::Chain ? " /PieceInfo " + refs
                                                                                            : std::string()) +
                            " >>";
  std::vector<std::string> bodies(kFirst);
  bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  bodies[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
  bodies[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 7 0 R "
              ">> >> >>";
  bodies[4] = page2;
  const std::string content1 = "BT /F1 24 Tf 72 700 Td (Page 1) Tj ET";
  const std::string content2 = "BT /F1 24 Tf 72 700 Td (Page 2) Tj ET q 100 0 0 100 72 400 cm /Im1 Do Q";
  bodies[5] = "<< /Length " + std::to_string(content1.size()) + " >>\nstream\n" + content1 + "\nendstream";
  bodies[6] = "<< /Length " + std::to_string(content2.size()) + " >>\nstream\n" + content2 + "\nendstream";
  bodies[7] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::string picture = Deflated("", 100 * 100, '\x80');
  bodies[8] = "<< /Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8 "
              "/Filter /FlateDecode" +
              (decode.empty() ? std::string() : " /Decode " + decode) + " /Length " + std::to_string(picture.size()) +
              " >>\nstream\n" + picture + "\nendstream";

  std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  struct Entry {
    int type;
    uint64_t a, b;
  };
  // Sized for the most that can be needed and cut once the last number is known. 2500 small
  // objects give 2514 entries; the streams take 2509 to 2511, the cross-reference stream 2512, and
  // 2513 entries remain.
  std::vector<Entry> entries(kFirst + small + small / kPerStream + 3, Entry{0, 0, 0});
  for (size_t n = 1; n < kFirst; ++n) {
    entries[n] = {1, out.size(), 0};
    out += std::to_string(n) + " 0 obj\n" + bodies[n] + "\nendobj\n";
  }
  size_t next = kFirst + small;
  for (size_t start = 0; start < small; start += kPerStream) {
    const size_t end = std::min(small, start + kPerStream);
    std::string header, data;
    for (size_t i = start; i < end; ++i) {
      // Offsets count from /First, the end of this header, so each is the length of `data` before
      // its own text is added.
      header += std::to_string(kFirst + i) + " " + std::to_string(data.size()) + " ";
      if (where == ManyObjects::Chain)
        data += i + 1 < small ? "<< /N " + std::to_string(kFirst + i + 1) + " 0 R >>\n" : std::string("<< >>\n");
      else
        data += "<< /N " + std::to_string(i) + " >>\n";
      entries[kFirst + i] = {2, next, i - start};
    }
    header += "\n";
    const std::string packed = Deflated(header + data, 0, ' ');
    entries[next] = {1, out.size(), 0};
    out += std::to_string(next) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(end - start) + " /First " +
           std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
           " >>\nstream\n" + packed + "\nendstream\nendobj\n";
    ++next;
  }
  const size_t xref = next;
  entries.resize(xref + 1);
  entries[xref] = {1, out.size(), 0};
  std::string rows;
  rows.reserve(entries.size() * 7);
  // Writes the /W widths by hand, highest byte first: one for the type, four for `a`, two for `b`.
  // An offset of 70000 goes out as 00 01 11 70.
  for (const Entry& e : entries) {
    rows += static_cast<char>(e.type);
    for (int k = 3; k >= 0; --k) rows += static_cast<char>((e.a >> (8 * k)) & 0xff);
    rows += static_cast<char>((e.b >> 8) & 0xff);
    rows += static_cast<char>(e.b & 0xff);
  }
  const std::string packedRows = Deflated(rows, 0, ' ');
  const size_t at = out.size();
  out += std::to_string(xref) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(entries.size()) +
         " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(packedRows.size()) +
         " >>\nstream\n" + packedRows + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return out;
}

// Two trees, each a root with leaves of `perLeaf` entries: destinations that name the two pages by
// turns, and page labels. With no leaves a tree is left out of the catalog, though its root is
// still written. `perLeaf` must be at least 1, because last = first + perLeaf - 1 is unsigned.
std::string MakeManyNamesPdf(size_t nameLeaves, size_t labelLeaves, size_t perLeaf) {
  // 1 catalog, 2 page tree, 3 and 4 the pages, 5 and 6 their content, 7 the font, 8 the root of the
  // name tree, 9 the root of the number tree; then the name leaves, then the label leaves.
  constexpr size_t kFirst = 10;
  // Names in a tree must be in byte order: padded to 7 digits, n0000009 comes before n0000010,
  // whereas n9 would come after n10.
  auto key = [](size_t n) {
    std::string digits = std::to_string(n);
    return "n" + std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits;
  };
  std::vector<std::string> bodies(kFirst);
  bodies[1] = std::string("<< /Type /Catalog /Pages 2 0 R") + (nameLeaves ? " /Names << /Dests 8 0 R >>" : "") +
              (labelLeaves ? " /PageLabels 9 0 R >>" : " >>");
  bodies[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
  for (int p = 0; p < 2; ++p) {
    bodies[3 + p] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(5 + p) +
                    " 0 R /Resources << /Font << /F1 7 0 R >> >> >>";
    const std::string content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(p + 1) + ") Tj ET";
    bodies[5 + p] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  }
  bodies[7] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  std::string nameKids, labelKids;
  for (size_t leaf = 0; leaf < nameLeaves; ++leaf) nameKids += std::to_string(kFirst + leaf) + " 0 R ";
  // Label leaves are numbered after the name leaves, the order in which the loops below append
  // them; an object's number is its index in `bodies`.
  for (size_t leaf = 0; leaf < labelLeaves; ++leaf) labelKids += std::to_string(kFirst + nameLeaves + leaf) + " 0 R ";
  bodies[8] = "<< /Kids [" + nameKids + "] >>";
  bodies[9] = "<< /Kids [" + labelKids + "] >>";
  for (size_t leaf = 0; leaf < nameLeaves; ++leaf) {
    // With 100 entries a leaf, the third covers 200 to 299. /Limits must state that same range,
    // since readers choose the leaf by it.
    const size_t first = leaf * perLeaf, last = first + perLeaf - 1;
    std::string names = "<< /Limits [(" + key(first) + ") (" + key(last) + ")] /Names [";
    for (size_t n = first; n <= last; ++n)
      names += "(" + key(n) + ") [" + std::to_string(3 + n % 2) + " 0 R /XYZ 0 792 0] ";
    bodies.push_back(names + "] >>");
  }
  for (size_t leaf = 0; leaf < labelLeaves; ++leaf) {
    // Each entry starts a range of its own, so page index 1 is labelled A-2. With only two pages
    // in the file, entries from 2 on label no page.
    const size_t first = leaf * perLeaf, last = first + perLeaf - 1;
    std::string nums = "<< /Limits [" + std::to_string(first) + " " + std::to_string(last) + "] /Nums [";
    for (size_t n = first; n <= last; ++n)
      nums += std::to_string(n) + " << /S /D /P (A-) /St " + std::to_string(n + 1) + " >> ";
    bodies.push_back(nums + "] >>");
  }
  std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> offsets(bodies.size(), 0);
  for (size_t n = 1; n < bodies.size(); ++n) {
    offsets[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + bodies[n] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Every row is exactly 20 bytes with its line end, so that a reader can find row n by
  // multiplication; object 0 heads the free list.
  out += "xref\n0 " + std::to_string(bodies.size()) + "\n0000000000 65535 f \n";
  char row[32];
  for (size_t n = 1; n < bodies.size(); ++n) {
    snprintf(row, sizeof(row), "%010zu 00000 n \n", offsets[n]);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size()) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}
