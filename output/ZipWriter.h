// A ZIP archive built in memory with every entry stored uncompressed, as the Word and Excel
// packages need it. Every entry carries the same fixed time stamp (1 January 1980, 00:00), so the
// same content always gives the same bytes. No ZIP64, no extra fields, no comment.
#pragma once

#include <cstdint>
#include <string>

// CRC-32 as ZIP and PNG use it (reflected polynomial 0xEDB88320).
uint32_t Crc32(const std::string& data);

struct ZipWriter {
  std::string local;      // local headers, names and data, in the order added
  std::string central;    // central directory headers and names, in the same order
  uint32_t entryCount = 0;

  // Appends one entry; the name is UTF-8.
  void AddEntry(const std::string& name, const std::string& data);
  // The whole archive: local part, central directory and end record. Called once, after the
  // last entry.
  std::string Finish();
};
