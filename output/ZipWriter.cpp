#include "output/ZipWriter.h"

#include <array>

namespace {

constexpr uint16_t kVersion = 20;
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint16_t kDosDate1980 = 0x0021;  // 1 January 1980

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t value = i;
      for (int round = 0; round < 8; ++round) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
      t[i] = value;
    }
    return t;
  }();
  return table;
}

void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

uint32_t Crc32(const std::string& data) {
  const std::array<uint32_t, 256>& table = CrcTable();
  uint32_t value = 0xFFFFFFFFu;
  for (unsigned char b : data) value = table[(value ^ b) & 0xFF] ^ (value >> 8);
  return ~value;
}

void ZipWriter::AddEntry(const std::string& name, const std::string& data) {
  const uint32_t crc = Crc32(data);
  const uint32_t size = static_cast<uint32_t>(data.size());
  const uint32_t nameLength = static_cast<uint32_t>(name.size());
  const uint32_t offset = static_cast<uint32_t>(local.size());

  Put32(local, 0x04034B50u);
  Put16(local, kVersion);
  Put16(local, kUtf8NameFlag);
  Put16(local, 0);  // stored
  Put16(local, 0);  // time
  Put16(local, kDosDate1980);
  Put32(local, crc);
  Put32(local, size);
  Put32(local, size);
  Put16(local, nameLength);
  Put16(local, 0);  // extra field
  local += name;
  local += data;

  Put32(central, 0x02014B50u);
  Put16(central, kVersion);  // made by
  Put16(central, kVersion);  // needed
  Put16(central, kUtf8NameFlag);
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, kDosDate1980);
  Put32(central, crc);
  Put32(central, size);
  Put32(central, size);
  Put16(central, nameLength);
  Put16(central, 0);  // extra field
  Put16(central, 0);  // comment
  Put16(central, 0);  // disk
  Put16(central, 0);  // internal attributes
  Put32(central, 0);  // external attributes
  Put32(central, offset);
  central += name;
  ++entryCount;
}

std::string ZipWriter::Finish() {
  std::string end;
  Put32(end, 0x06054B50u);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, entryCount & 0xFFFF);
  Put16(end, entryCount & 0xFFFF);
  Put32(end, static_cast<uint32_t>(central.size()));
  Put32(end, static_cast<uint32_t>(local.size()));
  Put16(end, 0);
  std::string archive;
  archive.reserve(local.size() + central.size() + end.size());
  archive += local;
  archive += central;
  archive += end;
  return archive;
}
