/*
 * Builds JPEGs and PDFs with pictures in memory for tests, with no file on disk. Pixels come from
 * a formula, are encoded through qpdf pipelines or by libjpeg directly, and then go into image
 * XObjects or inline pictures whose dictionaries are filled from the caller's numbers. Pages are
 * appended in the order they are built, and a QPDFWriter turns the document into a byte string.
 * The writer's stream data mode matters: where a test depends on the stored picture bytes, it is
 * set to preserve, so that qpdf leaves the filters and data as they were given.
 */
#include "support/ImagePdfs.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/HostileFiles.h"

namespace {

// The pipeline must have been finished first, since Pl_Buffer throws if asked for its data
// earlier. getBuffer hands ownership to the caller, so the unique_ptr frees it once the bytes are
// copied.
std::string Drain(Pl_Buffer& buffer) {
  std::unique_ptr<Buffer> data(buffer.getBuffer());
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::string Deflate(const std::string& data) {
  Pl_Buffer out("deflated");
  Pl_Flate flate("deflate", &out, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // Writes out what zlib still holds and its checksum, and marks the buffer behind it as ready for
  // Drain.
  flate.finish();
  return Drain(out);
}

// Interleaved 8-bit samples, row by row from the top without row padding. Each sample is a sum
// taken modulo 256: x 1, y 2, component 1 and seed 1 give 3 + 10 + 70 + 37 = 120. A different seed
// shifts the whole pattern, which keeps the pictures of one PDF distinct.
std::string Samples(int width, int height, int components, int seed) {
  std::string pixels;
  pixels.reserve(static_cast<size_t>(width * height * components));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        pixels.push_back(static_cast<char>((x * 3 + y * 5 + c * 70 + seed * 37) & 0xFF));
  return pixels;
}

// The data must already be encoded as `filter` says; nothing is encoded here. `filter` is parsed
// as PDF syntax, so it may be one name or an array of names, and null stands for unfiltered data.
// Width, height and colour space are written as given, without a check against the data.
QPDFObjectHandle ImageStream(QPDF& pdf, const std::string& data, int width, int height,
                             const char* colorSpace, const char* filter) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceStreamData(data, filter ? QPDFObjectHandle::parse(filter) : QPDFObjectHandle::newNull(),
                           QPDFObjectHandle::newNull());
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  return stream;
}

// The form carries its own resources, so names in its content are looked up there and not in the
// page's. Its box is the whole Letter page, so it clips nothing drawn on the page.
QPDFObjectHandle FormStream(QPDF& pdf, const std::string& content, QPDFObjectHandle xobjects) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 612 792]"));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  dict.replaceKey("/Resources", resources);
  return stream;
}

// A null handle for `xobjects` or `font` leaves that resource out. The font is reachable as /F1,
// the name the text in this code's contents uses. The final false makes addPage append instead of
// putting the page first.
void AddPage(QPDF& pdf, const std::string& content, QPDFObjectHandle xobjects, QPDFObjectHandle font) {
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  if (xobjects.isDictionary()) resources.replaceKey("/XObject", xobjects);
  if (font.isDictionary()) {
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
  }
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  page.replaceKey("/Resources", resources);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

}  // namespace

// One component gives a grey JPEG and any other count is declared as RGB, so colour callers pass
// 3. Pl_DCT expects exactly width x height x components bytes, which is what Samples returns.
std::string MakeTestJpeg(int width, int height, int components, int seed) {
  Pl_Buffer out("jpeg");
  Pl_DCT dct("dct", &out, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), components,
             components == 1 ? JCS_GRAYSCALE : JCS_RGB);
  std::string pixels = Samples(width, height, components, seed);
  dct.write(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size());
  dct.finish();
  return Drain(out);
}

namespace {

// libjpeg told to write a progressive picture (a run of scans that each refine the last).
struct Progression : Pl_DCT::CompressConfig {
  // Pl_DCT calls this after libjpeg's defaults are set and before compression starts, the one
  // point where a scan script can be installed.
  void apply(jpeg_compress_struct* info) override { jpeg_simple_progression(info); }
};

}  // namespace

