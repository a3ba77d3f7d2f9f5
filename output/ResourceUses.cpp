#include "output/ResourceUses.h"

#include <qpdf/Pl_String.hh>

#include <exception>
#include <set>
#include <utility>
#include <vector>

#include "engine/guards/ContentResources.h"

namespace {

// A name written so that qpdf reads it back as the same bytes: #xx for every byte that is not a
// plain regular character, or is "#".
std::string WrittenName(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  for (unsigned char c : text) {
    if (c > ' ' && c < 0x7F && c != '#' && IsPdfRegular(c)) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The page's content decoded as qpdf joins it before parsing: the streams one after another, a
// line break after each that does not end in one (or is empty), but the last. False where qpdf would read it
// otherwise or say anything about it (a /Contents that is not a stream or streams, data that
// cannot be decoded, a warning).
bool ReadJoinedContent(QPDF& pdf, QPDFObjectHandle contents, std::string& joined) {
  std::vector<QPDFObjectHandle> streams;
  if (contents.isStream()) {
    streams.push_back(contents);
  } else if (contents.isArray() && contents.getArrayNItems() > 0) {
    streams = contents.getArrayAsVector();
    for (QPDFObjectHandle& stream : streams)
      if (!stream.isStream()) return false;
  } else {
    return false;
  }
  const size_t warnings = pdf.numWarnings();
  try {
    bool newline = false;
    for (QPDFObjectHandle& stream : streams) {
      if (newline) joined += '\n';
      const size_t before = joined.size();
      Pl_String sink("content", nullptr, joined);
      if (!stream.pipeStreamData(&sink, 0, qpdf_dl_specialized)) return false;
      newline = joined.size() == before || joined.back() != '\n';
    }
  } catch (std::exception&) {
    return false;
  }
  return pdf.numWarnings() == warnings;
}

}  // namespace

bool ScanResourceUses(std::string_view content, std::string& uses, const ColorComponents& components) {
  uses.clear();
  std::set<std::pair<std::string, std::string>> seen;
  bool sure = true;
  auto use = [&](const std::string& name, std::string_view op) {
    if (name.empty() || !seen.emplace(name, op).second) return;
    uses.append(WrittenName(name)).append(" ").append(op).append("\n");
  };
  const ContentReading reading = ReadContent(
      content,
      [&](const ContentOperation& o) {
        const std::string_view w = o.op;
        const bool byText = w == "Do" || w == "gs" || w == "sh" || w == "cs" || w == "CS" || w == "Tf";
        const bool byName = w == "scn" || w == "SCN" || w == "BDC" || w == "DP";
        if (!byText && !byName && w != "BI") return;
        if (o.ambiguous) {  // which operand names the resource is not sure
          sure = false;
          return;
        }
        if (w == "BI") {
          use(o.Text(0), "cs");  // the color space an inline picture names
        } else if (byText) {
          use(o.Text(w == "Tf" ? 1 : 0), w);
        } else if (const ContentOperand* last = o.Operand(0); last && last->kind == ContentOperand::kName) {
          use(last->text, w);
        }
      },
      components);
  return reading.certain && sure;
}

namespace {

// A form's content as PDFium reads it, put in place of its data (as the page's is): false, with
// nothing changed, when that reading is not certain.
bool StandInForForm(QPDFObjectHandle form, const ContentResources& page, ResourceCleanUp::Form& record) {
  std::string content, uses;
  try {
    Pl_String sink("form", nullptr, content);
    if (!form.pipeStreamData(&sink, 0, qpdf_dl_specialized)) return false;
  } catch (std::exception&) {
    return false;
  }
  if (!ScanResourceUses(content, uses, InlineColorComponents(FormResources(form, page)))) return false;
  record.data = form.getRawStreamData();
  record.filter = form.getDict().getKey("/Filter");
  record.parms = form.getDict().getKey("/DecodeParms");
  form.replaceStreamData(uses, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  record.sure = true;
  return true;
}

}  // namespace

void RemoveUnreferencedResourcesOf(QPDF& pdf, QPDFPageObjectHelper page, ResourceCleanUp& cleanUp) {
  QPDFObjectHandle object = page.getObjectHandle();
  const QPDFObjectHandle contents = object.getKey("/Contents");
  std::string joined, uses;
  // Content that may be read otherwise than PDFium reads it keeps all its resources.
  const ContentResources resources = PageResources(object);
  if (!ReadJoinedContent(pdf, contents, joined) || !ScanResourceUses(joined, uses, InlineColorComponents(resources)))
    return;
  joined.clear();
  joined.shrink_to_fit();
  // qpdf cleans the forms the page draws too, reading their content: each is read here first.
  bool sure = true;
  page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, std::string const&) {
    if (!sure || !form.isStream()) return;
    auto [known, added] = cleanUp.forms.try_emplace(form.getObjGen());
    if (added) {
      try {
        StandInForForm(form, resources, known->second);
      } catch (std::exception&) {  // data qpdf will not hand over or take back: read as it stands
      }
    }
    sure = known->second.sure;
  });
  if (!sure) return;
  QPDFObjectHandle& standIn = cleanUp.standIn;
  if (standIn.isStream())
    standIn.replaceStreamData(uses, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  else
    standIn = QPDFObjectHandle::newStream(&pdf, uses);
  object.replaceKey("/Contents", standIn);
  try {
    page.removeUnreferencedResources();
  } catch (...) {
    object.replaceKey("/Contents", contents);
    throw;
  }
  object.replaceKey("/Contents", contents);
}

void EndResourceCleanUp(QPDF& pdf, ResourceCleanUp& cleanUp) {
  for (auto& [id, form] : cleanUp.forms)
    if (form.sure) pdf.getObjectByObjGen(id).replaceStreamData(form.data, form.filter, form.parms);
  cleanUp.forms.clear();
  if (cleanUp.standIn.isStream()) pdf.replaceObject(cleanUp.standIn.getObjGen(), QPDFObjectHandle::newNull());
  cleanUp.standIn = QPDFObjectHandle();
}
