// Filling a form on the worker: text values typed through PDFium's own form filling and read back,
// choices selected by their label, and the filled document saved whole as a copy.
#include "engine/FormFill.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/FileHelpers.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/StoredMarkupReader.h"
#include "engine/WorkerDoc.h"

namespace {

// These values must equal PDFium's own form field type numbers, as FillPage compares them with
// what FPDFAnnot_GetFormFieldType returns.
constexpr int kFieldCombo = 4;
constexpr int kFieldList = 5;
constexpr int kFieldText = 6;
constexpr int kFlagReadOnly = 1 << 0;
// Has PDFium write the whole document anew instead of appending the changes to the original.
constexpr unsigned long kSaveNoIncremental = 2;

const wchar_t kErrRead[] = L"填表时文件读不出来。";
const wchar_t kErrNoForm[] = L"这个文件里没有能填的表格。";
const wchar_t kErrSave[] = L"填好的表格存不下来。";
const wchar_t kErrWrite[] = L"临时文件写不进去。";

struct ByteWriter {
  FPDF_FILEWRITE base;  // first, so PDFium's pointer is also the record's
  std::vector<unsigned char>* bytes;
};

// PDFium hands over the saved file in blocks, in order, and each is appended to the vector.
// Returning 0 would make it abandon the save.
int CollectWriteBlock(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* writer = reinterpret_cast<ByteWriter*>(self);
  const auto* from = static_cast<const unsigned char*>(data);
  writer->bytes->insert(writer->bytes->end(), from, from + size);
  return 1;
}

// Asks for the length first, then for the text. PDFium counts bytes of UTF-16 with the terminator:
// "ab" is 6 bytes, so the buffer holds 4 characters and is cut to 6 / 2 - 1 = 2. A length of 2 or
// less means no name.
std::wstring FieldName(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  unsigned long length = gPdf.FPDFAnnot_GetFormFieldName(form, annot, nullptr, 0);
  if (length <= 2) return std::wstring();
  std::wstring name(length / 2 + 1, L'\0');
  gPdf.FPDFAnnot_GetFormFieldName(form, annot, reinterpret_cast<unsigned short*>(name.data()),
                                  static_cast<unsigned long>(name.size() * 2));
  name.resize(length / 2 - 1);
  return name;
}

// Sizes and cuts its buffer the way FieldName does, for the option at a zero-based index.
std::wstring OptionLabel(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, int index) {
  unsigned long length = gPdf.FPDFAnnot_GetOptionLabel(form, annot, index, nullptr, 0);
  if (length <= 2) return std::wstring();
  std::wstring label(length / 2 + 1, L'\0');
  gPdf.FPDFAnnot_GetOptionLabel(form, annot, index, reinterpret_cast<unsigned short*>(label.data()),
                                static_cast<unsigned long>(label.size() * 2));
  label.resize(length / 2 - 1);
  return label;
}

// Types the value into one widget of a text field (or the edit text of a combo box) and notes the
// field's name when the value read back is not the one typed.
void FillTextField(FPDF_FORMHANDLE form, FPDF_PAGE page, FPDF_ANNOTATION annot, const std::wstring& name,
                   const std::wstring& value, std::wstring& failedName) {
  // A field with several widgets comes here once for each, so a value that is already in place is
  // not typed again.
  if (ReadFormFieldValue(form, annot) == value) return;
  // The order matters: focus picks the field that receives the typing, selecting all makes the new
  // text replace the old instead of joining it, and dropping the focus commits the text to the
  // field. Only then is there a new value to read back.
  gPdf.FORM_SetFocusedAnnot(form, annot);
  gPdf.FORM_SelectAllText(form, page);
  std::wstring text = value;  // zero-terminated by the string itself
  gPdf.FORM_ReplaceSelection(form, page, reinterpret_cast<FPDF_WIDESTRING>(text.c_str()));
  gPdf.FORM_ForceToKillFocus(form);
  // Only the first failing field is kept, since the message names just one. A field that kept
  // "123" of "12345" counts as failing.
  if (!FieldValueTook(value, ReadFormFieldValue(form, annot)) && failedName.empty()) failedName = name;
}

// Selects the first option whose label equals the value exactly. A list box without such an option
// is left as it is, and no failure is noted.
void FillChoice(FPDF_FORMHANDLE form, FPDF_PAGE page, FPDF_ANNOTATION annot, int type, const std::wstring& name,
                const std::wstring& value) {
  int count = gPdf.FPDFAnnot_GetOptionCount(form, annot);
  for (int i = 0; i < count; ++i) {
    if (OptionLabel(form, annot, i) != value) continue;
    // An option that is already selected is left alone, so the field is not changed for nothing.
    if (!gPdf.FPDFAnnot_IsOptionSelected(form, annot, i)) {
      gPdf.FORM_SetFocusedAnnot(form, annot);
      gPdf.FORM_SetIndexSelected(form, page, i, 1);
      gPdf.FORM_ForceToKillFocus(form);
    }
    return;
  }
  // A value typed into a drop-down that is none of its choices: PDFium types it into an editable
  // one; one it takes no text into gets the value from the save afterwards (ApplyFieldValues).
  std::wstring notTyped;
  // The failure goes into a local string that is dropped, so a drop-down that refuses the text
  // does not stop the whole fill.
  if (type == kFieldCombo) FillTextField(form, page, annot, name, value, notTyped);
}

void FillPage(WorkerDoc& doc, int pageIndex, const std::map<std::wstring, std::wstring>& values,
              std::wstring& failedName) {
  FPDF_PAGE page = gPdf.FPDF_LoadPage(doc.document, pageIndex);
  // A page that cannot be loaded is skipped without marking the fill as failed.
  if (!page) return;
  // The form environment has to know the page before fields on it are focused or typed into.
  gPdf.FORM_OnAfterLoadPage(page, doc.form);
  int count = gPdf.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = gPdf.FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    if (gPdf.FPDFAnnot_GetSubtype(annot) == kAnnotWidget) {
      std::wstring name = FieldName(doc.form, annot);
      // A widget without a name matches nothing, even if the map holds an empty key.
      auto found = name.empty() ? values.end() : values.find(name);
      // Read-only fields are passed over silently, even when a value was given for them. Field
      // types other than text, combo and list, such as check boxes, are left alone too.
      if (found != values.end() && !(gPdf.FPDFAnnot_GetFormFieldFlags(doc.form, annot) & kFlagReadOnly)) {
        int type = gPdf.FPDFAnnot_GetFormFieldType(doc.form, annot);
        if (type == kFieldText)
          FillTextField(doc.form, page, annot, name, found->second, failedName);
        else if (type == kFieldCombo || type == kFieldList)
          FillChoice(doc.form, page, annot, type, name, found->second);
      }
    }
    gPdf.FPDFPage_CloseAnnot(annot);
  }
  // The form environment lets go of the page while it still exists; closing the page first would
  // leave it with a dead pointer.
  gPdf.FORM_OnBeforeClosePage(page, doc.form);
  gPdf.FPDF_ClosePage(page);
}

