#include "output/ContentGroupList.h"

#include <set>

namespace {

// Arrays of a configuration nest no deeper in real documents (an /Order of labelled sub-lists).
constexpr int kMaxConfigurationDepth = 32;

// The content groups an entry of a configuration names, at any depth of its arrays, each once,
// in the order they come.
void CollectGroups(QPDFObjectHandle item, int depth, std::set<QPDFObjGen>& seen, QPDFObjectHandle& list) {
  if (depth > kMaxConfigurationDepth) return;
  if (item.isArray()) {
    for (QPDFObjectHandle inner : item.aitems()) CollectGroups(inner, depth + 1, seen, list);
    return;
  }
  if (item.isDictionary() && item.isIndirect() && item.getKey("/Type").isNameAndEquals("/OCG") &&
      seen.insert(item.getObjGen()).second)
    list.appendItem(item);
}

void CollectConfiguration(QPDFObjectHandle config, std::set<QPDFObjGen>& seen, QPDFObjectHandle& list) {
  if (!config.isDictionary()) return;
  for (const char* key : {"/Order", "/ON", "/OFF", "/Locked", "/RBGroups"})
    CollectGroups(config.getKey(key), 0, seen, list);
  QPDFObjectHandle usage = config.getKey("/AS");
  if (usage.isArray())
    for (QPDFObjectHandle each : usage.aitems())
      if (each.isDictionary()) CollectGroups(each.getKey("/OCGs"), 0, seen, list);
}

}  // namespace

bool MendContentGroupList(QPDFObjectHandle properties) {
  if (!properties.isDictionary()) return false;
  bool mended = false;
  if (!properties.getKey("/D").isDictionary()) {
    properties.replaceKey("/D", QPDFObjectHandle::newDictionary());
    mended = true;
  }
  if (!properties.getKey("/OCGs").isArray()) {
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    std::set<QPDFObjGen> seen;
    CollectConfiguration(properties.getKey("/D"), seen, list);
    QPDFObjectHandle configs = properties.getKey("/Configs");
    if (configs.isArray())
      for (QPDFObjectHandle config : configs.aitems()) CollectConfiguration(config, seen, list);
    properties.replaceKey("/OCGs", list);
    mended = true;
  }
  return mended;
}
