// Whole files written by the exports: bytes to a file, and a photo's own bytes to a new name.
#pragma once

#include <cstddef>
#include <string>

#include "engine/EngineRecords.h"
#include "engine/FileHelpers.h"  // WriteFileBytes, used with these

// The source's file as it was opened: from its bytes in memory, else copied from its path
// (replacing what is at the target). False when nothing complete was written; a file the target
// could not take whole (a full disk) is not left behind.
bool WriteSourceFile(const Source& source, const std::wstring& target);

// What the multi-file outputs say when the disk took none of their files, or when a split cut
// short removed what it had written.
inline constexpr const wchar_t* kNothingSaved = L"什么也没能存下，可能是磁盘满了。";
