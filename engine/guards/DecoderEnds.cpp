#include "engine/guards/DecoderEnds.h"

#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/guards/Bounds.h"

int64_t LzwDataEnd(std::string_view data, bool earlyChange) {
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  const uint32_t early = earlyChange ? 1 : 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  uint64_t at = 0;       // bits read
  uint32_t width = 9;    // of the next code
  uint32_t entries = 0;  // in the table, past the 258 fixed codes
  int64_t previous = -1;  // the code before, -1 at the start and after a clear
  bool gave = false;
  // An entry is added unless the table is full; the width of the codes grows one entry early (or
  // two, with early change) before the table needs it.
  auto add = [&] {
    if (entries + early == 4094) return;
    ++entries;
    if (entries + early == 512 - 258)
      width = 10;
    else if (entries + early == 1024 - 258)
      width = 11;
    else if (entries + early == 2048 - 258)
      width = 12;
  };
  while (at + width <= bits) {
    uint32_t code = 0;
    for (uint32_t i = 0; i < width; ++i, ++at) code = code << 1 | ((bytes[at / 8] >> (7 - at % 8)) & 1u);
    if (code < 256) {
      gave = true;
      if (previous >= 0) add();
      previous = code;
      continue;
    }
    if (code == 256) {
      width = 9;
      entries = 0;
      previous = -1;
      continue;
    }
    if (code == 257) break;
    if (previous < 0) return 0;
    gave = true;  // a code past the table still gives the previous string and one byte
    if (previous >= 258 && static_cast<uint64_t>(previous - 258) >= entries) break;
    add();
    previous = code;
  }
  return gave ? static_cast<int64_t>((at + 7) / 8) : 0;
}

namespace {

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the step
// that called into libjpeg. Nothing of C++ with a destructor lives between the jump's two ends.
struct JpegEnd {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  std::jmp_buf failed;
  bool created = false;
  bool starved = false;  // libjpeg asked for bytes past those given
  std::vector<JSAMPLE> row;
};

JpegEnd& EndOf(j_common_ptr info) { return *static_cast<JpegEnd*>(info->client_data); }
void FailJump(j_common_ptr info) { std::longjmp(EndOf(info).failed, 1); }
void NoMessage(j_common_ptr) {}
void NoWarning(j_common_ptr, int) {}
void NoSource(j_decompress_ptr) {}
// As PDFium's source: the bytes given are all there is; skipping past them is an error.
boolean NoMoreBytes(j_decompress_ptr info) {
  EndOf(reinterpret_cast<j_common_ptr>(info)).starved = true;
  return FALSE;
}
boolean NoResync(j_decompress_ptr, int) { return FALSE; }
void SkipBytes(j_decompress_ptr info, long count) {
  if (count > static_cast<long>(info->src->bytes_in_buffer)) {
    EndOf(reinterpret_cast<j_common_ptr>(info)).starved = true;
    std::longjmp(EndOf(reinterpret_cast<j_common_ptr>(info)).failed, 1);
  }
  info->src->next_input_byte += count;
  info->src->bytes_in_buffer -= static_cast<size_t>(count);
}

enum class JpegOutcome { kEnded, kNoDecoder, kNotHere };

// Decodes the bytes as PDFium's decoder does, to where it stops; `consumed` is then the bytes
// it read. Every libjpeg call is inside the jump's reach, and the JPEG is destroyed on every path.
JpegOutcome DecodeToEnd(JpegEnd& s, const unsigned char* bytes, size_t size, int64_t width, uint64_t samplesLeft,
                        uint64_t& samples, size_t& consumed) {
  s.info.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = FailJump;
  s.errors.output_message = NoMessage;
  s.errors.emit_message = NoWarning;
  s.info.client_data = &s;
  s.source.init_source = NoSource;
  s.source.term_source = NoSource;
  s.source.fill_input_buffer = NoMoreBytes;
  s.source.skip_input_data = SkipBytes;
  s.source.resync_to_restart = NoResync;
  s.source.next_input_byte = bytes;
  s.source.bytes_in_buffer = size;
  // Set between a jump's two ends, so read again after it.
  volatile JpegOutcome outcome = JpegOutcome::kEnded;
  volatile bool header = false;
  if (setjmp(s.failed) == 0) {
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.info.src = &s.source;
    header = jpeg_read_header(&s.info, TRUE) == JPEG_HEADER_OK;
    if (!header) outcome = JpegOutcome::kNoDecoder;
  } else if (!header) {
    // PDFium patches up one kind of header that reads as 65535 rows high, and then decodes it.
    outcome = s.errors.msg_code == JERR_IMAGE_TOO_BIG && s.info.image_height == 0xFFFF ? JpegOutcome::kNotHere
                                                                                         : JpegOutcome::kNoDecoder;
  }
  if (header && outcome == JpegOutcome::kEnded) {
    const uint64_t w = s.info.image_width, h = s.info.image_height, c = static_cast<uint64_t>(s.info.num_components);
    if (width < 0)
      outcome = JpegOutcome::kNotHere;  // PDFium's versions compare it signed or not
    else if (w < static_cast<uint64_t>(width) || w * c == 0 || w * c > UINT32_MAX || w * c * h == 0 ||
        w * c * h > UINT32_MAX)
      outcome = JpegOutcome::kNoDecoder;
    else if (w * c * h > kMaxInlineJpegEndSamples || w * c * h > samplesLeft)
      outcome = JpegOutcome::kNotHere;
    samples = w * c * h;
  }
  if (header && outcome == JpegOutcome::kEnded) {
    // The rows are decoded at an eighth of their size: the bytes consumed are the same (every
    // coefficient is read to be skipped), and it is quicker.
    s.info.scale_num = 1;
    s.info.scale_denom = 8;
    s.info.dct_method = JDCT_IFAST;
    s.info.do_fancy_upsampling = FALSE;
    if (setjmp(s.failed) == 0 && jpeg_start_decompress(&s.info)) {
      s.row.resize(static_cast<size_t>(s.info.output_width) * static_cast<size_t>(s.info.output_components));
      JSAMPROW rows[] = {s.row.data()};
      while (s.info.output_scanline < s.info.output_height)
        if (jpeg_read_scanlines(&s.info, rows, 1) == 0) break;
    }
  }
  consumed = size - s.source.bytes_in_buffer;
  if (s.created) jpeg_destroy_decompress(&s.info);
  return outcome;
}

}  // namespace

