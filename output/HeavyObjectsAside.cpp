#include "output/HeavyObjectsAside.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/guards/ObjectWeights.h"

std::unique_ptr<QPDF> ReadSourceWithoutHeavyObjects(const std::string& name, const SharedBytes& bytes,
                                                    const char* password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processMemoryFile(name.c_str(), reinterpret_cast<const char*>(bytes->data()), bytes->size(), password);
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

bool HasHeavyObjects(const std::string& name, const SharedBytes& bytes, const char* password) {
  QPDF weighing;
  weighing.setSuppressWarnings(true);
  weighing.processMemoryFile(name.c_str(), reinterpret_cast<const char*>(bytes->data()), bytes->size(), password);
  return !FindHeavyObjects(weighing, *bytes).empty();
}