std::string MakeProgressiveJpeg(int width, int height, int components) {
  Pl_Buffer out("jpeg");
  // Declared before the pipeline so that it outlives it: Pl_DCT keeps just the pointer.
  Progression progression;
  Pl_DCT dct("dct", &out, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), components,
             components == 1 ? JCS_GRAYSCALE : JCS_RGB, &progression);
  std::string pixels = Samples(width, height, components, 1);
  dct.write(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size());
  dct.finish();
  return Drain(out);
}

// Drives libjpeg directly so that one row of pixels at a time is enough; the encoder still keeps
// the coefficients of the whole picture, as progressive scans need them. With `fullColour` the
// colour channels keep full resolution; it has no effect on a grey picture.
std::string MakeLargeProgressiveJpeg(uint32_t width, uint32_t height, bool grey, bool fullColour) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one with malloc and grows it as needed. The pointer and
  // size are final only after jpeg_finish_compress, and the buffer is the caller's to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  // The defaults store RGB as YCbCr with luma sampled 2 x 2 against the chroma, which halves the
  // chroma each way. Factors of 1 x 1 make all three components equal in size. This has to follow
  // jpeg_set_defaults, which would overwrite it.
  if (fullColour && !grey) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * info.input_components);
  // jpeg_write_scanlines advances next_scanline, and that is what ends the loop.
  while (info.next_scanline < height) {
    const uint32_t y = info.next_scanline;
    // The first component rises from 60 to at most 179 across the row, the second does the same
    // down the picture, and the third stays at 150. At width 100, x 50 gives 60 + 50 * 120 / 100 =
    // 120. A grey picture has the horizontal ramp alone.
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < info.input_components; ++c)
        row[static_cast<size_t>(x) * info.input_components + c] =
            static_cast<unsigned char>(60 + (c == 0 ? x * 120 / width : c == 1 ? y * 120 / height : 90));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress does not release the memory destination's buffer, so it is freed here,
  // after the copy into `out`.
  free(buffer);
  return out;
}

