#include "output/FormValues.h"

#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cwchar>
#include <exception>

#include "engine/guards/Bounds.h"
#include "output/FieldAppearances.h"
#include "output/ForeignCopy.h"
#include "output/TextUtf8.h"

namespace {

// The widget's normal appearance dictionary, or null when it has none.
QPDFObjectHandle NormalAppearances(QPDFObjectHandle widget) {
  if (!widget.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle ap = widget.getKey("/AP");
  if (!ap.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle normal = ap.getKey("/N");
  return normal.isDictionary() ? normal : QPDFObjectHandle::newNull();
}

bool HasAppearanceState(QPDFObjectHandle widget, const std::string& state) {
  QPDFObjectHandle normal = NormalAppearances(widget);
  return normal.isDictionary() && normal.hasKey(state);
}

// Reads a decimal number at the start of `text`; false when none is there.
bool ReadIndex(const wchar_t* text, long long& number) {
  wchar_t* end = nullptr;
  number = std::wcstoll(text, &end, 10);
  return end != text;
}

// The on state a value asks for, or empty when the field is to be left as it is.
std::string ChooseOnState(QPDF& doc, std::vector<QPDFObjectHandle>& pages, bool& pagesRead,
                          const std::wstring& value, bool isCheckbox,
                          const std::vector<QPDFObjectHandle>& widgets) {
  if (value.empty() || value == L"Off") return "/Off";
  long long pageIndex = 0, annotIndex = 0;
  if (value[0] == L'#') {
    if (!ParseWidgetPick(value, pageIndex, annotIndex)) return {};
    if (!pagesRead) {
      pages = doc.getAllPages();
      pagesRead = true;
    }
    if (pageIndex < 0 || pageIndex >= static_cast<long long>(pages.size())) return {};
    QPDFObjectHandle annots = pages[static_cast<size_t>(pageIndex)].getKey("/Annots");
    if (!annots.isArray() || annotIndex < 0 || annotIndex >= annots.getArrayNItems()) return {};
    return OnStateName(annots.getArrayItem(static_cast<int>(annotIndex)));
  }
  std::string named = "/" + ToUtf8(value);
  if (!isCheckbox) return named;
  std::string state = OnStateName(widgets.front());
  for (const QPDFObjectHandle& w : widgets)
    if (HasAppearanceState(w, named)) state = named;
  return state;
}

constexpr int kFieldFlagCombo = 1 << 17;

// A drop-down's value typed by the user that PDFium did not take (it types only into editable
// ones): its /V and no selected choice. Its widgets lose the appearance of the value they showed
// before; the file gets one of the program's own for the new value when it is written
// (WriteFieldAppearances).
void SetTypedComboValue(QPDFAcroFormDocumentHelper& forms, QPDFFormFieldObjectHelper field,
                        const std::wstring& value) {
  const std::string utf8 = ToUtf8(value);
  if (field.getValueAsString() == utf8) return;
  for (const std::string& choice : field.getChoices())
    if (choice == utf8) return;  // a choice: PDFium selected it
  QPDFObjectHandle object = field.getObjectHandle();
  object.replaceKey("/V", QPDFObjectHandle::newUnicodeString(utf8));
  object.removeKey("/I");
  for (QPDFAnnotationObjectHelper widget : forms.getAnnotationsForField(field))
    widget.getObjectHandle().removeKey("/AP");
}

// The node's identity for the visited sets; direct objects have none and are never "seen".
bool FirstVisit(std::set<QPDFObjGen>& visited, QPDFObjectHandle node) {
  if (!node.isIndirect()) return true;
  return visited.insert(node.getObjGen()).second;
}

bool IsBareWidget(QPDFObjectHandle kid) {
  return kid.isDictionary() && kid.getKey("/Subtype").isNameAndEquals("/Widget") &&
         !kid.hasKey("/Kids");
}

void PruneNode(QPDFObjectHandle node, int depth, const std::set<QPDFObjGen>& kept,
               std::set<QPDFObjGen>& visited, PrunedKids* replaced) {
  if (!node.isDictionary() || depth > kMaxFieldTreeDepth || !FirstVisit(visited, node)) return;
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (!kids.isArray()) return;
  QPDFObjectHandle pruned = QPDFObjectHandle::newArray();
  for (QPDFObjectHandle kid : kids.aitems()) {
    bool bare = IsBareWidget(kid);
    if (bare && !kept.count(kid.getObjGen())) continue;
    PruneNode(kid, depth + 1, kept, visited, replaced);
    QPDFObjectHandle grandKids = kid.isDictionary() ? kid.getKey("/Kids") : QPDFObjectHandle::newNull();
    if (bare || !grandKids.isArray() || grandKids.getArrayNItems() > 0) pruned.appendItem(kid);
  }
  if (replaced) replaced->nodes.emplace_back(node, kids);
  node.replaceKey("/Kids", pruned);
}

// Prunes again the nodes an earlier pruning recorded, as PruneNode would: their arrays from the
// file first, then each node in the order the walk finished it, so that a node's kids are pruned
// before it asks whether they have any left.
void PruneRecordedNodes(PrunedKids& pruned, const std::set<QPDFObjGen>& kept) {
  for (auto& [node, kids] : pruned.nodes) node.replaceKey("/Kids", kids);
  for (auto& [node, kids] : pruned.nodes) {
    QPDFObjectHandle fresh = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle kid : kids.aitems()) {
      bool bare = IsBareWidget(kid);
      if (bare && !kept.count(kid.getObjGen())) continue;
      QPDFObjectHandle grandKids = kid.isDictionary() ? kid.getKey("/Kids") : QPDFObjectHandle::newNull();
      if (bare || !grandKids.isArray() || grandKids.getArrayNItems() > 0) fresh.appendItem(kid);
    }
    node.replaceKey("/Kids", fresh);
  }
}

// The partial name (/T) of a field in UTF-8; false when it has none.
bool PartialName(QPDFObjectHandle field, std::string& name) {
  QPDFObjectHandle t = field.isDictionary() ? field.getKey("/T") : QPDFObjectHandle::newNull();
  if (!t.isString()) return false;
  name = t.getUTF8Value();
  return true;
}

// Which source each of the output's top-level fields was copied from, for the fields whose names
// are in `names`: the copy of a source's field is found again through the copier of that source,
// which hands back the object it made when the pages were added. Fields of no known source are
// missing from the map.
std::map<QPDFObjGen, int32_t> FieldSources(QPDF& out, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                                           const std::set<int32_t>& formSources, const std::set<std::string>& names) {
  std::map<QPDFObjGen, int32_t> sources;
  for (int32_t id : formSources) {
    auto doc = docs.find(id);
    if (doc == docs.end() || !doc->second) continue;
    QPDFObjectHandle form = doc->second->getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
    if (!fields.isArray()) continue;
    std::set<QPDFObjGen> copied;
    for (QPDFObjectHandle field : fields.aitems()) {
      std::string name;
      if (!field.isIndirect() || !PartialName(field, name) || !names.count(name)) continue;
      QPDFObjectHandle copy = CopyForeignShallow(out, field, copied);
      if (copy.isIndirect()) sources.emplace(copy.getObjGen(), id);
    }
  }
  return sources;
}

// Top-level fields of several sources that share a name would be one field to other readers, all
// showing one value: every later source's field of a name already taken is renamed to the name
// with "+1", "+2", ... appended, the first such name that no field uses. Fields of one source keep
// their names, and the fields of one source that shared a name share the new name.
void GiveSourcesTheirOwnNames(QPDF& out, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                              const std::set<int32_t>& formSources, QPDFObjectHandle fields) {
  std::vector<QPDFObjectHandle> tops = fields.getArrayAsVector();
  std::vector<std::string> names(tops.size());
  std::vector<bool> named(tops.size(), false);
  std::set<std::string> used, shared;
  for (size_t i = 0; i < tops.size(); ++i) {
    named[i] = PartialName(tops[i], names[i]);
    if (named[i] && !used.insert(names[i]).second) shared.insert(names[i]);
  }
  if (shared.empty()) return;

  std::map<QPDFObjGen, int32_t> sources = FieldSources(out, docs, formSources, shared);
  std::map<std::string, int64_t> owner;                        // name -> the source that keeps it
  std::map<std::pair<int64_t, std::string>, std::string> renamed;  // (source, old name) -> new name
  for (size_t i = 0; i < tops.size(); ++i) {
    if (!named[i] || !shared.count(names[i])) continue;
    auto known = sources.find(tops[i].getObjGen());
    // A field of no known source stands alone.
    int64_t source = known != sources.end() ? known->second : -1 - static_cast<int64_t>(i);
    auto first = owner.emplace(names[i], source).first;
    if (first->second == source) continue;
    auto key = std::make_pair(source, names[i]);
    auto done = renamed.find(key);
    if (done == renamed.end()) {
      std::string name;
      for (int n = 1; name.empty() || used.count(name); ++n) name = names[i] + "+" + std::to_string(n);
      used.insert(name);
      done = renamed.emplace(key, name).first;
    }
    tops[i].replaceKey("/T", QPDFObjectHandle::newUnicodeString(done->second));
  }
}

}  // namespace

std::string OnStateName(QPDFObjectHandle widget) {
  QPDFObjectHandle normal = NormalAppearances(widget);
  if (!normal.isDictionary()) return {};
  for (const std::string& key : normal.getKeys())
    if (key != "/Off") return key;
  return {};
}

bool ParseWidgetPick(const std::wstring& value, long long& pageIndex, long long& annotIndex) {
  if (value.empty() || value[0] != L'#') return false;
  if (!ReadIndex(value.c_str() + 1, pageIndex)) return false;
  annotIndex = 0;
  size_t colon = value.find(L':');
  if (colon != std::wstring::npos && !ReadIndex(value.c_str() + colon + 1, annotIndex)) return false;
  return true;
}

void ApplyFieldValues(QPDF& doc, QPDFAcroFormDocumentHelper& forms,
                      const std::map<std::wstring, std::wstring>& values) {
  std::vector<QPDFObjectHandle> pages;
  bool pagesRead = false;
  std::set<QPDFObjGen> handled;
  for (QPDFFormFieldObjectHelper field : forms.getFormFields()) {
    try {
      const bool combo = field.isChoice() && (field.getFlags() & kFieldFlagCombo);
      if (!field.isCheckbox() && !field.isRadioButton() && !combo) continue;
      auto found = values.find(FromUtf8(field.getFullyQualifiedName()));
      if (found == values.end()) continue;
      if (combo) {
        SetTypedComboValue(forms, field, found->second);
        continue;
      }

      QPDFObjectHandle object = field.getObjectHandle();
      QPDFObjectHandle parent = object.getKey("/Parent");
      if (!object.hasKey("/T") && parent.isDictionary()) object = parent;
      if (!handled.insert(object.getObjGen()).second) continue;

      std::vector<QPDFObjectHandle> widgets;
      QPDFObjectHandle kids = object.getKey("/Kids");
      if (kids.isArray())
        for (QPDFObjectHandle kid : kids.aitems())
          if (kid.isDictionary() && !kid.hasKey("/T")) widgets.push_back(kid);
      if (widgets.empty()) widgets.push_back(object);

      std::string onState =
          ChooseOnState(doc, pages, pagesRead, found->second, field.isCheckbox(), widgets);
      if (onState.empty()) continue;

      object.replaceKey("/V", QPDFObjectHandle::newName(onState));
      for (QPDFObjectHandle& w : widgets) {
        bool shows = onState != "/Off" && HasAppearanceState(w, onState);
        w.replaceKey("/AS", QPDFObjectHandle::newName(shows ? onState : "/Off"));
      }
    } catch (std::exception&) {
      // A broken field keeps what was already set; the others are still handled.
    }
  }
}

void PruneFormKids(QPDF& doc, const std::vector<QPDFPageObjectHelper>& pages,
                   const std::set<int32_t>& keptPages, PrunedKids* pruned) {
  std::set<QPDFObjGen> kept;
  for (int32_t index : keptPages) {
    if (index < 0 || static_cast<size_t>(index) >= pages.size()) continue;
    QPDFPageObjectHelper page = pages[static_cast<size_t>(index)];
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.aitems()) kept.insert(annot.getObjGen());
  }
  if (pruned && pruned->done) {
    PruneRecordedNodes(*pruned, kept);
    return;
  }
  QPDFObjectHandle form = doc.getRoot().getKey("/AcroForm");
  QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
  if (!fields.isArray()) return;
  std::set<QPDFObjGen> visited;
  for (QPDFObjectHandle field : fields.aitems()) PruneNode(field, 0, kept, visited, pruned);
  if (pruned) pruned->done = true;
}

