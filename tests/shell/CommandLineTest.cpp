// The command line: which mode each argument list selects, the script and --tab-of, the exit
// codes of the window-less modes, and the update-test harness with its result file.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "shell/CommandLine.h"
#include "shell/CommandLineModes.h"

namespace {

using Args = std::vector<std::wstring>;

// Each list is parsed on its own, so no row depends on another. The two expectations after the
// loop pin the fallback: a first argument that selects no mode is not dropped but kept as a path
// to open.
TEST(CommandLine, ModesByFirstArgument) {
  struct Case {
    Args args;
    StartMode mode;
  } cases[] = {
      {{L"--updatetest", L"check", L"x"}, StartMode::UpdateTest},
      {{L"--UpdateTest"}, StartMode::UpdateTest},            // any case
      {{L"--selftest", L"C:\\t"}, StartMode::SelfTest},
      {{L"--selftest"}, StartMode::Window},                  // a lone --selftest is a path
      {{L"--install"}, StartMode::Install},
      {{L"--INSTALL"}, StartMode::Window},                   // exact comparison
      {{L"--uninstall"}, StartMode::Uninstall},
      {{L"--set-default"}, StartMode::SetDefault},
      {{L"a.pdf", L"--install"}, StartMode::Window},         // only the first argument selects
      {{}, StartMode::Window},
  };
  // The empty list needs its own label, because args[0] would not exist there. The narrowing copy
  // in the message takes one char per wchar_t, which is enough for the ASCII options of this
  // table.
  for (const Case& c : cases) {
    StartCommand cmd = ParseStartCommand(c.args);
    EXPECT_EQ(cmd.mode, c.mode) << (c.args.empty() ? std::string("(none)") : std::string(c.args[0].begin(), c.args[0].end()));
  }
  EXPECT_EQ(ParseStartCommand({L"--selftest"}).paths, Args{L"--selftest"});
  EXPECT_EQ(ParseStartCommand({L"--INSTALL"}).paths, Args{L"--INSTALL"});
}

// The stray x between --install and the flags does not stop the search for them. dryRun has to
// stay false unless it is asked for, since it decides between writing a dry run and really
// installing.
TEST(CommandLine, InstallFlagsAnywhere) {
  StartCommand a = ParseStartCommand({L"--install", L"x", L"--dry-run", L"--quiet"});
  EXPECT_TRUE(a.quiet);
  EXPECT_TRUE(a.dryRun);
  StartCommand b = ParseStartCommand({L"--install", L"--quiet"});
  EXPECT_TRUE(b.quiet);
  EXPECT_FALSE(b.dryRun);
}

TEST(CommandLine, ScriptTabOfAndPaths) {
  // The empty piece between the two semicolons vanishes, and the colon after C does not split. The
  // handle is read up to the first character that is no digit, so 1234x gives 1234. A given target
  // also turns joinFrontmost off.
  StartCommand a = ParseStartCommand({L"--script", L"wait:800;shot:C:\\a.png;;quit", L"--tab-of", L"1234x", L"f.pdf"});
  EXPECT_EQ(a.script, (Args{L"wait:800", L"shot:C:\\a.png", L"quit"}));
  EXPECT_EQ(a.tabOf, 1234u);
  EXPECT_FALSE(a.joinFrontmost);
  EXPECT_EQ(a.paths, Args{L"f.pdf"});

  // --tab-of first: the script option and its text are paths.
  StartCommand b = ParseStartCommand({L"--tab-of", L"77", L"--script", L"quit"});
  EXPECT_TRUE(b.script.empty());
  EXPECT_EQ(b.tabOf, 77u);
  EXPECT_EQ(b.paths, (Args{L"--script", L"quit"}));

  // No digits: no target, and no joining of the frontmost window either.
  StartCommand c = ParseStartCommand({L"--tab-of", L"abc", L"f.pdf"});
  EXPECT_EQ(c.tabOf, 0u);
  EXPECT_FALSE(c.joinFrontmost);

  // Paths without --tab-of and without a script join the frontmost window; a script made only
  // of semicolons is no script.
  EXPECT_TRUE(ParseStartCommand({L"f.pdf"}).joinFrontmost);
  // The script option and its text are still taken off the list here; the text merely yields no
  // commands, so f.pdf is treated as if it stood alone.
  StartCommand d = ParseStartCommand({L"--script", L";;;", L"f.pdf"});
  EXPECT_TRUE(d.script.empty());
  EXPECT_TRUE(d.joinFrontmost);
  EXPECT_FALSE(ParseStartCommand({L"--script", L"quit", L"f.pdf"}).joinFrontmost);
  EXPECT_FALSE(ParseStartCommand({}).joinFrontmost);

  // A lone --script or --tab-of is a path; any other option too.
  EXPECT_EQ(ParseStartCommand({L"--script"}).paths, Args{L"--script"});
  EXPECT_EQ(ParseStartCommand({L"--tab-of"}).paths, Args{L"--tab-of"});
  EXPECT_EQ(ParseStartCommand({L"--zoom", L"x"}).paths, (Args{L"--zoom", L"x"}));
}

// Only semicolons separate, and the pieces are kept as written, spaces included. Empty pieces are
// left out, so the semicolon after quit adds no second command.
TEST(CommandLine, ScriptSplittingKeepsSpacesAndColons) {
  EXPECT_EQ(SplitScript(L" wait:5 ; shot:a:b"), (Args{L" wait:5 ", L" shot:a:b"}));
  EXPECT_TRUE(SplitScript(L"").empty());
  EXPECT_EQ(SplitScript(L"quit;"), Args{L"quit"});
}

// Digits are read from the front until something else comes, and no digits give 0, which the
// parser treats as no target. The long value is 2^64 - 1, the largest a 64-bit handle can hold. A
// minus sign is no digit, so -5 gives 0 and does not wrap round.
TEST(CommandLine, DecimalHandle) {
  EXPECT_EQ(ParseDecimalHandle(L"0"), 0u);
  EXPECT_EQ(ParseDecimalHandle(L"18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(ParseDecimalHandle(L"42abc7"), 42u);
  EXPECT_EQ(ParseDecimalHandle(L"-5"), 0u);
  EXPECT_EQ(ParseDecimalHandle(L""), 0u);
}

// Quotes hold text with spaces together and are removed, while the backslashes of a path stay. The
// program's own path comes out as the first element; ParseStartCommand expects a list without it.
TEST(CommandLine, SplitsLikeTheSystem) {
  Args a = SplitCommandLine(L"\"C:\\Program Files\\T.exe\" --script \"wait:1;shot:C:\\a b.png\" x");
  EXPECT_EQ(a, (Args{L"C:\\Program Files\\T.exe", L"--script", L"wait:1;shot:C:\\a b.png", L"x"}));
}

// Fakes that record what the modes called.
struct Record {
  // Holds the calls in order, with the flag worked into the name where it matters, such as
  // install-quiet. RunMode empties it before each run, so a test sees the calls of the latest run
  // only.
  std::vector<std::string> calls;
  // What the fakes return. These values outlive a run, so a test sets one before RunMode and it
  // holds until it is changed or gRec is reset.
  int selfTestResult = 0;
  int dryRunResult = 0;
  bool installResult = true;
  bool writeResult = true;
  std::wstring written, writtenPath;
  Ctx lastCtx;
} gRec;

// The lambdas capture nothing and talk to the tests only through gRec, so a test must set gRec up
// before the run whose result it steers.
ModeCalls FakeCalls() {
  ModeCalls c{};
  c.startWorker = [] { gRec.calls.push_back("start"); };
  c.stopWorker = [] { gRec.calls.push_back("stop"); };
  c.runSelfTest = [](const std::wstring&) {
    gRec.calls.push_back("selftest");
    return gRec.selfTestResult;
  };
  c.writeInstallDryRun = [] {
    gRec.calls.push_back("dryrun");
    return gRec.dryRunResult;
  };
  c.installSelf = [](bool quiet) {
    gRec.calls.push_back(quiet ? "install-quiet" : "install");
    return gRec.installResult;
  };
  c.uninstallSelf = [] {
    gRec.calls.push_back("uninstall");
    return 0;
  };
  c.setAsDefaultPdfApp = [] { gRec.calls.push_back("default"); };
  // The result 0 becomes the name on the first line of the result file, and the detail becomes its
  // second line. The Chinese text makes the encoding of the file part of the check.
  c.checkOnce = [](const Ctx& ctx, std::wstring& detail, bool force) {
    gRec.calls.push_back(force ? "check-force" : "check");
    gRec.lastCtx = ctx;
    detail = L"上次检查在 5 分钟前";
    return 0;
  };
  c.tidyUpdatesAtStartup = [](const Ctx& ctx, std::wstring& detail) {
    gRec.lastCtx = ctx;
    detail = L"d";
    return 2;
  };
  c.prepareInstallOnExit = [](const Ctx& ctx, std::wstring& setup, std::wstring& detail) {
    gRec.lastCtx = ctx;
    setup = ctx.updateFolder + L"\\TessaroSetup-1.2.0.exe";
    detail = L"第 1 次";
    // The version steers the outcome: with the default 0.1.0 an install is ready, with --current 9
    // none is, although the setup path has been filled in both times.
    return ctx.currentVersion == L"0.1.0";
  };
  c.writeFileAtomic = [](const std::wstring& path, const std::string& bytes) {
    gRec.writtenPath = path;
    // The result arrives as UTF-8 and is turned back into UTF-16, so that tests can compare it
    // with wide literals. The first call only measures, the second fills the buffer; with an
    // explicit byte count no terminating null is counted.
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    gRec.written.assign(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), gRec.written.data(), n);
    return gRec.writeResult;
  };
  return c;
}

// The parser gets the arguments without the program path, while RunStartMode also receives the
// full argv with the path at index 0. Only the call list is cleared, not the rest of gRec.
int RunMode(const Args& args) {
  gRec.calls.clear();
  Args argv = {L"C:\\T\\Tessaro.exe"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunStartMode(ParseStartCommand(args), argv, FakeCalls());
}

// The self-test result passes through as the exit code, with the worker started before it and
// stopped after it. installSelf answers with a bool instead, so true becomes 0 and false becomes
// 1.
TEST(CommandLineModes, ExitCodes) {
  gRec = {};
  gRec.selfTestResult = 1;
  EXPECT_EQ(RunMode({L"--selftest", L"C:\\t"}), 1);
  EXPECT_EQ(gRec.calls, (std::vector<std::string>{"start", "selftest", "stop"}));
  gRec.selfTestResult = 0;
  EXPECT_EQ(RunMode({L"--selftest", L"C:\\t"}), 0);

  EXPECT_EQ(RunMode({L"--install", L"--dry-run", L"--quiet"}), 0);  // the dry run only
  EXPECT_EQ(gRec.calls, std::vector<std::string>{"dryrun"});
  gRec.dryRunResult = 1;
  EXPECT_EQ(RunMode({L"--install", L"--dry-run"}), 1);
  EXPECT_EQ(RunMode({L"--install", L"x", L"--quiet"}), 0);
  EXPECT_EQ(gRec.calls, std::vector<std::string>{"install-quiet"});
  gRec.installResult = false;
  EXPECT_EQ(RunMode({L"--install"}), 1);
  EXPECT_EQ(gRec.calls, std::vector<std::string>{"install"});

  EXPECT_EQ(RunMode({L"--uninstall"}), 0);
  EXPECT_EQ(gRec.calls, std::vector<std::string>{"uninstall"});
  EXPECT_EQ(RunMode({L"--set-default"}), 0);
  EXPECT_EQ(gRec.calls, std::vector<std::string>{"default"});
}

// GetTempPathW returns a path that ends in a backslash, so the name can follow directly. The
// process id keeps parallel runs apart. The folder is only named here, not created.
std::wstring TempFolder(const wchar_t* name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  return std::wstring(tmp) + name + std::to_wstring(GetCurrentProcessId());
}

// gRec is reset first, so an empty text at the end proves that none of the rows wrote a result.
// The separator row spells two backslashes and two slashes, which leaves no folder name once they
// are dropped.
TEST(UpdateTest, BadArgumentsExit2) {
  gRec = {};
  std::wstring folder = TempFolder(L"tess-ut-bad-");
  struct Case {
    Args args;
  } cases[] = {
      {{L"--updatetest"}},
      {{L"--updatetest", L"check"}},
      {{L"--updatetest", L"check", L"\\\\//"}},                         // only separators
      {{L"--updatetest", L"check", folder}},                              // check without --port
      {{L"--updatetest", L"startup", folder, L"--port", L"0"}},
      {{L"--updatetest", L"startup", folder, L"--port", L"70000"}},
      {{L"--updatetest", L"startup", folder, L"--port", L"abc"}},
      {{L"--updatetest", L"jump", folder}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunMode(c.args), 2) << c.args.size();
  EXPECT_TRUE(gRec.written.empty());
  RemoveDirectoryW(folder.c_str());
}

// Uses a folder name of its own, so that a folder made by another test cannot hide or fake the
// result.
TEST(UpdateTest, PortOutOfRangeExitsBeforeTheFolderIsMade) {
  std::wstring folder = TempFolder(L"tess-ut-port-");
  EXPECT_EQ(RunMode({L"--updatetest", L"startup", folder, L"--port", L"70000"}), 2);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The runs share one folder and one gRec, so each group of expectations reads what the run just
// before it left behind.
TEST(UpdateTest, ResultFiles) {
  gRec = {};
  std::wstring folder = TempFolder(L"tess-ut-ok-");
  // Trailing separators are dropped; the folder is made; the mode ignores case; --port anywhere.
  EXPECT_EQ(RunMode({L"--updatetest", L"CHECK", folder + L"\\/", L"--PORT", L"8123", L"--current", L"2.0.0"}), 0);
  EXPECT_EQ(gRec.writtenPath, folder + L"\\result.txt");
  EXPECT_EQ(gRec.written, L"throttled\n上次检查在 5 分钟前\n");
  EXPECT_EQ(gRec.lastCtx.baseUrl, L"http://127.0.0.1:8123/");
  EXPECT_EQ(gRec.lastCtx.currentVersion, L"2.0.0");
  EXPECT_EQ(gRec.lastCtx.updateFolder, folder);
  EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);

  // Unlike check, startup runs without --port. The fake returns 2, which is named cleared, and
  // without --current the version falls back to 0.1.0.
  EXPECT_EQ(RunMode({L"--updatetest", L"startup", folder}), 0);
  EXPECT_EQ(gRec.written, L"cleared\nd\n");
  EXPECT_EQ(gRec.lastCtx.currentVersion, L"0.1.0");

  // A ready install adds a line with the command to launch between the name and the detail. When
  // there is none, that line is missing and only the detail follows.
  EXPECT_EQ(RunMode({L"--updatetest", L"exit", folder}), 0);
  EXPECT_EQ(gRec.written, L"launch\n" + folder + L"\\TessaroSetup-1.2.0.exe --quiet --update\n第 1 次\n");
  EXPECT_EQ(RunMode({L"--updatetest", L"exit", folder, L"--current", L"9"}), 0);
  EXPECT_EQ(gRec.written, L"none\n第 1 次\n");

  // A result that cannot be written ends in 1, which keeps it apart from the 2 for bad arguments.
  gRec.writeResult = false;
  EXPECT_EQ(RunMode({L"--updatetest", L"startup", folder}), 1);
  // RemoveDirectoryW removes empty folders only. That suffices because the fake writer keeps
  // result.txt in memory.
  RemoveDirectoryW(folder.c_str());
}

// Check and startup results have separate names for their codes. 12 still has a name and 13 has
// none, which gives an empty text.
TEST(UpdateTest, ResultNames) {
  EXPECT_EQ(CheckResultName(0), L"throttled");
  EXPECT_EQ(CheckResultName(11), L"downloaded");
  EXPECT_EQ(CheckResultName(12), L"stopped");
  EXPECT_EQ(CheckResultName(13), L"");
  EXPECT_EQ(StartupResultName(3), L"gaveup");
}

}  // namespace
