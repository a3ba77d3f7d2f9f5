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

void LeaveOutOfficeFiles(OpenRequest& request) {
  std::vector<std::wstring> kept;
  bool droppedAny = false;
  for (std::wstring& path : request.paths) {
    if (IsOfficePath(path))
      droppedAny = true;
    else
      kept.push_back(std::move(path));
  }
  request.paths = std::move(kept);
  if (droppedAny) request.messages.push_back(L"没能开始转换 Word、Excel、PPT 文件，它们这次没有打开。");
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
