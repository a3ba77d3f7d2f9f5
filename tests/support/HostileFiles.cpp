#include "support/HostileFiles.h"

#include <windows.h>
#include <wincrypt.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstring>
#include <memory>

#include "support/TestPdfs.h"

namespace {

void PutBig(std::string& s, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

void PutLittle(std::string& s, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t Crc32(const char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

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

std::string WithDeclaredSize(const std::string& image, uint32_t width, uint32_t height) {
  std::string s = image;
  if (s.size() >= 33 && s.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && s.compare(12, 4, "IHDR") == 0) {
    PutBig(s, 16, width, 4);
    PutBig(s, 20, height, 4);
    PutBig(s, 29, Crc32(s.data() + 12, 17), 4);
  } else if (s.size() >= 4 && static_cast<unsigned char>(s[0]) == 0xFF && static_cast<unsigned char>(s[1]) == 0xD8) {
    size_t pos = 2;
    while (pos + 9 <= s.size() && static_cast<unsigned char>(s[pos]) == 0xFF) {
      const unsigned char marker = static_cast<unsigned char>(s[pos + 1]);
      const size_t length = (static_cast<unsigned char>(s[pos + 2]) << 8) | static_cast<unsigned char>(s[pos + 3]);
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
    for (int i = 0; i < 16; ++i) PutLittle(s, 54 + 4 * i, 0x00101010u * static_cast<uint32_t>(i), 4);
  }
  return s;
}

std::string MakeStoredMarkPdf(const std::vector<StoredMarkAnnot>& annots) {
  TestPdfOptions options;
  options.pages = {TestPage{}};
  options.pages[0].fill = "1 1 1";
  const std::string plain = MakeTestPdf(options);
  QPDF pdf;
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
        const double top = 650 - (i % 50), bottom = top - 1;
        for (double v : {100.0, top, 300.0, top, 100.0, bottom, 300.0, bottom})
          quads.appendItem(QPDFObjectHandle::newReal(v, 1));
      }
      annot.replaceKey("/QuadPoints", quads);
    }
    if (a.appearance) {
      QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, "1 0 0 rg 0 0 200 50 re f");
      stream.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 200 50] >>"));
      QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
      ap.replaceKey("/N", stream);
      annot.replaceKey("/AP", ap);
    }
    array.appendItem(pdf.makeIndirectObject(annot));
  }
  page.replaceKey("/Annots", array);
  QPDFWriter writer(pdf);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  return WritePdfBytes(writer);
}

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

std::string MakeManyAnnotsPdf(ManyAnnots kind, size_t count) {
  TestPdfOptions options;
  options.pages = {TestPage{}};
  const std::string plain = MakeTestPdf(options);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle annots = QPDFObjectHandle::newArray();
  QPDFObjectHandle one;
  for (size_t i = 0; i < count; ++i) {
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
    annots.appendItem(annot);
  }
  page.replaceKey("/Annots", annots);
  if (kind == ManyAnnots::TextFields) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv " + font + " >> >> >>");
    form.replaceKey("/Fields", annots);
    pdf.getRoot().replaceKey("/AcroForm", form);
  }
  QPDFWriter writer(pdf);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  return WritePdfBytes(writer);
}

namespace {

// Deflates `count` bytes of `fill` (or the given data) with qpdf's own deflater.
std::string Deflated(const std::string& data, uint64_t count, char fill) {
  Pl_Buffer buffer("deflated");
  Pl_Flate flate("deflate", &buffer, Pl_Flate::a_deflate);
  if (!data.empty()) {
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  } else {
    const std::string chunk(1 << 20, fill);
    for (uint64_t done = 0; done < count; done += chunk.size())
      flate.write(reinterpret_cast<const unsigned char*>(chunk.data()),
                  static_cast<size_t>(std::min<uint64_t>(chunk.size(), count - done)));
  }
  flate.finish();
  std::unique_ptr<Buffer> out(buffer.getBuffer());
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

}  // namespace

std::string MakeInflatingPdf(InflatingStream where, uint64_t decodedBytes, bool twice) {
  TestPdfOptions options;
  options.pages = {TestPage{}, TestPage{}};
  const std::string plain = MakeTestPdf(options);
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  std::string data = Deflated("", decodedBytes, ' ');
  if (twice) data = Deflated(data, 0, 0);
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
  std::string dict = twice ? "<< /Filter [/FlateDecode /FlateDecode]" : "<< /Filter /FlateDecode";
  stream.replaceDict(QPDFObjectHandle::parse(dict + " >>"));
  if (where == InflatingStream::Metadata)
    pdf.getRoot().replaceKey("/Metadata", stream);
  else
    QPDFObjectHandle(pdf.getAllPages().at(0)).replaceKey("/Contents", stream);
  QPDFWriter writer(pdf);
  writer.setDecodeLevel(qpdf_dl_none);  // written as made, never inflated here
  writer.setCompressStreams(false);
  return WritePdfBytes(writer);
}
