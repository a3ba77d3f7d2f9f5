/*
 * Finds the resource dictionaries that content draws with and answers lookups in them.
 * PageResources starts the chain at a page, and FormResources derives each nested stream's set
 * from its drawer's, carrying the page's dictionary and key along unchanged. ResourceCategory
 * reads such a set, and InlineColorComponents wraps it as the callback ReadContent uses to size
 * inline picture data.
 */
#include "engine/guards/ContentResources.h"

namespace {

// The components of a color space as PDFium counts them; -1 when not known here.
int Components(QPDFObjectHandle cs) {
  if (cs.isName()) {
    const std::string name = cs.getName();
    if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") return 1;
    if (name == "/DeviceRGB" || name == "/RGB") return 3;
    if (name == "/DeviceCMYK" || name == "/CMYK") return 4;
    return -1;
  }
  if (!cs.isArray() || cs.getArrayNItems() == 0 || !cs.getArrayItem(0).isName()) return -1;
  const std::string family = cs.getArrayItem(0).getName();
  if (family == "/Indexed" || family == "/I" || family == "/Separation" || family == "/CalGray") return 1;
  if (family == "/CalRGB" || family == "/Lab") return 3;
  // One component per colorant name: [/DeviceN [/Cyan /Spot] ...] gives 2.
  if (family == "/DeviceN" && cs.getArrayNItems() > 1 && cs.getArrayItem(1).isArray())
    return cs.getArrayItem(1).getArrayNItems();
  if (family == "/ICCBased" && cs.getArrayNItems() > 1 && cs.getArrayItem(1).isStream()) {
    QPDFObjectHandle n = cs.getArrayItem(1).getDict().getKey("/N");
    if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3 || n.getIntValue() == 4))
      return static_cast<int>(n.getIntValue());
  }
  return -1;
}

}  // namespace

ContentResources PageResources(QPDFObjectHandle page) {
  QPDFObjectHandle at = page;
  // The bound ends the climb when /Parent links form a loop.
  for (int depth = 0; depth < 64 && at.isDictionary(); ++depth) {
    QPDFObjectHandle r = at.getKey("/Resources");
    if (r.isDictionary()) {
      // A direct dictionary has no object number of its own, so the object holding it supplies the
      // key.
      const QPDFObjGen key = r.isIndirect() ? r.getObjGen() : at.getObjGen();
      return {r, r, key, key};
    }
    at = at.getKey("/Parent");
  }
  QPDFObjectHandle none = QPDFObjectHandle::newDictionary();
  return {none, none, QPDFObjGen(), QPDFObjGen()};
}

ContentResources FormResources(QPDFObjectHandle holder, const ContentResources& drawnWith) {
  QPDFObjectHandle r = holder.isStream() ? holder.getDict().getKey("/Resources") : holder.getKey("/Resources");
  // The drawer's key comes along too, so a form without resources compares equal to its drawer.
  if (!r.isDictionary()) return drawnWith;
  return {r, drawnWith.page, r.isIndirect() ? r.getObjGen() : holder.getObjGen(), drawnWith.pageKey};
}

QPDFObjectHandle ResourceCategory(const ContentResources& res, const char* category) {
  QPDFObjectHandle ownDict = res.own, pageDict = res.page;  // qpdf's reads are not const
  QPDFObjectHandle own = ownDict.isDictionary() ? ownDict.getKey(category) : QPDFObjectHandle::newNull();
  if (own.isDictionary()) return own;
  // Equal keys mean `own` is already the page's dictionary, so a second lookup would find nothing
  // new.
  if (res.key == res.pageKey || !pageDict.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle page = pageDict.getKey(category);
  return page.isDictionary() ? page : QPDFObjectHandle::newNull();
}

ColorComponents InlineColorComponents(const ContentResources& res) {
  // `res` is captured by copy, so the callback may outlive the caller's set.
  return [res](const std::string& name) {
    QPDFObjectHandle spaces = ResourceCategory(res, "/ColorSpace");
    if (!spaces.isDictionary()) return 0;
    const std::string key = "/" + name;
    // The two results differ in ReadContent: -1 stops the reading at an unfiltered picture, while
    // 0 keeps its defaults of one bit and one component.
    if (!spaces.hasKey(key)) return name.find('#') != std::string::npos ? -1 : 0;
    QPDFObjectHandle cs = spaces.getKey(key);
    return cs.isNull() ? 0 : Components(cs);
  };
}

std::vector<QPDFObjectHandle> PageContentStreams(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  std::vector<QPDFObjectHandle> streams;
  if (contents.isArray()) {
    for (QPDFObjectHandle item : contents.aitems())
      if (item.isStream()) streams.push_back(item);
  } else if (contents.isStream()) {
    streams.push_back(contents);
  }
  return streams;
}
