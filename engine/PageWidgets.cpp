// Form widgets and links of a page.
#include <cstring>
#include <set>
#include <string>

#include "engine/guards/Bounds.h"
#include "engine/PageServices.h"
#include "engine/StoredMarkupReader.h"

namespace {

// These values have to match PDFium's public headers, since they are compared with what its calls
// return: 2 is the hidden bit among an annotation's flags, 0 a document without a form, and 1 to 3
// are action types.
constexpr int kAnnotFlagHidden = 2;
constexpr int kFormTypeNone = 0;
constexpr unsigned long kActionGoTo = 1;
constexpr unsigned long kActionRemoteGoTo = 2;
constexpr unsigned long kActionUri = 3;

// A UTF-16 string from one of PDFium's "length in bytes, then fill" getters.
template <typename Getter>
std::wstring ReadUtf16(Getter get) {
  // The getter reports bytes, with the terminating zero included. "Yes" gives 8: the buffer gets 5
  // units, one to spare, and is then cut to 8 / 2 - 1 = 3. Filling a wstring this way relies on
  // wchar_t being 16 bits wide, as on Windows.
  unsigned long length = get(nullptr, 0);
  if (length < 2) return std::wstring();
  std::wstring buffer(length / 2 + 1, L'\0');
  get(reinterpret_cast<unsigned short*>(buffer.data()), static_cast<unsigned long>(buffer.size() * 2));
  buffer.resize(length / 2 - 1);
  return buffer;
}

std::wstring Utf8ToWide(const std::string& text) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text returns first. As the
  // length is passed explicitly, n counts no terminating zero and the result needs no trimming.
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Turns PDFium's form field type into our kind. Push buttons (1), signatures (7), unknown types
// and the -1 of a failed call return false and leave `kind` as it was, so the caller must drop the
// widget.
bool KindOfFieldType(int type, FormFieldKind& kind) {
  switch (type) {
    case 2: kind = FormFieldKind::CheckBox; return true;
    case 3: kind = FormFieldKind::RadioButton; return true;
    case 4: kind = FormFieldKind::ComboBox; return true;
    case 5: kind = FormFieldKind::ListBox; return true;
    case 6: kind = FormFieldKind::Text; return true;
    default: return false;
  }
}

}  // namespace

int FirstEntryOf(FPDF_PAGE page, FPDF_ANNOTATION annot, int k, AnnotEntriesMet& met) {
  FS_RECTF r{};
  std::array<uint32_t, 4> rect{};
  // The four floats are compared by their bits. Entries whose rectangle can't be read share the
  // all-zero key, which costs them a lookup but doesn't merge them.
  if (gPdf.FPDFAnnot_GetRect(annot, &r)) std::memcpy(rect.data(), &r, sizeof rect);
  if (met.rects.insert(rect).second) return k;  // no entry before it has its /Rect
  // An equal rectangle is only a hint, as two different annotations may lie on the same spot; the
  // index lookup decides. If entries 0 and 3 are the same annotation, k = 3 returns 0. A failed
  // lookup (-1) keeps k, so the entry is treated as its own.
  const int first = gPdf.FPDFPage_GetAnnotIndex(page, annot);
  return first >= 0 && first < k ? first : k;
}

