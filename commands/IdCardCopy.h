// Composing the ID card copy: both framed sides cut from their photos at full resolution, placed
// at actual size on a white A4 page and written as a JPEG. Any thread, with its own WIC factory.
#pragma once

#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/IdCardLayout.h"

// One side as the dialog leaves it: the photo (empty path: none) and its frame.
struct IdCardPhoto {
  std::wstring path;
  IdCardFrame frame;
};

enum class IdCardWrite { Done, NoMemory, WriteFailed };

// The side's card picture, kIdCardWidth x kIdCardHeight 24-bit BGR: the photo decoded again (EXIF
// orientation applied), turned by the user's quarter turns, cropped to the frame and scaled.
// False when the photo cannot be read or a step fails.
bool CutIdCardSide(IWICImagingFactory* wic, const IdCardPhoto& side, std::vector<uint8_t>& card);

// Composes the page from the two sides (a side without a photo, or whose photo can no longer be
// read, stays white) and writes it to `file` as a JPEG of quality 0.93. On failure nothing is
// left at `file`.
IdCardWrite WriteIdCardPage(IWICImagingFactory* wic, const IdCardPhoto sides[2], const std::wstring& file);

// A new folder for one copy in the program's temporary folder, named by the process id and the
// tick count ("id-<pid>-<ticks>"); empty when it cannot be made.
std::wstring MakeIdCardFolder();

// The file name of the copy inside its folder.
constexpr const wchar_t* kIdCardFileName = L"身份证复印件.jpg";