int64_t JpegDataEnd(std::string_view data, int64_t width, JpegEndBudget& budget) {
  size_t soi = data.find("\xFF\xD8");
  if (std::min(soi, data.size()) > budget.bytes) return -1;
  budget.bytes -= std::min(soi, data.size());
  if (soi == std::string_view::npos) soi = 0;
  const std::string_view jpeg = data.substr(soi);
  if (jpeg.size() < 2) return 0;
  // PDFium writes an end mark over the last two bytes it is given (the content's last two) before
  // it decodes. The JPEG is decoded first from a part of the bytes: where the decoder stopped well
  // short of that part's end, it did as it would have with all of them (libjpeg reads a few bytes
  // ahead, and chooses its way through the data by the bytes left, up to a few kilobytes).
  constexpr size_t kLeftOver = 8u << 10;
  std::vector<unsigned char> bytes;
  for (size_t part = 16u << 10;; part *= 4) {
    const bool whole = part >= jpeg.size();
    const size_t size = whole ? jpeg.size() : part;
    if (size > budget.bytes) return -1;
    budget.bytes -= size;
    bytes.assign(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(size));
    if (whole) {
      bytes[size - 2] = 0xFF;
      bytes[size - 1] = 0xD9;
    }
    JpegEnd s;
    size_t consumed = 0;
    uint64_t samples = 0;
    const JpegOutcome outcome = DecodeToEnd(s, bytes.data(), size, width, budget.samples, samples, consumed);
    if (!whole && (s.starved || size - consumed < kLeftOver)) continue;
    if (outcome == JpegOutcome::kNotHere) return -1;
    if (outcome == JpegOutcome::kNoDecoder) return 0;
    budget.samples -= samples;
    return static_cast<int64_t>(consumed);
  }
}

JpegEndBudget MakeJpegEndBudget(uint64_t contentBytes) {
  return {contentBytes * 4 + (64u << 20), kMaxInlineJpegEndSamplesTotal};
}