// The numbers passed in go into the image dictionary without being compared with the JPEG's own
// header, so a caller can make the two disagree. The picture is drawn 400 x 400 points whatever
// its proportions.
std::string MakeJpegPagePdf(const std::string& jpeg, int width, int height, int components) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im", pdf.makeIndirectObject(ImageStream(pdf, jpeg, width, height,
                                                                components == 1 ? "/DeviceGray" : "/DeviceRGB",
                                                                "/DCTDecode")));
  AddPage(pdf, "q 400 0 0 400 100 200 cm /Im Do Q\n", xobjects, QPDFObjectHandle::newNull());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStreamDataMode(qpdf_s_preserve);
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// `filters` is written as the /F value and also searched for the encoding to apply around the
// JPEG. The first match in the order tested here wins, so one outer encoding at most is applied;
// with "[/AHx /DCT]" the data is hex over JPEG. With no match, as for "/DCT", the JPEG goes in as
// it is.
std::string InlineJpegContent(const std::string& jpeg, int width, int height, const std::string& filters) {
  std::string data = jpeg;
  if (filters.find("/AHx") != std::string::npos) {
    static const char kDigits[] = "0123456789ABCDEF";
    data.clear();
    // Unsigned, so that a byte such as 0xFF gives the indexes 15 and 15 and not a negative one.
    for (unsigned char c : jpeg) {
      data += kDigits[c >> 4];
      data += kDigits[c & 15];
    }
    data += '>';
  } else if (filters.find("/A85") != std::string::npos) {
    data.clear();
    for (size_t at = 0; at < jpeg.size(); at += 4) {
      const size_t n = std::min<size_t>(4, jpeg.size() - at);
      uint32_t group = 0;
      // Four bytes form one big-endian number, with zeros standing in for those past the end. A
      // last single byte 0xFF becomes 0xFF000000, whose first two base-85 digits are 81 and 81, so
      // "rr" is written.
      for (size_t k = 0; k < 4; ++k)
        group = group << 8 | (k < n ? static_cast<unsigned char>(jpeg[at + k]) : 0u);
      char digits[5];
      for (int k = 4; k >= 0; --k, group /= 85) digits[k] = static_cast<char>('!' + group % 85);
      data.append(digits, n + 1);  // a last short group: one digit more than its bytes
    }
    data += "~>";
  } else if (filters.find("/LZW") != std::string::npos) {
    // LzwEncoded is meant for data of a few kilobytes, so the JPEG has to be small here.
    data = LzwEncoded(jpeg);
  } else if (filters.find("/Fl") != std::string::npos) {
    data = Deflate(jpeg);
  } else if (filters.find("/RL") != std::string::npos) {
    data.clear();
    // A length byte of 0 to 127 announces one more literal byte than its value, hence runs of up
    // to 128. 300 bytes become runs of 128, 128 and 44 with length bytes 127, 127 and 43; the byte
    // 128 after them marks the end of the data.
    for (size_t at = 0; at < jpeg.size(); at += 128) {
      const size_t run = std::min<size_t>(128, jpeg.size() - at);
      data += static_cast<char>(run - 1);  // a literal run
      data += jpeg.substr(at, run);
    }
    data += static_cast<char>(128);
  }
  // The single space after ID separates it from the data and is not part of it. The text after EI
  // appears only if a reader finds the picture's end correctly, and it needs /F1 in the page's
  // resources. The colour space is grey whatever the JPEG holds.
  return "q 400 0 0 400 100 200 cm BI /W " + std::to_string(width) + " /H " + std::to_string(height) +
         " /CS /G /BPC 8 /F " + filters + " ID " + data + "\nEI Q BT /F1 24 Tf 72 700 Td (Inline) Tj ET\n";
}

