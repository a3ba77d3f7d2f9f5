// PDFs with embedded pictures, made in memory with qpdf, for the image-extraction tests.
#pragma once

#include <cstdint>
#include <string>

// A JPEG of width x height made with libjpeg through qpdf: 1 (grey) or 3 (RGB) components,
// a smooth gradient whose colours depend on `seed`.
std::string MakeTestJpeg(int width, int height, int components, int seed);

// The same made progressive: libjpeg's usual run of scans.
std::string MakeProgressiveJpeg(int width, int height, int components);

// A progressive JPEG of width x height, RGB at the encoder's usual sampling (colour at half the
// size each way; with `fullColour`, at full size) or grey, of a smooth pattern of colours; written
// a row at a time, so only the encoder's coefficients are held while it is made. For pictures of a
// hundred megapixels.
std::string MakeLargeProgressiveJpeg(uint32_t width, uint32_t height, bool grey, bool fullColour = false);

// A one-page PDF drawing the JPEG as a picture of width x height, grey (1 component) or RGB, its
// one filter DCTDecode.
std::string MakeJpegPagePdf(const std::string& jpeg, int width, int height, int components);

// The content of an inline picture holding the JPEG (grey, width x height), its data encoded by the
// first of `filters` ("/DCT", "[/AHx /DCT]", "[/A85 /DCT]", "[/Fl /DCT]", "[/LZW /DCT]" or
// "[/RL /DCT]"), then a line of text.
std::string InlineJpegContent(const std::string& jpeg, int width, int height, const std::string& filters);

// A one-page PDF whose content (stored, or deflated with `deflated`) draws that inline picture.
std::string MakeInlineJpegPdf(const std::string& jpeg, int width, int height, const std::string& filters,
                              bool deflated);

// Three Letter pages:
//  page 1: JPEG A (64 x 48, RGB, DCTDecode); image B (60 x 50 RGB, FlateDecode); a 20 x 20
//          icon (too small to extract); JPEG A drawn a second time.
//  page 2: image D (50 x 50 grey, FlateDecode) inside a form XObject inside another form
//          XObject; JPEG A again; image E (48 x 48, a JPEG under FlateDecode, two filters).
//  page 3: text only.
// The raw JPEG bytes of A are returned in `jpegA`.
std::string MakeImageExtractionPdf(std::string& jpegA);

// A scanned document of `count` Letter pages: each page is one grey JPEG of 1275 x 1650 pixels
// (150 dpi) filling the page, without text; eight different pictures take turns.
std::string MakeScannedPdf(int count);

// The PDF written again with AES-256 encryption under the user password (owner password the same).
std::string EncryptTestPdf(const std::string& bytes, const std::string& userPassword);