void ReadPageFields(WorkerDoc& doc, int32_t pageIndex, std::vector<FormField>& fields) {
  if (!doc.document || gPdf.FPDF_GetFormType(doc.document) == kFormTypeNone) return;
  FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, pageIndex);
  if (!page) return;
  // Drawn without its form layer, so no widget takes input; a page without widgets has no field,
  // and the form's environment is not made for it.
  FPDF_FORMHANDLE form = nullptr;
  // The tests short-circuit from left to right: a page over the annotation limit isn't put to
  // DrawsPageAnnots at all, and the form environment is made only once the other three have
  // passed.
  if (!PageHasTooManyAnnots(page) && DrawsPageAnnots(&doc, pageIndex, gPdf.FPDFPage_GetAnnotCount(page)) &&
      PageHasWidgets(page))
    form = EnsureFormHandle(doc);
  if (!form || doc.formTooLarge) {  // a form too large to fill is shown only
    gPdf.FPDF_ClosePage(page);
    return;
  }
  // With the page known to the form, PDFium reaches its widgets without any callback of ours and
  // reports their on states and font sizes.
  gPdf.FORM_OnAfterLoadPage(page, form);
  // PDFium converts to whole device units, so the fine grid limits the rounding: a page 612 points
  // wide gets 9792 steps.
  int32_t pw = PageGridLength(gPdf.FPDF_GetPageWidthF(page));
  int32_t ph = PageGridLength(gPdf.FPDF_GetPageHeightF(page));
  size_t kept = 0;
  int count = gPdf.FPDFPage_GetAnnotCount(page);
  AnnotEntriesMet met;  // a widget the page lists more than once is one field
  for (int i = 0; i < count && kept < kMaxFormFields; ++i) {
    FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    FormField field;
    FS_RECTF rect{};
    // The subtype is tested first, so only widgets enter `met`. KindOfFieldType also fills
    // field.kind, which the branches below depend on.
    bool keep = gPdf.FPDFAnnot_GetSubtype(annot) == kAnnotWidget && FirstEntryOf(page, annot, i, met) == i &&
                !(gPdf.FPDFAnnot_GetFlags(annot) & kAnnotFlagHidden) &&
                KindOfFieldType(gPdf.FPDFAnnot_GetFormFieldType(form, annot), field.kind) &&
                gPdf.FPDFAnnot_GetRect(annot, &rect);
    if (keep) {
      field.rect = PageRectToFractions(page, rect.left, rect.top, rect.right, rect.bottom, pw, ph);
      field.name = ReadUtf16([&](unsigned short* b, unsigned long n) {
        return gPdf.FPDFAnnot_GetFormFieldName(form, annot, b, n);
      });
      field.value = ReadUtf16([&](unsigned short* b, unsigned long n) {
        return gPdf.FPDFAnnot_GetFormFieldValue(form, annot, b, n);
      });
      if (field.kind == FormFieldKind::CheckBox || field.kind == FormFieldKind::RadioButton) {
        std::wstring state = ReadAppearanceState(annot);
        // Either source is enough: PDFium's own answer, or an appearance state that is neither
        // empty nor "Off".
        field.checked = gPdf.FPDFAnnot_IsChecked(form, annot) || (!state.empty() && state != L"Off");
        field.exportValue = ReadUtf16([&](unsigned short* b, unsigned long n) {
          return gPdf.FPDFAnnot_GetFormFieldExportValue(form, annot, b, n);
        });
        // Buttons of one group share a name, so one without an export value gets a value from its
        // position: entry 5 of page index 2 becomes "#2:5".
        if (field.exportValue.empty())
          field.exportValue = L"#" + std::to_wstring(pageIndex) + L":" + std::to_wstring(i);
      } else if (field.kind == FormFieldKind::ComboBox || field.kind == FormFieldKind::ListBox) {
        int options = gPdf.FPDFAnnot_GetOptionCount(form, annot);
        // A count of -1, PDFium's answer on failure, simply skips the loop.
        if (options > kMaxFieldOptions) options = kMaxFieldOptions;
        for (int j = 0; j < options; ++j) {
          std::wstring label = ReadUtf16([&](unsigned short* b, unsigned long n) {
            return gPdf.FPDFAnnot_GetOptionLabel(form, annot, j, b, n);
          });
          // A selected option's label replaces the value read above; with several selected, the
          // last one stays. The label has to be copied here, before it is moved into the options.
          if (gPdf.FPDFAnnot_IsOptionSelected(form, annot, j)) field.value = label;
          field.options.push_back(std::move(label));
        }
      }
      int flags = gPdf.FPDFAnnot_GetFormFieldFlags(form, annot);
      // The PDF standard counts flag bits from 1, so its bits 1, 13 and 14 are shifts 0, 12 and
      // 13.
      field.readOnly = (flags & (1 << 0)) != 0;
      field.multiline = (flags & (1 << 12)) != 0;
      field.password = (flags & (1 << 13)) != 0;
      float size = 0;
      field.fontSize = gPdf.FPDFAnnot_GetFontSize(form, annot, &size) ? size : 0.0f;
      // A field without a name is dropped and doesn't count towards kMaxFormFields.
      if (!field.name.empty()) {
        fields.push_back(std::move(field));
        ++kept;
      }
    }
    gPdf.FPDFPage_CloseAnnot(annot);
  }
  // Pairs with FORM_OnAfterLoadPage and must come while the page is still open.
  gPdf.FORM_OnBeforeClosePage(page, form);
  gPdf.FPDF_ClosePage(page);
}

