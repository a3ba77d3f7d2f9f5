#include "output/SheetLayout.h"

#include <windows.h>

#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cwchar>
#include <exception>
#include <set>

#include "engine/FormFill.h"
#include "engine/guards/PageTreeDepth.h"
#include "output/InMemoryPdf.h"
#include "output/OutputFiles.h"
#include "output/PageFrame.h"
#include "output/TextUtf8.h"

namespace {

// Whether the widget holds a normal appearance of its own.
bool HasNormalAppearance(QPDFAnnotationObjectHelper& widget) {
  QPDFObjectHandle ap = widget.getAppearanceDictionary();
  QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
  return normal.isStream() || normal.isDictionary();
}

// Whether a widget on one of the pages shows a value whose appearance the viewer draws itself: a
// filled field without an appearance, or any filled field of a form that asks viewers to draw its
// values (/NeedAppearances).
bool ValuesNeedAppearances(const Source& source, const std::set<int32_t>& pageIndexes) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    const char* password = source.password.empty() ? nullptr : source.password.c_str();
    if (source.bytes)
      pdf.processMemoryFile("form", reinterpret_cast<const char*>(source.bytes->data()), source.bytes->size(),
                            password);
    else
      pdf.processFile(ToUtf8(source.path).c_str(), password);
    RequirePageTreeWithinDepth(pdf);
    QPDFAcroFormDocumentHelper forms(pdf);
    if (!forms.hasAcroForm()) return false;
    const bool drawnByViewer = forms.getNeedAppearances();
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (int32_t index : pageIndexes) {
      if (index < 0 || static_cast<size_t>(index) >= pages.size()) continue;
      for (QPDFAnnotationObjectHelper widget : forms.getWidgetAnnotationsForPage(pages[static_cast<size_t>(index)])) {
        QPDFFormFieldObjectHelper field = forms.getFieldForAnnotation(widget);
        if (field.getFieldType() == "/Sig" || field.getValueAsString().empty()) continue;
        if (drawnByViewer || !HasNormalAppearance(widget)) return true;
      }
    }
  } catch (const std::exception&) {
    // A file qpdf cannot read is left to the save pipeline, which reports it.
  }
  return false;
}

// Copies of the sources whose filled fields are drawn by the viewer, with the appearances PDFium
// draws them with (the ones the program shows, in a font that holds their characters) written
// into the file, so flattening draws the values onto the sheets as the window shows them. A source
// PDFium cannot do this for is laid out as it is.
std::vector<Source> WithValueAppearances(const std::vector<Source>& sources, const std::vector<PageItem>& pages) {
  std::map<int32_t, std::set<int32_t>> used;
  for (const PageItem& p : pages) used[p.sourceId].insert(p.pageIndex);
  std::vector<Source> out = sources;
  for (Source& source : out) {
    auto pagesOf = used.find(source.id);
    if (source.isImage || source.blank || pagesOf == used.end() || !ValuesNeedAppearances(source, pagesOf->second))
      continue;
    wchar_t name[96];
    swprintf(name, 96, L"\\sheetform-%lu-%d-%llu.pdf", static_cast<unsigned long>(GetCurrentProcessId()), source.id,
             static_cast<unsigned long long>(GetTickCount64()));
    const std::wstring path = GetTempFolder() + name;
    std::wstring error;
    std::string bytes;
    bool made =
        FillFormsSync(source.path, source.bytes, source.password, {}, path, error) && ReadWholeFile(path, bytes);
    DeleteFileW(path.c_str());
    if (made) source.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  }
  return out;
}

// The appearances PDFium wrote are kept, and the form stops asking viewers to draw its values, so
// flattening draws every value onto the pages. Only a filled text or choice field still without an
// appearance (a source PDFium could not write) gets one drawn by qpdf; check boxes and radio
// buttons of a form that asked for new appearances show the state their value names.
void KeepValueAppearances(QPDF& pdf, QPDFPageDocumentHelper& pageDoc) {
  QPDFAcroFormDocumentHelper forms(pdf);
  if (!forms.hasAcroForm()) return;
  const bool drawnByViewer = forms.getNeedAppearances();
  for (QPDFPageObjectHelper& page : pageDoc.getAllPages())
    for (QPDFAnnotationObjectHelper widget : forms.getWidgetAnnotationsForPage(page)) {
      QPDFFormFieldObjectHelper field = forms.getFieldForAnnotation(widget);
      const std::string type = field.getFieldType();
      if (type == "/Btn") {
        if (drawnByViewer && (field.isCheckbox() || field.isRadioButton())) field.setV(field.getValue());
      } else if ((type == "/Tx" || type == "/Ch") && !HasNormalAppearance(widget)) {
        field.generateAppearance(widget);
      }
    }
  forms.setNeedAppearances(false);
}

}  // namespace

