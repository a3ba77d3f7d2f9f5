// Converting one Office file to PDF by driving Microsoft Office or WPS Office through OLE
// Automation (late-bound IDispatch on their application objects). Runs on the conversion thread,
// a single-threaded COM apartment.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "engine/OfficeProcesses.h"

// What the program needs to know of one Office kind (1 Word, 2 Excel, 3 PowerPoint).
struct OfficeKindInfo {
  const wchar_t* progIds[3];    // application objects, tried in this order
  const wchar_t* images[2];     // process image names of the applications
  const wchar_t* collection;    // the application's collection of open documents
  const wchar_t* noApp;         // no application could be created
  const wchar_t* notConverted;  // the application did not make the PDF
};

// The settings of kind 1, 2 or 3; null for any other kind.
const OfficeKindInfo* GetOfficeKindInfo(int kind);

constexpr const wchar_t* kOfficeCannotCopy = L"读不出来。";
constexpr const wchar_t* kOfficeUnknownKind = L"不认识的文件类型。";

// Whether QuitOfficeApp quits the application: with the document count read, only when it is 0
// (documents the user has open keep it running); without a collection or a count, only when the
// program started the application.
bool ShouldQuitOfficeApp(bool haveCollection, bool countRead, long count, bool started);

// An application object and whether the program started its process.
struct OfficeApp {
  IDispatch* app = nullptr;
  bool started = false;
  OfficeApp() = default;
  OfficeApp(const OfficeApp&) = delete;
  OfficeApp& operator=(const OfficeApp&) = delete;
  ~OfficeApp();
};

// One argument of an automation call.
struct AutomationArg {
  enum Kind { Text, Bool, Int, Missing } kind = Missing;
  std::wstring text;
  bool flag = false;
  long number = 0;
};
AutomationArg ArgText(const std::wstring& text);
AutomationArg ArgBool(bool value);
AutomationArg ArgInt(long value);
AutomationArg ArgMissing();

// Calls a member by name with the arguments in source order (passed reversed, as Automation
// wants; a property put carries DISPID_PROPERTYPUT). result may be null; otherwise it receives
// the returned value (the caller clears it). True when Invoke succeeded.
bool InvokeByName(IDispatch* object, WORD flags, const wchar_t* name, const std::vector<AutomationArg>& args,
                  VARIANT* result);
// The property's value as an object (one reference), or null.
IDispatch* GetDispatchProperty(IDispatch* object, const wchar_t* name);

// Creates the first application of the ProgIDs that exists; the processes of the two image
// names that appeared meanwhile go into `processes` at once and mark the application started.
void CreateOfficeApp(const wchar_t* const progIds[3], const wchar_t* const images[2], OfficeProcessSet& processes,
                     OfficeApp& out);
// Quits the application as ShouldQuitOfficeApp decides, then releases it.
void QuitOfficeApp(OfficeApp& app, IDispatch* collection);

// Converts one file to a PDF at `output` (its folder exists). False with `error` set otherwise.
bool ConvertOfficeFileWithApps(const std::wstring& source, const std::wstring& output, std::wstring& error,
                               OfficeProcessSet& processes);