// Loads a document of its own, fills every page, and saves only when no field has failed. Each
// step that fails sets err and returns before the later ones run.
bool FillOnWorker(const std::wstring& path, const SharedBytes& bytes, const std::string& password,
                  const std::map<std::wstring, std::wstring>& values, const std::wstring& outPath,
                  std::wstring& err) {
  WorkerDoc doc;
  doc.path = path;
  doc.bytes = bytes;
  std::optional<std::string> pass;
  // An empty password is passed on as no password at all.
  if (!password.empty()) pass = password;
  // Closes the document on every return path. It is declared after doc and so destroyed before it,
  // while the reference is still good.
  struct Closer {
    WorkerDoc& doc;
    ~Closer() { CloseWorkerDoc(doc); }
  } closer{doc};
  // LoadDocument returns a text that is empty on success; a failure is reported with this file's
  // own message instead.
  if (!LoadDocument(doc, path, pass).empty()) {
    err = kErrRead;
    return false;
  }
  if (!EnsureFormHandle(doc)) {
    err = kErrNoForm;
    return false;
  }
  std::wstring failedName;
  int pages = gPdf.FPDF_GetPageCount(doc.document);
  for (int i = 0; i < pages; ++i) FillPage(doc, i, values, failedName);
  // Checked after all pages but before the save, so a field that refused its value means no output
  // file.
  if (!failedName.empty()) {
    err = L"表格里「" + failedName + L"」这一栏填不进去（可能有字数限制，或者这个文件不许改）。";
    return false;
  }
  std::vector<unsigned char> out;
  // The 1 is the version of PDFium's write interface. The writer and out both live on this stack
  // frame, which outlasts the save call that uses them.
  ByteWriter writer{{1, CollectWriteBlock}, &out};
  // The copy is collected in memory first, so a save that breaks off leaves outPath untouched.
  if (!gPdf.FPDF_SaveAsCopy(doc.document, &writer.base, kSaveNoIncremental)) {
    err = kErrSave;
    return false;
  }
  if (!WriteFileBytes(outPath, out.data(), out.size())) {
    err = kErrWrite;
    return false;
  }
  return true;
}

}  // namespace

std::wstring StripLineBreaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text)
    if (c != L'\r' && c != L'\n') out.push_back(c);
  return out;
}

// "a\r\nb" and "a\rb" both become "ab" and count as equal.
bool FieldValueTook(const std::wstring& wanted, const std::wstring& readBack) {
  return StripLineBreaks(wanted) == StripLineBreaks(readBack);
}

bool FillFormsSync(const std::wstring& path, const SharedBytes& bytes, const std::string& password,
                   const std::map<std::wstring, std::wstring>& values, const std::wstring& outPath,
                   std::wstring& err) {
  // A worker that stops before the job runs answers false without touching err.
  std::wstring message = kErrSave;
  // The lambda captures by reference, which relies on this call blocking until the job is over.
  // Zero stands both for a failed fill and for a job that never ran; in the second case message
  // still holds the save error.
  bool ok = OnWorker<int>([&]() -> int {
              return FillOnWorker(path, bytes, password, values, outPath, message) ? 1 : 0;
            }) != 0;
  // On success err keeps whatever the caller had in it.
  if (!ok) err = message;
  return ok;
}