int SheetCount(int pages, SheetMode mode) {
  int n = static_cast<int>(mode);
  return pages <= 0 ? 0 : (pages + n - 1) / n;
}

void SheetSize(SheetMode mode, bool pageLandscape, double& width, double& height) {
  bool landscape = mode == SheetMode::TwoUp || (mode == SheetMode::UnifyA4 && pageLandscape);
  width = landscape ? kA4Long : kA4Short;
  height = landscape ? kA4Short : kA4Long;
}

QPDFObjectHandle::Rectangle SheetSlot(SheetMode mode, double W, double H, int k) {
  const double m = kSheetMargin, g = kSheetHalfGap;
  using R = QPDFObjectHandle::Rectangle;
  switch (mode) {
    case SheetMode::UnifyA4: return R(m, m, W - m, H - m);
    case SheetMode::TwoUp: return k == 0 ? R(m, m, W / 2 - g, H - m) : R(W / 2 + g, m, W - m, H - m);
    case SheetMode::FourUp:
      switch (k) {
        case 0: return R(m, H / 2 + g, W / 2 - g, H - m);
        case 1: return R(W / 2 + g, H / 2 + g, W - m, H - m);
        case 2: return R(m, m, W / 2 - g, H / 2 - g);
        default: return R(W / 2 + g, m, W - m, H / 2 - g);
      }
  }
  return R(m, m, W - m, H - m);
}

bool LayoutPagesToMemory(const std::vector<Source>& sources, const std::vector<PageItem>& pages,
                         const std::vector<MarkupObject>& marks,
                         const std::map<std::wstring, std::wstring>& formValues, int modeValue, SharedBytes& bytes,
                         std::wstring& error) {
  if (modeValue != 1 && modeValue != 2 && modeValue != 4) {
    error = kLayoutFailed;
    return false;
  }
  const SheetMode mode = static_cast<SheetMode>(modeValue);
  try {
    std::string data;
    switch (WriteIntermediatePdf(WithValueAppearances(sources, pages), pages, marks, formValues, L"\\nup-%lu-%llu.pdf",
                                 data, error)) {
      case IntermediateOutcome::SaveFailed: return false;
      case IntermediateOutcome::ReadFailed: error = kLayoutFailed; return false;
      case IntermediateOutcome::Written: break;
    }
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("nup", data.data(), data.size(), nullptr);

    QPDFPageDocumentHelper pageDoc(pdf);
    KeepValueAppearances(pdf, pageDoc);
    pageDoc.flattenAnnotations(0, an_invisible | an_hidden);

    std::vector<QPDFPageObjectHelper> originals = pageDoc.getAllPages();
    std::vector<QPDFObjectHandle> pageForms;
    std::vector<bool> landscape;
    for (QPDFPageObjectHelper& page : originals) {
      pageForms.push_back(page.getFormXObjectForPage(true));
      PageFrame frame = GetPageFrame(page);
      landscape.push_back(frame.width > frame.height);
    }

    const int n = static_cast<int>(mode);
    const int total = static_cast<int>(originals.size());
    std::vector<QPDFObjectHandle> sheets;
    for (int s = 0; s < SheetCount(total, mode); ++s) {
      double W = 0, H = 0;
      SheetSize(mode, landscape[static_cast<size_t>(s * n)], W, H);
      QPDFObjectHandle sheet = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      sheet.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      sheet.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, W, H)));
      QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
      QPDFPageObjectHelper sheetPage(sheet);
      std::string content;
      for (int k = 0; k < n && s * n + k < total; ++k) {
        std::string name = "/TsP" + std::to_string(k);
        QPDFObjectHandle form = pageForms[static_cast<size_t>(s * n + k)];
        xobjects.replaceKey(name, form);
        content += sheetPage.placeFormXObject(form, name, SheetSlot(mode, W, H, k), false, true, true);
      }
      QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/XObject", xobjects);
      sheet.replaceKey("/Resources", resources);
      sheet.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
      sheets.push_back(sheet);
    }
    // The sheets become the whole page tree at once (removing the pages one by one would cost
    // time in proportion to the square of their number).
    QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(sheets));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(sheets.size())));
    for (QPDFObjectHandle& sheet : sheets) sheet.replaceKey("/Parent", tree);
    pdf.getRoot().replaceKey("/Pages", tree);
    pdf.updateAllPagesCache();
    pdf.getRoot().removeKey("/AcroForm");
    bytes = WriteToSharedBytes(pdf);
    return true;
  } catch (const std::exception&) {
    error = kLayoutFailed;
    return false;
  }
}
