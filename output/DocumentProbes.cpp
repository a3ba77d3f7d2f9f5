/*
 * Answers single questions about a PDF by opening it in a fresh QPDF, reading a few dictionary
 * entries and dropping the QPDF on return, so no state lasts between calls. Apart from the
 * document information, the probes open through OpenPdf, which has the page tree's depth checked
 * first. Exceptions from the standard family end in each probe's own catch: the probes that gather
 * a list or map return what they had so far, the others -1 or false.
 */
#include "output/DocumentProbes.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <memory>

#include "engine/EngineRecords.h"
#include "engine/guards/PageTreeDepth.h"
#include "output/TextUtf8.h"

namespace {

// Tested only after a line was added, so a cut list ends at 501 lines, which tells it from a
// complete one of exactly 500.
const size_t kMaxOutlineLines = 500;

// Opens the file in a fresh QPDF with warnings suppressed. Throws what qpdf throws.
std::unique_ptr<QPDF> OpenPdf(const std::wstring& path, const std::string& password = std::string()) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(ToUtf8(path).c_str(), password.empty() ? nullptr : password.c_str());
  // Comes before the callers' getAllPages, which descends the same tree.
  RequirePageTreeWithinDepth(*pdf);
  return pdf;
}

// Writes the children of node in order, each followed at once by its own children one level
// deeper. Recursion follows /First and the loop follows /Next; since a line is added before each
// descent, the line limit bounds the recursion depth too.
void WalkOutline(QPDFObjectHandle node, int depth, const std::map<QPDFObjGen, int>& pageNumbers,
                 std::vector<std::wstring>& lines) {
  if (!node.isDictionary()) return;
  QPDFObjectHandle item = node.getKey("/First");
  while (item.isDictionary()) {
    int page = 0;
    QPDFObjectHandle dest = item.getKey("/Dest");
    if (dest.isArray() && dest.getArrayNItems() > 0) {
      // Pages are matched by object number and generation. A destination that gives the page as an
      // integer, or is a name or string instead of an array, finds no match and keeps 0.
      auto found = pageNumbers.find(dest.getArrayItem(0).getObjGen());
      if (found != pageNumbers.end()) page = found->second;
    }
    QPDFObjectHandle title = item.getKey("/Title");
    std::wstring text = title.isString() ? FromUtf8(title.getUTF8Value()) : std::wstring();
    // A top-level entry "Intro" on the third page gives 0|Intro|3. A title may hold a bar itself,
    // so only the first and the last bar are sure separators.
    lines.push_back(std::to_wstring(depth) + L"|" + text + L"|" + std::to_wstring(page));
    if (lines.size() <= kMaxOutlineLines) WalkOutline(item, depth + 1, pageNumbers, lines);
    // The limit also ends an outline whose /First or /Next links form a loop.
    if (lines.size() > kMaxOutlineLines) return;
    item = item.getKey("/Next");
  }
}

}  // namespace

std::vector<std::wstring> InspectOutline(const std::wstring& path) {
  std::vector<std::wstring> lines;
  try {
    auto pdf = OpenPdf(path);
    std::map<QPDFObjGen, int> pageNumbers;
    // Numbering starts at 1, which leaves 0 free for "no page known".
    int position = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages())
      pageNumbers[page.getObjectHandle().getObjGen()] = ++position;
    WalkOutline(pdf->getRoot().getKey("/Outlines"), 0, pageNumbers, lines);
  } catch (const std::exception&) {
  }
  return lines;
}

std::vector<int> ReadPageRotations(const std::wstring& path, std::wstring& error) {
  std::vector<int> rotations;
  try {
    auto pdf = OpenPdf(path);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
      // getAttribute follows the page tree for an inherited value; false asks it not to copy a
      // shared one into the page.
      QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
      rotations.push_back(rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
    }
  } catch (const std::exception& e) {
    // Nothing clears error on success, so it has to come in empty if the caller uses it to detect
    // a failure.
    error = FromUtf8(e.what());
  }
  return rotations;
}

std::map<std::wstring, std::wstring> ReadFormFieldValues(const std::wstring& path) {
  std::map<std::wstring, std::wstring> values;
  try {
    auto pdf = OpenPdf(path);
    QPDFAcroFormDocumentHelper form(*pdf);
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
      std::wstring name = FromUtf8(field.getFullyQualifiedName());
      std::wstring value;
      // The value of these buttons is the name of a state, so a field without a name as its value
      // reads as switched off.
      if (field.isCheckbox() || field.isRadioButton()) {
        QPDFObjectHandle v = field.getValue();
        value = v.isName() ? FromUtf8(v.getName()) : L"/Off";
      } else {
        value = FromUtf8(field.getValueAsString());
      }
      // Where several fields share a full name, the last one read wins.
      values[name] = value;
    }
  } catch (const std::exception&) {
  }
  return values;
}

