/*
 * Converts Word, Excel and PowerPoint files to PDF by driving an installed Office or WPS program
 * through COM automation. ConvertOfficeFileWithApps copies the source beside the output, has
 * CreateOfficeApp start or reach a program, runs the converter for the kind, and lets
 * QuitOfficeApp decide whether the program goes. Methods and properties are called by name through
 * InvokeWithVariants. The program may have been running before, so changed settings are put back
 * and it is left alone while it holds other documents. The calling thread must have COM
 * initialised, since nothing here does that.
 */
#include "engine/OfficeAutomation.h"

#include <oleauto.h>

#include "engine/FileHelpers.h"
#include "engine/OfficeConversion.h"

namespace {

// Indexed by kind minus 1, so the order Word, Excel, PowerPoint must match the kind numbers that
// ConvertOfficeFileWithApps tests. Program names are tried from left to right, Microsoft Office
// before WPS.
const OfficeKindInfo kKinds[3] = {
    {{L"Word.Application", L"KWps.Application", L"wps.Application"},
     {L"WINWORD.EXE", L"wps.exe"},
     L"Documents",
     L"打开 Word 文件要电脑上装了 Microsoft Office 或 WPS。",
     L"Word 没能把它转成 PDF（文件可能有密码或已损坏）。"},
    {{L"Excel.Application", L"KET.Application", L"et.Application"},
     {L"EXCEL.EXE", L"et.exe"},
     L"Workbooks",
     L"打开 Excel 文件要电脑上装了 Microsoft Office 或 WPS。",
     L"Excel 没能把它转成 PDF（文件可能有密码或已损坏）。"},
    {{L"PowerPoint.Application", L"KWPP.Application", L"wpp.Application"},
     {L"POWERPNT.EXE", L"wpp.exe"},
     L"Presentations",
     L"打开 PPT 文件要电脑上装了 Microsoft Office 或 WPS。",
     L"PowerPoint 没能把它转成 PDF（文件可能有密码或已损坏）。"},
};

// Given to Open as the document's password: a protected file then fails at once instead of
// showing the application's password prompt, which nobody would see.
constexpr const wchar_t* kDummyPassword = L"~";

// A VARIANT cleared when it goes.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  // A copy would share the same string or object pointer, and both destructors would free it.
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

// Overwrites v without clearing it, so v must own nothing yet; the BSTR made here then belongs to
// v and goes with VariantClear.
void Fill(const AutomationArg& arg, VARIANT& v) {
  VariantInit(&v);
  switch (arg.kind) {
    case AutomationArg::Text:
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(arg.text.data(), static_cast<UINT>(arg.text.size()));
      break;
    case AutomationArg::Bool:
      v.vt = VT_BOOL;
      v.boolVal = arg.flag ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case AutomationArg::Int:
      v.vt = VT_I4;
      v.lVal = arg.number;
      break;
    case AutomationArg::Missing:
      // COM's mark for an optional argument left out, which keeps the arguments after it in their
      // positions.
      v.vt = VT_ERROR;
      v.scode = DISP_E_PARAMNOTFOUND;
      break;
  }
}

// The arguments must already stand last first, as IDispatch::Invoke expects them, and they stay
// the caller's to clear. A null object or an unknown name gives false, so callers can pass on an
// object they failed to get without testing it.
bool InvokeWithVariants(IDispatch* object, WORD flags, const wchar_t* name, std::vector<VARIANT>& reversed,
                        VARIANT* result) {
  if (!object) return false;
  DISPID id = 0;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.cArgs = static_cast<UINT>(reversed.size());
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  // A property write has to name its value argument DISPID_PROPERTYPUT, or Invoke refuses it.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.cNamedArgs = 1;
    params.rgdispidNamedArgs = &putId;
  }
  EXCEPINFO error{};
  UINT badArg = 0;
  HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &error, &badArg);
  // The strings of a filled-in EXCEPINFO are the caller's to free; SysFreeString accepts the nulls
  // left when there was no exception.
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  return SUCCEEDED(hr);
}

