// The setup program's command line, its result file text and the command lines it starts the
// installed program with.
#include <gtest/gtest.h>

#include "setup/SetupRules.h"

namespace {

struct ArgsCase {
  std::vector<std::wstring> args;
  bool quiet, update, bad;
  std::wstring target;
};

TEST(SetupArgs, Table) {
  const ArgsCase cases[] = {
      {{}, false, false, false, L""},
      {{L"--quiet", L"--update"}, true, true, false, L""},
      {{L"--QUIET", L"--Update"}, true, true, false, L""},
      {{L"--update"}, false, true, false, L""},
      {{L"--quiet", L"--target"}, true, false, true, L""},  // a final --target is bad
      {{L"--target", L"C:\\A", L"--quiet", L"--TARGET", L"D:\\Test"}, true, false, false, L"D:\\Test"},  // last wins
      {{L"--quiet", L"--target", L"D:\\Test\\\\"}, true, false, false, L"D:\\Test"},
      {{L"--quiet", L"--target", L"D:\\Test/\\/"}, true, false, false, L"D:\\Test"},
      {{L"--quiet", L"--target", L"D:\\Te/st"}, true, false, false, L"D:\\Te/st"},  // only trailing ones go
      {{L"--quiet", L"--target", L"--update"}, true, false, false, L"--update"},   // the next argument, whatever it is
      {{L"--quiet", L"/quiet"}, true, false, true, L""},
      {{L"--quiet", L"C:\\file.pdf"}, true, false, true, L""},
      {{L"--quiet", L""}, true, false, true, L""},
      // A folder of separators only, or none, would leave no test folder: refused.
      {{L"--quiet", L"--target", L"\\\\"}, true, false, true, L""},
      {{L"--quiet", L"--target", L""}, true, false, true, L""},
      // A quote (from "C:\Dir\" on the command line) never reaches a command line.
      {{L"--quiet", L"--target", L"C:\\My Dir\" --update"}, true, false, true, L"C:\\My Dir\" --update"},
  };
  for (const ArgsCase& c : cases) {
    SetupArgs a = ParseSetupArgs(c.args);
    std::wstring shown;
    for (const auto& s : c.args) shown += L"[" + s + L"]";
    SCOPED_TRACE(testing::Message() << shown.c_str());
    EXPECT_EQ(a.quiet, c.quiet);
    EXPECT_EQ(a.update, c.update);
    EXPECT_EQ(a.bad, c.bad);
    EXPECT_EQ(a.target, c.target);
  }
}

TEST(SetupArgs, SplitsLikeTheSystem) {
  auto argv = SplitCommandLine(L"\"C:\\x y\\TessaroSetup.exe\" --quiet --target \"C:\\My Dir\\\\\" --update");
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[3], L"C:\\My Dir\\");
  EXPECT_EQ(ParseSetupArgs({argv.begin() + 1, argv.end()}).target, L"C:\\My Dir");
  // The usual mistake: a quoted folder ending in one backslash swallows its closing quote.
  argv = SplitCommandLine(L"TessaroSetup.exe --quiet --target \"C:\\My Dir\\\" --update");
  EXPECT_TRUE(ParseSetupArgs({argv.begin() + 1, argv.end()}).bad);
}

TEST(SetupResult, FileText) {
  EXPECT_EQ(InstallResultText(0), "0\n");
  EXPECT_EQ(InstallResultText(1), "1\n");
  EXPECT_EQ(InstallResultText(4), "4\n");
  EXPECT_EQ(InstallResultText(-1), "-1\n");
}

TEST(SetupCommandLines, InstallAndDefaultSteps) {
  EXPECT_EQ(InstallStepCommandLine(L"C:\\Users\\A B\\Programs\\Tessaro\\Tessaro.exe", false),
            L"\"C:\\Users\\A B\\Programs\\Tessaro\\Tessaro.exe\" --install --quiet");
  EXPECT_EQ(InstallStepCommandLine(L"D:\\Test\\Tessaro.exe", true),
            L"\"D:\\Test\\Tessaro.exe\" --install --quiet --dry-run");
  EXPECT_EQ(SetDefaultCommandLine(L"C:\\P\\Tessaro.exe"), L"\"C:\\P\\Tessaro.exe\" --set-default");
  // A path that cannot stand in quotes gives no command line at all.
  EXPECT_EQ(InstallStepCommandLine(L"D:\\a\" --evil \"\\Tessaro.exe", true), L"");
  EXPECT_EQ(InstallStepCommandLine(L"", false), L"");
  EXPECT_EQ(SetDefaultCommandLine(L"C:\\\"\\Tessaro.exe"), L"");
  // The system splits the line back into the program and its options.
  auto argv = SplitCommandLine(InstallStepCommandLine(L"C:\\Users\\A B\\Tessaro.exe", true).c_str());
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[0], L"C:\\Users\\A B\\Tessaro.exe");
  EXPECT_EQ(argv[3], L"--dry-run");
}

}  // namespace