void ReadPageLinks(WorkerDoc& doc, int32_t pageIndex, std::vector<PageLink>& links, bool* annotsLeftOut) {
  if (!doc.document) return;
  FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, pageIndex);
  // Set only when the page loads; otherwise the caller's value stays as it was.
  if (page && annotsLeftOut)
    *annotsLeftOut = !DrawsPageAnnots(&doc, pageIndex, gPdf.FPDFPage_GetAnnotCount(page));
  if (!page) return;
  int32_t pw = PageGridLength(gPdf.FPDF_GetPageWidthF(page));
  int32_t ph = PageGridLength(gPdf.FPDF_GetPageHeightF(page));
  size_t annotLinks = 0;
  int position = 0;
  FPDF_LINK link = nullptr;
  std::set<FPDF_LINK> met;  // a link is its annotation's dictionary: one the page lists more than once is one link
  // The limit counts links kept, not links looked at.
  while (annotLinks < kMaxLinkAnnots && gPdf.FPDFLink_Enumerate(page, &position, &link)) {
    FS_RECTF rect{};
    if (!link || !met.insert(link).second || !gPdf.FPDFLink_GetAnnotRect(link, &rect)) continue;
    PageLink entry;
    entry.rects.push_back(PageRectToFractions(page, rect.left, rect.top, rect.right, rect.bottom, pw, ph));
    FPDF_ACTION action = gPdf.FPDFLink_GetAction(link);
    const unsigned long type = action ? gPdf.FPDFAction_GetType(action) : 0;
    // PDFium hands out a go-to of another file's destination as the link's own, but its page
    // number names a page of that file: such a link leads to no page here.
    FPDF_DEST dest = type == kActionRemoteGoTo ? nullptr : gPdf.FPDFLink_GetDest(doc.document, link);
    if (dest) {
      // PDFium gives -1 for a destination it can't match to a page; the entry then has no target
      // and is dropped below.
      entry.destPage = gPdf.FPDFDest_GetDestPageIndex(doc.document, dest);
    } else if (type == kActionGoTo) {
      if (FPDF_DEST actionDest = gPdf.FPDFAction_GetDest(doc.document, action))
        entry.destPage = gPdf.FPDFDest_GetDestPageIndex(doc.document, actionDest);
    } else if (type == kActionUri) {
      unsigned long length = gPdf.FPDFAction_GetURIPath(doc.document, action, nullptr, 0);
      // The length includes the terminating zero, so 1 means an empty URI. The upper bound is
      // checked before the buffer is allocated.
      if (length > 1 && length < kMaxUriBytes) {
        std::string uri(length, '\0');
        gPdf.FPDFAction_GetURIPath(doc.document, action, uri.data(), length);
        uri.resize(length - 1);
        entry.uri = Utf8ToWide(uri);
      }
    }
    if (entry.destPage >= 0 || !entry.uri.empty()) {
      links.push_back(std::move(entry));
      ++annotLinks;
    }
  }
  // Second source: addresses PDFium recognises in the page's text. They aren't compared with the
  // annotation links, so an address that is both printed and annotated can be listed twice.
  FPDF_TEXTPAGE text = gPdf.FPDFText_LoadPage(page);
  if (text) {
    FPDF_PAGELINK web = gPdf.FPDFLink_LoadWebLinks(text);
    if (web) {
      int count = gPdf.FPDFLink_CountWebLinks(web);
      if (count > kMaxWebLinks) count = kMaxWebLinks;
      for (int i = 0; i < count; ++i) {
        // Unlike the URI getter above, this one counts 16-bit units, again with the terminating
        // zero.
        int units = gPdf.FPDFLink_GetURL(web, i, nullptr, 0);
        if (units < 2 || units > static_cast<int>(kMaxUriBytes)) continue;
        std::wstring url(static_cast<size_t>(units), L'\0');
        gPdf.FPDFLink_GetURL(web, i, reinterpret_cast<unsigned short*>(url.data()), units);
        url.resize(static_cast<size_t>(units) - 1);
        PageLink entry;
        entry.uri = std::move(url);
        // An address broken across lines has several rectangles; they stay together in one entry.
        int rects = gPdf.FPDFLink_CountRects(web, i);
        if (rects > kMaxWebLinkRects) rects = kMaxWebLinkRects;
        for (int r = 0; r < rects; ++r) {
          double left = 0, top = 0, right = 0, bottom = 0;
          if (gPdf.FPDFLink_GetRect(web, i, r, &left, &top, &right, &bottom))
            entry.rects.push_back(PageRectToFractions(page, left, top, right, bottom, pw, ph));
        }
        if (!entry.rects.empty()) links.push_back(std::move(entry));
      }
      // Closed in reverse order of opening, as the web links are built on the text page and that
      // on the page.
      gPdf.FPDFLink_CloseWebLinks(web);
    }
    gPdf.FPDFText_ClosePage(text);
  }
  gPdf.FPDF_ClosePage(page);
}