// A property read kept to be written back later; `read` tells whether it returned a value.
struct KeptProperty {
  Variant value;
  bool read = false;
};

void Keep(IDispatch* app, const wchar_t* name, KeptProperty& kept) {
  kept.read = InvokeByName(app, DISPATCH_PROPERTYGET, name, {}, &kept.value.v);
}

void Restore(IDispatch* app, const wchar_t* name, KeptProperty& kept) {
  if (!kept.read) return;
  std::vector<VARIANT> args(1);
  VariantInit(&args[0]);
  // args gets a copy of its own, so clearing it below leaves the value in kept intact.
  VariantCopy(&args[0], &kept.value.v);
  InvokeWithVariants(app, DISPATCH_PROPERTYPUT, name, args, nullptr);
  VariantClear(&args[0]);
}

void Put(IDispatch* app, const wchar_t* name, const AutomationArg& value) {
  InvokeByName(app, DISPATCH_PROPERTYPUT, name, {value}, nullptr);
}

// Calls a method that must return an object; the object (one reference) or null.
IDispatch* CallForObject(IDispatch* object, const wchar_t* name, const std::vector<AutomationArg>& args) {
  Variant result;
  if (!InvokeByName(object, DISPATCH_METHOD, name, args, &result.v)) return nullptr;
  if (result.v.vt != VT_DISPATCH || !result.v.pdispVal) return nullptr;
  IDispatch* found = result.v.pdispVal;
  // result releases its reference when it goes out of scope, so the returned pointer needs one of
  // its own, which the caller gives back with ReleaseOne.
  found->AddRef();
  return found;
}

bool Call(IDispatch* object, const wchar_t* name, const std::vector<AutomationArg>& args) {
  Variant ignored;
  return InvokeByName(object, DISPATCH_METHOD, name, args, &ignored.v);
}

bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ReleaseOne(IDispatch*& object) {
  if (object) object->Release();
  object = nullptr;
}

// documents goes back to the caller with its reference, even when Open failed, because
// QuitOfficeApp counts the files still open through it.
bool ConvertWord(IDispatch* app, const std::wstring& copy, const std::wstring& output, IDispatch*& documents) {
  KeptProperty alerts, security;
  Keep(app, L"DisplayAlerts", alerts);
  Keep(app, L"AutomationSecurity", security);
  Put(app, L"DisplayAlerts", ArgInt(0));
  Put(app, L"AutomationSecurity", ArgInt(3));  // macros disabled
  documents = GetDispatchProperty(app, L"Documents");
  bool exported = false;
  IDispatch* document = CallForObject(
      documents, L"Open", {ArgText(copy), ArgBool(false), ArgBool(true), ArgBool(false), ArgText(kDummyPassword)});
  if (document) {
    // The chain stops at the first method that succeeds; a program that lacks one of them fails at
    // the name lookup, and the next is tried.
    exported = Call(document, L"ExportAsFixedFormat", {ArgText(output), ArgInt(17)}) ||
               Call(document, L"SaveAs2", {ArgText(output), ArgInt(17)}) ||
               Call(document, L"SaveAs", {ArgText(output), ArgInt(17)});
    Call(document, L"Close", {ArgBool(false)});
    ReleaseOne(document);
  }
  // Reached when Open or the export failed too, because the same program may go on running with
  // these settings.
  Restore(app, L"AutomationSecurity", security);
  Restore(app, L"DisplayAlerts", alerts);
  return exported;
}

