// Least bodies of the worker calls that the save pipeline makes and that are not built yet. Each
// is removed from here when its real body is built.
#include "engine/FormFill.h"
#include "engine/OcrSourcePage.h"

bool FillFormsSync(const std::wstring&, const SharedBytes&, const std::string&,
                   const std::map<std::wstring, std::wstring>&, const std::wstring&,
                   std::wstring& err) {
  err = L"这个版本还不能把表格里填的内容存进文件，没有存储。";
  return false;
}

bool OcrSourcePageSync(const Source&, int32_t, std::vector<OcrLineOut>& lines) {
  lines.clear();
  return false;
}
