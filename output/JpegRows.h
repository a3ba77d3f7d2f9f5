// JPEG files written with libjpeg-turbo a band of rows at a time, straight to the file, so that
// nothing holds the whole picture: the page images and the long image. (WIC's encoder took five
// times as long for a page under Wine, where the program is tested.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct JpegRowState;  // the encoder and the file, inside JpegRows.cpp

// Quality 92 (of 100), colour at half size each way, as WIC's encoder writes at 0.92.
constexpr int kJpegRowsQuality = 92;

// Begun with the picture's size, fed rows of 32-bit pixels in blue, green, red order (the fourth
// byte unread: drawn pages as they are) top to bottom, then finished. Every step is
// false once one failed (the file could not be made or did not take every byte); a writer that was
// not finished leaves its file for the caller to delete.
struct JpegRowWriter {
  std::unique_ptr<JpegRowState> state;
  JpegRowWriter();
  ~JpegRowWriter();
  JpegRowWriter(const JpegRowWriter&) = delete;
  JpegRowWriter& operator=(const JpegRowWriter&) = delete;
};
bool BeginJpegRows(const std::wstring& path, uint32_t width, uint32_t height, JpegRowWriter& writer);
bool WriteJpegRows(JpegRowWriter& writer, const uint8_t* pixels, uint32_t stride, uint32_t rows);
bool FinishJpegRows(JpegRowWriter& writer);
// Lets go of the encoder and closes the file (also when the writer ends).
void CloseJpegRows(JpegRowWriter& writer);