bool ConvertExcel(IDispatch* app, const std::wstring& copy, const std::wstring& output, IDispatch*& workbooks) {
  KeptProperty alerts, security;
  Keep(app, L"DisplayAlerts", alerts);
  Keep(app, L"AutomationSecurity", security);
  Put(app, L"DisplayAlerts", ArgBool(false));
  // The same value as for Word, where it disables macros; it has to be set before Open to cover
  // the file being opened.
  Put(app, L"AutomationSecurity", ArgInt(3));
  workbooks = GetDispatchProperty(app, L"Workbooks");
  bool exported = false;
  // ArgMissing fills the fourth place so that the password lands in the fifth.
  IDispatch* workbook = CallForObject(
      workbooks, L"Open", {ArgText(copy), ArgInt(0), ArgBool(true), ArgMissing(), ArgText(kDummyPassword)});
  if (workbook) {
    exported = Call(workbook, L"ExportAsFixedFormat", {ArgInt(0), ArgText(output)});
    Call(workbook, L"Close", {ArgBool(false)});
    ReleaseOne(workbook);
  }
  Restore(app, L"AutomationSecurity", security);
  Restore(app, L"DisplayAlerts", alerts);
  return exported;
}

bool ConvertPowerPoint(IDispatch* app, const std::wstring& copy, const std::wstring& output,
                       IDispatch*& presentations) {
  KeptProperty security;
  Keep(app, L"AutomationSecurity", security);
  Put(app, L"AutomationSecurity", ArgInt(3));
  presentations = GetDispatchProperty(app, L"Presentations");
  // PowerPoint's Open has no password argument, so the password rides on the path: source.pptx
  // becomes source.pptx::~::.
  std::wstring withPassword = copy + L"::" + kDummyPassword + L"::";
  IDispatch* presentation =
      CallForObject(presentations, L"Open", {ArgText(withPassword), ArgInt(-1), ArgInt(0), ArgInt(0)});
  if (!presentation)  // WPS does not take the password suffix
    presentation = CallForObject(presentations, L"Open", {ArgText(copy), ArgInt(-1), ArgInt(0), ArgInt(0)});
  bool exported = false;
  if (presentation) {
    exported = Call(presentation, L"SaveAs", {ArgText(output), ArgInt(32)});
    Call(presentation, L"Close", {});
    ReleaseOne(presentation);
  }
  Restore(app, L"AutomationSecurity", security);
  return exported;
}

}  // namespace

const OfficeKindInfo* GetOfficeKindInfo(int kind) { return kind >= 1 && kind <= 3 ? &kKinds[kind - 1] : nullptr; }

// A readable count decides alone: 0 means quit, even if the program was running before, and 2
// means leave it. Without a count, only a program noted as started is quit.
bool ShouldQuitOfficeApp(bool haveCollection, bool countRead, long count, bool started) {
  if (haveCollection && countRead && count >= 0) return count == 0;
  return started;
}

OfficeApp::~OfficeApp() {
  if (app) app->Release();
}

AutomationArg ArgText(const std::wstring& text) {
  AutomationArg a;
  a.kind = AutomationArg::Text;
  a.text = text;
  return a;
}

AutomationArg ArgBool(bool value) {
  AutomationArg a;
  a.kind = AutomationArg::Bool;
  a.flag = value;
  return a;
}

AutomationArg ArgInt(long value) {
  AutomationArg a;
  a.kind = AutomationArg::Int;
  a.number = value;
  return a;
}

AutomationArg ArgMissing() { return AutomationArg{}; }

bool InvokeByName(IDispatch* object, WORD flags, const wchar_t* name, const std::vector<AutomationArg>& args,
                  VARIANT* result) {
  std::vector<VARIANT> reversed(args.size());
  // Arguments a, b, c land in slots 2, 1, 0.
  for (size_t i = 0; i < args.size(); ++i) Fill(args[i], reversed[args.size() - 1 - i]);
  bool ok = InvokeWithVariants(object, flags, name, reversed, result);
  for (VARIANT& v : reversed) VariantClear(&v);
  return ok;
}

IDispatch* GetDispatchProperty(IDispatch* object, const wchar_t* name) {
  Variant result;
  if (!InvokeByName(object, DISPATCH_PROPERTYGET, name, {}, &result.v)) return nullptr;
  if (result.v.vt != VT_DISPATCH || !result.v.pdispVal) return nullptr;
  IDispatch* found = result.v.pdispVal;
  found->AddRef();
  return found;
}

