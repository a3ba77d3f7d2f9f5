// Whole files written by the exports: bytes to a file, and a photo's own bytes to a new name.
#pragma once

#include <cstddef>
#include <string>

#include "engine/EngineRecords.h"
#include "engine/FileHelpers.h"  // WriteFileBytes, used with these

// The source's file as it was opened: from its bytes in memory, else copied from its path
// (replacing what is at the target). False when nothing complete was written.
bool WriteSourceFile(const Source& source, const std::wstring& target);