std::string MakeInlineJpegPdf(const std::string& jpeg, int width, int height, const std::string& filters,
                              bool deflated) {
  QPDF pdf;
  pdf.emptyPDF();
  AddPage(pdf, InlineJpegContent(jpeg, width, height, filters), QPDFObjectHandle::newNull(),
          QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // Applies to the page's content stream as a whole; the inline picture's own encoding inside it
  // is the same either way.
  writer.setStreamDataMode(deflated ? qpdf_s_compress : qpdf_s_uncompress);
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// `jpegA` is an output: it receives the exact bytes stored for the first picture, for comparison
// with what is extracted.
std::string MakeImageExtractionPdf(std::string& jpegA) {
  QPDF pdf;
  pdf.emptyPDF();
  jpegA = MakeTestJpeg(64, 48, 3, 1);
  QPDFObjectHandle imageA = pdf.makeIndirectObject(ImageStream(pdf, jpegA, 64, 48, "/DeviceRGB", "/DCTDecode"));
  QPDFObjectHandle imageB = pdf.makeIndirectObject(
      ImageStream(pdf, Deflate(Samples(60, 50, 3, 2)), 60, 50, "/DeviceRGB", "/FlateDecode"));
  QPDFObjectHandle icon = pdf.makeIndirectObject(
      ImageStream(pdf, Deflate(Samples(20, 20, 3, 3)), 20, 20, "/DeviceRGB", "/FlateDecode"));
  QPDFObjectHandle imageD = pdf.makeIndirectObject(
      ImageStream(pdf, Deflate(Samples(50, 50, 1, 4)), 50, 50, "/DeviceGray", "/FlateDecode"));
  // Filters are undone in array order, so the data is inflated first and the result is the JPEG.
  QPDFObjectHandle imageE = pdf.makeIndirectObject(ImageStream(
      pdf, Deflate(MakeTestJpeg(48, 48, 3, 5)), 48, 48, "/DeviceRGB", "[/FlateDecode /DCTDecode]"));

  QPDFObjectHandle page1 = QPDFObjectHandle::newDictionary();
  page1.replaceKey("/ImA", imageA);
  page1.replaceKey("/ImB", imageB);
  page1.replaceKey("/Icon", icon);
  // One image object is drawn twice at different sizes, so this page has four drawings of three
  // pictures.
  AddPage(pdf,
          "q 128 0 0 96 50 600 cm /ImA Do Q\n"
          "q 120 0 0 100 250 600 cm /ImB Do Q\n"
          "q 20 0 0 20 450 600 cm /Icon Do Q\n"
          "q 64 0 0 48 50 300 cm /ImA Do Q\n",
          page1, QPDFObjectHandle::newNull());

  // This picture is reached only through two nested forms; page 2's own resources name the outer
  // form but not the picture.
  QPDFObjectHandle innerXObjects = QPDFObjectHandle::newDictionary();
  innerXObjects.replaceKey("/ImD", imageD);
  QPDFObjectHandle inner = pdf.makeIndirectObject(
      FormStream(pdf, "q 100 0 0 100 300 300 cm /ImD Do Q\n", innerXObjects));
  QPDFObjectHandle outerXObjects = QPDFObjectHandle::newDictionary();
  outerXObjects.replaceKey("/Fm2", inner);
  QPDFObjectHandle outer = pdf.makeIndirectObject(FormStream(pdf, "/Fm2 Do\n", outerXObjects));
  QPDFObjectHandle page2 = QPDFObjectHandle::newDictionary();
  page2.replaceKey("/Fm1", outer);
  page2.replaceKey("/ImA", imageA);
  page2.replaceKey("/ImE", imageE);
  AddPage(pdf,
          "/Fm1 Do\n"
          "q 64 0 0 48 50 600 cm /ImA Do Q\n"
          "q 96 0 0 96 250 600 cm /ImE Do Q\n",
          page2, QPDFObjectHandle::newNull());

  QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  AddPage(pdf, "BT /F1 24 Tf 72 700 Td (Only text here) Tj ET\n", QPDFObjectHandle::newNull(), font);

  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  // Keeps the first picture identical to `jpegA` and the last one under both its filters.
  writer.setStreamDataMode(qpdf_s_preserve);
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// At most eight different scans are encoded, and pages reuse them in turn: with 10 pages, the
// ninth shows the first scan again. 1275 x 1650 pixels over a Letter page is 150 dots per inch.
// With a count of 0 the page loop never runs, so the modulo by an empty list is not reached.
std::string MakeScannedPdf(int count) {
  QPDF pdf;
  pdf.emptyPDF();
  std::vector<QPDFObjectHandle> scans;
  for (int i = 0; i < std::min(count, 8); ++i)
    scans.push_back(pdf.makeIndirectObject(
        ImageStream(pdf, MakeTestJpeg(1275, 1650, 1, i), 1275, 1650, "/DeviceGray", "/DCTDecode")));
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Scan", scans[static_cast<size_t>(i) % scans.size()]);
    AddPage(pdf, "q 612 0 0 792 0 0 cm /Scan Do Q\n", xobjects, QPDFObjectHandle::newNull());
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.setStreamDataMode(qpdf_s_preserve);
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string EncryptTestPdf(const std::string& bytes, const std::string& userPassword) {
  QPDF pdf;
  // qpdf reads from the caller's bytes without copying them and loads objects as they are needed,
  // so `bytes` has to stay alive until the write is done.
  pdf.processMemoryFile("plain", bytes.data(), bytes.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.setStreamDataMode(qpdf_s_preserve);
  // Revision 6 is AES-256. The one password serves as both user and owner password, and every
  // permission is granted, so opening the file is the only thing it restricts.
  writer.setR6EncryptionParameters(userPassword.c_str(), userPassword.c_str(), true, true, true, true, true, true,
                                   qpdf_r3p_full, true);
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}