void MergeAcroForms(QPDF& out, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                    const std::set<int32_t>& formSources, const std::set<int32_t>& drawnSources,
                    QPDFObjectHandle into) {
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  std::set<QPDFObjGen> seen;
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(out).getAllPages()) {
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
      QPDFObjectHandle top = annot;
      for (int step = 0; step < kMaxFieldTreeDepth; ++step) {
        QPDFObjectHandle parent = top.getKey("/Parent");
        if (!parent.isDictionary()) break;
        top = parent;
      }
      if (top.isIndirect() && seen.insert(top.getObjGen()).second) fields.appendItem(top);
    }
  }
  if (fields.getArrayNItems() == 0) return;
  GiveSourcesTheirOwnNames(out, docs, formSources, fields);

  QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
  form.replaceKey("/Fields", fields);
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  bool needAppearances = false, drawnNeedAppearances = false;
  for (int32_t id : formSources) {
    auto doc = docs.find(id);
    if (doc == docs.end() || !doc->second) continue;
    QPDF& source = *doc->second;
    QPDFObjectHandle sourceForm = source.getRoot().getKey("/AcroForm");
    if (!sourceForm.isDictionary()) continue;
    QPDFObjectHandle da = sourceForm.getKey("/DA");
    if (!form.hasKey("/DA") && da.isString())
      form.replaceKey("/DA", QPDFObjectHandle::newString(da.getStringValue()));
    QPDFObjectHandle need = sourceForm.getKey("/NeedAppearances");
    if (need.isBool() && need.getBoolValue()) {
      if (!drawnSources.count(id)) needAppearances = true;
      else drawnNeedAppearances = true;
    }
    QPDFObjectHandle dr = sourceForm.getKey("/DR");
    QPDFObjectHandle sourceFonts = dr.isDictionary() ? dr.getKey("/Font") : QPDFObjectHandle::newNull();
    if (!sourceFonts.isDictionary()) continue;
    std::set<QPDFObjGen> copied;
    for (const std::string& key : sourceFonts.getKeys()) {
      if (fonts.hasKey(key)) continue;
      QPDFObjectHandle font = sourceFonts.getKey(key);
      if (!font.isIndirect()) font = source.makeIndirectObject(font);
      fonts.replaceKey(key, CopyForeignShallow(out, font, copied));
    }
  }
  if (!fonts.getKeys().empty()) resources.replaceKey("/Font", fonts);
  form.replaceKey("/DR", resources);
  if (drawnNeedAppearances && !needAppearances) needAppearances = !EveryWidgetHasAppearance(out);
  if (needAppearances) form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
  (into.isInitialized() ? into : out.getRoot()).replaceKey("/AcroForm", out.makeIndirectObject(form));
}
