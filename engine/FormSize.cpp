#include "engine/FormSize.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <vector>

size_t CountFormFields(const ByteVector& bytes, const std::string& password, size_t limit) {
  if (bytes.empty()) return 0;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("form", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                          password.empty() ? nullptr : password.c_str());
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return 0;
    // A walk with a stack of its own, each object once: a tree of any depth, or one whose kids lead
    // back to their parents, costs no more than its objects.
    std::vector<QPDFObjectHandle> pending{form.getKey("/Fields")};
    std::set<QPDFObjGen> seen;
    size_t count = 0;
    while (!pending.empty() && count <= limit) {
      QPDFObjectHandle list = pending.back();
      pending.pop_back();
      if (!list.isArray()) continue;
      for (QPDFObjectHandle field : list.aitems()) {
        if (!field.isDictionary()) continue;
        if (field.isIndirect() && !seen.insert(field.getObjGen()).second) continue;
        if (++count > limit) break;
        if (field.hasKey("/Kids")) pending.push_back(field.getKey("/Kids"));
      }
    }
    return count;
  } catch (...) {
    return 0;
  }
}

bool FormTooLarge(WorkerDoc& doc) {
  if (!doc.formSized) {
    doc.formSized = true;
    doc.formTooLarge =
        doc.bytes && CountFormFields(*doc.bytes, doc.password, kMaxDocumentFormFields) > kMaxDocumentFormFields;
  }
  return doc.formTooLarge;
}

std::wstring MessageFormTooLarge(const std::wstring& name) {
  return L"「" + name + L"」的表格有一万多栏，只能看，不能在这里填。";
}