void CreateOfficeApp(const wchar_t* const progIds[3], const wchar_t* const images[2], OfficeProcessSet& processes,
                     OfficeApp& out) {
  const uint64_t since = FileTimeNow();
  // Must be taken before any program is created: an id found only in the later set is what marks
  // the program as started, and QuitOfficeApp falls back on that mark.
  std::set<DWORD> before = FindProcessIds(images[0], images[1]);
  for (int i = 0; i < 3 && progIds[i]; ++i) {
    CLSID clsid{};
    // An unregistered name means that program cannot be had here, so the next one is tried; a
    // failed creation moves on in the same way.
    if (FAILED(CLSIDFromProgID(progIds[i], &clsid))) continue;
    ReleaseOne(out.app);
    void* created = nullptr;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &created)) && created) {
      out.app = static_cast<IDispatch*>(created);
      break;
    }
  }
  if (!out.app) return;
  std::set<DWORD> after = FindProcessIds(images[0], images[1]);
  const uint64_t until = FileTimeNow();
  for (DWORD pid : after)
    if (!before.count(pid)) out.started = true;
  NoteStartedProcesses(before, after, since, until, processes);
}

// collection may be null, and then app.started decides. Otherwise it must still be alive here, so
// the caller releases it only afterwards.
void QuitOfficeApp(OfficeApp& app, IDispatch* collection) {
  if (!app.app) return;
  bool countRead = false;
  long count = 0;
  if (collection) {
    Variant value;
    // The value may arrive in another type, so it is converted to a long first; a failed
    // conversion leaves the count unread.
    if (InvokeByName(collection, DISPATCH_PROPERTYGET, L"Count", {}, &value.v) &&
        SUCCEEDED(VariantChangeType(&value.v, &value.v, 0, VT_I4))) {
      countRead = true;
      count = value.v.lVal;
    }
  }
  if (ShouldQuitOfficeApp(collection != nullptr, countRead, count, app.started)) Call(app.app, L"Quit", {});
  ReleaseOne(app.app);
}

bool ConvertOfficeFileWithApps(const std::wstring& source, const std::wstring& output, std::wstring& error,
                               OfficeProcessSet& processes) {
  const int kind = GetOfficeKind(source);
  size_t slash = output.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? std::wstring() : output.substr(0, slash + 1);
  std::wstring extension = GetLowerExtension(source);
  // For an output of C:\t\out.pdf and a docx source, the copy is C:\t\source.docx. The programs
  // open this copy, not the user's file.
  std::wstring copy = folder + L"source" + (extension.empty() ? L"" : L"." + extension);
  if (!CopyFileW(source.c_str(), copy.c_str(), FALSE)) {
    error = kOfficeCannotCopy;
    return false;
  }
  bool ok = false;
  try {
    const OfficeKindInfo* info = GetOfficeKindInfo(kind);
    if (!info) {
      error = kOfficeUnknownKind;
    } else {
      OfficeApp app;
      CreateOfficeApp(info->progIds, info->images, processes, app);
      if (!app.app) {
        error = info->noApp;
      } else {
        IDispatch* collection = nullptr;
        bool called = kind == 1   ? ConvertWord(app.app, copy, output, collection)
                      : kind == 2 ? ConvertExcel(app.app, copy, output, collection)
                                  : ConvertPowerPoint(app.app, copy, output, collection);
        QuitOfficeApp(app, collection);
        ReleaseOne(collection);
        // A call can report success without leaving a file, so the output itself is looked for.
        ok = called && FileExists(output);
        if (!ok) error = info->notConverted;
      }
    }
  } catch (...) {
    DeleteFileW(copy.c_str());
    throw;
  }
  DeleteFileW(copy.c_str());
  return ok;
}
