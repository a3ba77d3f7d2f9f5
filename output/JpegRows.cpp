/*
 * Compresses rows of pixels into a JPEG file through libjpeg's destination hooks, so the
 * compressed bytes pass through one 64 KB buffer on their way to disk. BeginJpegRows opens the
 * file and sets up the compressor, WriteJpegRows feeds it bands up to the promised height,
 * FinishJpegRows ends the stream and CloseJpegRows frees what was made. They share one
 * JpegRowState, which the hooks find again through client_data. Each step that calls the
 * compressor sets its own jump target first, and a jump marks the state broken.
 */
#include "output/JpegRows.h"

#include <windows.h>

#include <csetjmp>
#include <vector>

#include <jpeglib.h>

#include "output/OutputFiles.h"

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the step
// that called into libjpeg, which then fails. Nothing of C++ with a destructor lives between the
// jump's two ends.
struct JpegRowState {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_destination_mgr destination{};
  std::jmp_buf failed;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::vector<JOCTET> buffer = std::vector<JOCTET>(1 << 16);
  bool created = false;  // libjpeg's compressor exists
  bool broken = false;   // a step failed; every later one fails too
  uint32_t width = 0;
  uint32_t rowsLeft = 0;
};

namespace {

JpegRowState& StateOf(j_common_ptr info) { return *static_cast<JpegRowState*>(info->client_data); }

void FailJump(j_common_ptr info) { std::longjmp(StateOf(info).failed, 1); }
void NoMessage(j_common_ptr) {}

bool WriteOut(JpegRowState& s, size_t bytes) {
  const JOCTET* data = s.buffer.data();
  while (bytes > 0) {
    DWORD wrote = 0;
    // WriteFile may take fewer bytes than asked, so the loop goes on from where it stopped; a
    // success that wrote nothing counts as a failure, or the loop would not end.
    if (!WriteFile(s.file, data, static_cast<DWORD>(bytes), &wrote, nullptr) || wrote == 0) return false;
    data += wrote;
    bytes -= wrote;
  }
  return true;
}

void StartDestination(j_compress_ptr info) {
  JpegRowState& s = StateOf(reinterpret_cast<j_common_ptr>(info));
  s.destination.next_output_byte = s.buffer.data();
  s.destination.free_in_buffer = s.buffer.size();
}

boolean EmptyBuffer(j_compress_ptr info) {
  JpegRowState& s = StateOf(reinterpret_cast<j_common_ptr>(info));
  // libjpeg wants the whole buffer written here, whatever free_in_buffer says at that moment.
  if (!WriteOut(s, s.buffer.size())) std::longjmp(s.failed, 1);
  StartDestination(info);
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  JpegRowState& s = StateOf(reinterpret_cast<j_common_ptr>(info));
  // Only the used front of the buffer is left to write: with 60000 of its 65536 bytes free, 5536
  // go out.
  if (!WriteOut(s, s.buffer.size() - s.destination.free_in_buffer)) std::longjmp(s.failed, 1);
}

}  // namespace

JpegRowWriter::JpegRowWriter() = default;
JpegRowWriter::~JpegRowWriter() { CloseJpegRows(*this); }

void CloseJpegRows(JpegRowWriter& writer) {
  if (!writer.state) return;
  JpegRowState& s = *writer.state;
  if (s.created) jpeg_destroy_compress(&s.info);
  if (s.file != INVALID_HANDLE_VALUE) CloseHandle(s.file);
  writer.state.reset();
}

bool BeginJpegRows(const std::wstring& path, uint32_t width, uint32_t height, JpegRowWriter& writer) {
  CloseJpegRows(writer);
  if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return false;
  writer.state = std::make_unique<JpegRowState>();
  JpegRowState& s = *writer.state;
  s.file = CreateOutputFile(path);
  if (s.file == INVALID_HANDLE_VALUE) return false;
  s.info.err = jpeg_std_error(&s.errors);
  // Set before jpeg_create_compress, which clears the struct but keeps err and client_data; dest
  // would be lost, so it is set afterwards.
  s.info.client_data = &s;
  s.errors.error_exit = FailJump;
  s.errors.output_message = NoMessage;
  // Armed before jpeg_create_compress, which can itself fail; created is then still false and
  // CloseJpegRows skips the destroy call.
  if (setjmp(s.failed)) {
    s.broken = true;
    return false;
  }
  jpeg_create_compress(&s.info);
  s.created = true;
  s.destination.init_destination = StartDestination;
  s.destination.empty_output_buffer = EmptyBuffer;
  s.destination.term_destination = TermDestination;
  s.info.dest = &s.destination;
  s.info.image_width = width;
  s.info.image_height = height;
  s.info.input_components = 4;
  s.info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, kJpegRowsQuality, TRUE);
  jpeg_start_compress(&s.info, TRUE);
  s.width = width;
  s.rowsLeft = height;
  return true;
}

bool WriteJpegRows(JpegRowWriter& writer, const uint8_t* pixels, uint32_t stride, uint32_t rows) {
  if (!writer.state || writer.state->broken || !writer.state->created || rows > writer.state->rowsLeft) return false;
  JpegRowState& s = *writer.state;
  // The jump target is set again because the one from BeginJpegRows ended when that function
  // returned.
  if (setjmp(s.failed)) {
    s.broken = true;
    return false;
  }
  if (stride < size_t(s.width) * 4) return false;
  for (uint32_t y = 0; y < rows; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(y) * stride);
    jpeg_write_scanlines(&s.info, &row, 1);
  }
  s.rowsLeft -= rows;
  return true;
}

bool FinishJpegRows(JpegRowWriter& writer) {
  // libjpeg raises an error when it is ended with rows missing, so a short picture is refused
  // first.
  if (!writer.state || writer.state->broken || !writer.state->created || writer.state->rowsLeft != 0) return false;
  JpegRowState& s = *writer.state;
  if (setjmp(s.failed)) {
    s.broken = true;
    return false;
  }
  jpeg_finish_compress(&s.info);
  return true;
}
