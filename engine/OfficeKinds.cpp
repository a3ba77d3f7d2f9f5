// Which files are Office files, and leaving them out of an open that cannot convert them.
#include <vector>

#include "engine/FileHelpers.h"
#include "engine/OfficeConversion.h"

int GetOfficeKind(const std::wstring& path) {
  static const wchar_t* const kWord[] = {L"doc", L"docx", L"docm", L"rtf", L"odt", L"wps", L"dotx"};
  static const wchar_t* const kExcel[] = {L"xls", L"xlsx", L"xlsm", L"csv", L"ods", L"et"};
  static const wchar_t* const kPowerPoint[] = {L"ppt", L"pptx", L"pptm", L"odp", L"dps", L"ppsx"};
  // The tables hold lower-case extensions without a dot and are compared exactly, so a match
  // depends on this call returning that form; "docx" gives 1, "csv" 2.
  std::wstring ext = GetLowerExtension(path);
  if (ext.empty()) return 0;
  for (const wchar_t* e : kWord)
    if (ext == e) return 1;
  for (const wchar_t* e : kExcel)
    if (ext == e) return 2;
  for (const wchar_t* e : kPowerPoint)
    if (ext == e) return 3;
  return 0;
}

bool IsOfficePath(const std::wstring& path) { return GetOfficeKind(path) != 0; }

void LeaveOutOfficeFiles(OpenRequest& request) {
  std::vector<std::wstring> kept;
  bool droppedAny = false;
  // Kept paths stay in their order. The kind is tested before the path is moved, since a
  // moved-from string could no longer be classified.
  for (std::wstring& path : request.paths) {
    if (IsOfficePath(path))
      droppedAny = true;
    else
      kept.push_back(std::move(path));
  }
  request.paths = std::move(kept);
  // One message covers the request, even when three Office files were dropped.
  if (droppedAny) request.messages.push_back(kNoConversionThread);
}