int CountOwnImages(const std::wstring& path) {
  try {
    auto pdf = OpenPdf(path);
    auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    // Kept apart from 0, which means there is a first page but it has no such images.
    if (pages.empty()) return -1;
    QPDFObjectHandle resources = pages.at(0).getAttribute("/Resources", false);
    if (!resources.isDictionary()) return 0;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return 0;
    int count = 0;
    for (const std::string& key : xobjects.getKeys())
      if (key.compare(0, 5, "/TsIm") == 0) ++count;
    return count;
  } catch (const std::exception&) {
    return -1;
  }
}

int CountOwnAnnotations(const std::wstring& path) {
  try {
    auto pdf = OpenPdf(path);
    auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    if (pages.empty()) return -1;
    // /Annots is not inheritable, so it is read from the page's own dictionary, unlike /Resources
    // above.
    QPDFObjectHandle annots = pages.at(0).getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) return 0;
    int count = 0;
    for (QPDFObjectHandle annot : annots.aitems())
      if (annot.isDictionary() && annot.hasKey("/TessaroData")) ++count;
    return count;
  } catch (const std::exception&) {
    return -1;
  }
}

int CountPagesWithPassword(const std::wstring& path, const std::string& password, bool& encrypted) {
  encrypted = false;
  try {
    auto pdf = OpenPdf(path, password);
    // Reached only when the open succeeded. A wrong password throws before this, so false together
    // with -1 does not show that the file is unencrypted.
    encrypted = pdf->isEncrypted();
    return static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
  } catch (const std::exception&) {
    return -1;
  }
}

bool HasCropBoxAndFonts(const std::wstring& path, int pageIndex, bool& hasCropBox) {
  hasCropBox = false;
  try {
    auto pdf = OpenPdf(path);
    auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= pages.size()) return false;
    QPDFPageObjectHelper& page = pages.at(static_cast<size_t>(pageIndex));
    // Set before the font checks, so it holds even when the result is false for want of fonts. A
    // box inherited from the page tree does not count here.
    hasCropBox = page.getObjectHandle().getKey("/CropBox").isArray();
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!resources.isDictionary()) return false;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    return fonts.isDictionary() && !fonts.getKeys().empty();
  } catch (const std::exception&) {
    return false;
  }
}

std::wstring ReadInfoString(QPDFObjectHandle info, const std::string& key) {
  if (!info.isDictionary()) return std::wstring();
  QPDFObjectHandle value = info.getKey(key);
  if (!value.isString()) return std::wstring();
  return FromUtf8(value.getUTF8Value());
}

// Cuts the text by position only and does not check for digits. D:YYYYMMDDhhmmssZ comes out as
// YYYY-MM-DD hh:mm: seconds and zone are dropped without converting the time. A bare four-digit
// year loses its prefix and comes back otherwise unchanged.
std::wstring FormatInfoDate(std::wstring s) {
  if (s.compare(0, 2, L"D:") == 0) s.erase(0, 2);
  if (s.size() < 8) return s;
  std::wstring out = s.substr(0, 4) + L"-" + s.substr(4, 2) + L"-" + s.substr(6, 2);
  if (s.size() >= 12) out += L" " + s.substr(8, 2) + L":" + s.substr(10, 2);
  return out;
}

std::wstring ReadInfoDate(QPDFObjectHandle info, const std::string& key) {
  return FormatInfoDate(ReadInfoString(info, key));
}

DocInfoRows ReadDocInfoOfPdf(const std::vector<unsigned char>* bytes, const std::wstring& path,
                             const std::string& password) {
  DocInfoRows rows;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    const char* pw = password.empty() ? nullptr : password.c_str();
    if (bytes) {
      pdf.processMemoryFile("info", reinterpret_cast<const char*>(bytes->data()), bytes->size(), pw);
    } else {
      pdf.processFile(ToUtf8(path).c_str(), pw);
    }
    // Without an /Info dictionary the string readers return empty text, so the rows still appear,
    // with blank values.
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    rows.emplace_back(L"标题", ReadInfoString(info, "/Title"));
    rows.emplace_back(L"作者", ReadInfoString(info, "/Author"));
    rows.emplace_back(L"主题", ReadInfoString(info, "/Subject"));
    rows.emplace_back(L"关键词", ReadInfoString(info, "/Keywords"));
    rows.emplace_back(L"制作软件", ReadInfoString(info, "/Creator"));
    rows.emplace_back(L"生成软件", ReadInfoString(info, "/Producer"));
    rows.emplace_back(L"创建时间", ReadInfoDate(info, "/CreationDate"));
    rows.emplace_back(L"修改时间", ReadInfoDate(info, "/ModDate"));
    rows.emplace_back(L"PDF 版本", FromUtf8(pdf.getPDFVersion()));
    std::wstring protection = L"没有";
    // An encrypted file that opens without a password carries only restrictions on use; if the
    // caller had to pass one, the file needs it to open.
    if (pdf.isEncrypted()) protection = password.empty() ? L"有权限限制" : L"打开要密码";
    rows.emplace_back(L"密码", protection);
  } catch (const std::exception&) {
  }
  return rows;
}

DocInfoRows ReadDocInfo(const Source& source) {
  if (source.isImage || source.blank) return DocInfoRows();
  // Without bytes in memory the pointer is null and the path is opened instead.
  return ReadDocInfoOfPdf(source.bytes.get(), source.path, source.password);
}
