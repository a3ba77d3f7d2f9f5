#include "output/HeavyObjectsAside.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/guards/ObjectWeights.h"
#include "output/SaveBudget.h"
#include "output/TextUtf8.h"

namespace {

std::unique_ptr<QPDF> ReadBytes(const std::string& name, const ByteVector& bytes, const char* password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processMemoryFile(name.c_str(), reinterpret_cast<const char*>(bytes.data()), bytes.size(), password);
  return pdf;
}

}  // namespace

std::optional<bool> HeavyObjectsKnown(const Source& source) {
  // Only for the bytes weighed: a source copied with other bytes in place of these is weighed anew.
  if (!source.bytes || source.weighedBytes != source.bytes) return std::nullopt;
  return source.heavyObjects;
}

std::unique_ptr<QPDF> ReadSourceWithoutHeavyObjects(const Source& source, const char* password) {
  const std::string name = ToUtf8(source.displayName);
  const SharedBytes& bytes = source.bytes;
  std::unique_ptr<QPDF> pdf = ReadBytes(name, *bytes, password);
  if (HeavyObjectsKnown(source) == false) return pdf;
  const std::vector<QPDFObjGen> heavy = FindHeavyObjects(*pdf, *bytes);
  if (heavy.empty()) return pdf;
  ByteVector copy;
  if (!WithObjectsNulled(*bytes, *pdf, heavy, copy)) throw std::runtime_error("an object too large to read");
  pdf.reset();  // its cross-reference may be millions of rows: not held twice
  auto* buffer = new Buffer(copy.size());
  std::memcpy(buffer->getBuffer(), copy.data(), copy.size());
  ByteVector().swap(copy);
  auto read = std::make_unique<QPDF>();
  read->setSuppressWarnings(true);
  read->processInputSource(std::make_shared<BufferInputSource>(name, buffer, true), password);
  return read;
}

bool InPlaceReadable(const Source& source, const char* password, uint64_t valuesLeft) {
  const std::optional<bool> known = HeavyObjectsKnown(source);
  if (known == true) return false;
  std::unique_ptr<QPDF> reading = ReadBytes(ToUtf8(source.displayName), *source.bytes, password);
  if (!known && !FindHeavyObjects(*reading, *source.bytes).empty()) return false;
  // qpdf offers the count of placed objects only through a copy of its cross-reference map
  // (getObjectCount is the highest object number, not the count).
  return InPlaceWriteFits(reading->getXRefTable().size(), valuesLeft);
}
