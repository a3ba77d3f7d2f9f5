// The least body of the Office conversion until Office and WPS are driven: no file is converted,
// and each Office file is reported as not openable yet (nothing is wrong with the computer).
#include "engine/FileHelpers.h"
#include "engine/OfficeConversion.h"

std::vector<std::wstring> ConvertOfficeFiles(const std::vector<std::wstring>& paths,
                                             std::vector<std::wstring>& messages) {
  std::vector<std::wstring> outputs(paths.size());
  for (const std::wstring& path : paths)
    if (IsOfficePath(path)) messages.push_back(L"「" + GetFileStem(path) + L"」打开 Word、Excel、PPT 文件的功能还不能用。");
  return outputs;
}
