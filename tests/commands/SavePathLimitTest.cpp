// The path limit of the save commands and the path the save dialog builds from its folder and
// the typed name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "commands/SavePathLimit.h"

namespace {

TEST(SavePathLimit, DialogTargetPathJoinsAsTheDialogDoes) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* typed;
    const wchar_t* path;
  } cases[] = {
      {L"C:\\docs", L"a", L"C:\\docs\\a.pdf"},
      {L"C:\\docs\\", L"a.pdf", L"C:\\docs\\a.pdf"},
      {L"C:\\docs", L"sub\\a.pdf", L"C:\\docs\\sub\\a.pdf"},
      {L"C:\\docs", L"D:\\x\\a", L"D:\\x\\a.pdf"},
      {L"C:\\docs", L"\\x\\a.pdf", L"C:\\x\\a.pdf"},
      {L"C:\\docs", L"\\\\server\\share\\a.pdf", L"\\\\server\\share\\a.pdf"},
      {L"C:\\docs", L"a.PDF", L"C:\\docs\\a.PDF.pdf"},  // counted as the dialog may make it
      {L"", L"a", L"a.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogTargetPath(c.folder, c.typed, L"pdf"), c.path) << c.typed;
}

// The temporary file beside the chosen one must stay within 259 characters: so must the whole
// typed path of 300 characters, and a name that fits in a short folder is refused in a long one.
TEST(SavePathLimit, PathsWhoseTemporaryFileWouldPassTheLimitAreRefused) {
  std::wstring suffix = L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  std::wstring fitting = L"C:\\" + std::wstring(MAX_PATH - 1 - 3 - suffix.size() - 4, L'a') + L".pdf";
  ASSERT_EQ(fitting.size() + suffix.size(), size_t(MAX_PATH - 1));
  EXPECT_TRUE(SavePathFits(fitting));
  EXPECT_FALSE(SavePathFits(L"C:\\a" + fitting.substr(3)));
  EXPECT_FALSE(SavePathFits(L"C:\\" + std::wstring(296, L'x') + L".pdf"));
  EXPECT_TRUE(SavePathFits(L"C:\\docs\\a.pdf"));
  std::wstring name(150, L'n');
  EXPECT_TRUE(SavePathFits(DialogTargetPath(L"C:\\docs", name, L"pdf")));
  EXPECT_FALSE(SavePathFits(DialogTargetPath(L"C:\\" + std::wstring(120, L'f'), name, L"pdf")));
}

}  // namespace
