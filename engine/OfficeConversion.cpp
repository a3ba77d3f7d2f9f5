#include "engine/OfficeConversion.h"

#include <memory>

#include "engine/FileHelpers.h"
#include "engine/OpenFiles.h"

int GetOfficeKind(const std::wstring& path) {
  static const wchar_t* const kWord[] = {L"doc", L"docx", L"docm", L"rtf", L"odt", L"wps", L"dotx"};
  static const wchar_t* const kExcel[] = {L"xls", L"xlsx", L"xlsm", L"csv", L"ods", L"et"};
  static const wchar_t* const kPowerPoint[] = {L"ppt", L"pptx", L"pptm", L"odp", L"dps", L"ppsx"};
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

std::vector<std::wstring> ConvertOfficeFiles(const std::vector<std::wstring>& paths,
                                             std::vector<std::wstring>& messages) {
  // No Office or WPS application is driven yet, so no file can be converted: each Office file
  // gets the message of its kind for a missing application.
  std::vector<std::wstring> outputs(paths.size());
  for (const std::wstring& path : paths) {
    const wchar_t* reason = nullptr;
    switch (GetOfficeKind(path)) {
      case 1: reason = L"打开 Word 文件要电脑上装了 Microsoft Office 或 WPS。"; break;
      case 2: reason = L"打开 Excel 文件要电脑上装了 Microsoft Office 或 WPS。"; break;
      case 3: reason = L"打开 PPT 文件要电脑上装了 Microsoft Office 或 WPS。"; break;
      default: continue;
    }
    messages.push_back(L"「" + GetFileStem(path) + L"」" + reason);
  }
  return outputs;
}

void OpenOfficeFilesThread(OpenRequest* raw) {
  std::unique_ptr<OpenRequest> request(raw);
  if (!request) return;
  std::vector<std::wstring> converted = ConvertOfficeFiles(request->paths, request->messages);
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < request->paths.size(); ++i) {
    const std::wstring& path = request->paths[i];
    if (!IsOfficePath(path)) {
      paths.push_back(path);
    } else if (i < converted.size() && !converted[i].empty()) {
      paths.push_back(converted[i]);
    }
  }
  request->paths = std::move(paths);
  PostOpenRequest(std::move(*request));
}
