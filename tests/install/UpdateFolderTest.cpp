// The start-up tidy and the exit step over seeded update folders, and the small state files.
#include <gtest/gtest.h>

#include "UpdateTestSupport.h"
#include "install/UpdateFiles.h"
#include "install/UpdateLifecycle.h"
#include "shell/CommandLineModes.h"

namespace {

// The content is never run; just its length and hash matter to the code under test.
const std::string kInstaller = "MZ the setup program";

// Builds a record that fits kInstaller, in the order version, name, size, hash. For "0.2.0" the
// lines are 0.2.0, TessaroSetup.exe, 20 and the digest.
std::string PendingFor(const std::string& version, const std::string& name = "TessaroSetup.exe") {
  return version + "\n" + name + "\n" + std::to_string(kInstaller.size()) + "\n" + Sha256HexOf(kInstaller) + "\n";
}

// Seeds the folder with name=contents pairs; "" as the name list leaves it empty.
void Seed(const Ctx& ctx, std::initializer_list<std::pair<const wchar_t*, std::string>> files) {
  // A fatal assertion needs a function returning void, and it leaves Seed alone, not the test that
  // called it.
  for (const auto& f : files) ASSERT_TRUE(Put(ctx, f.first, f.second));
}

}  // namespace

TEST(TidyAtStartup, Table) {
  struct Case {
    const char* what;
    // The version the program runs as. The tidy compares the versions in attempts.txt and
    // pending.txt with it to tell a finished update from one still waiting.
    const wchar_t* current;
    std::initializer_list<std::pair<const wchar_t*, std::string>> files;
    // An attempted version that is now running means the update worked. A pending version that is
    // no longer newer is simply cleared. Three or more failed starts mean giving up, unless
    // pending.txt already names another, newer version, for which the old count does not hold.
    int result;
    // The files that remain, joined by "|". A finished update empties the folder, checked.txt
    // included. Giving up keeps attempts.txt, because the update check reads the count there and
    // would otherwise download the same version again.
    std::string left;
    std::wstring detail;
  } cases[] = {
      {"empty", L"0.1.0", {}, kStartNothing, "", L""},
      {"leftovers", L"0.1.0", {{L"a.exe.part", "x"}, {L"pending.txt.tmp", "x"}, {L"checked.txt", "1\n"}},
       kStartNothing, "checked.txt", L""},
      {"updated", L"0.2.0", {{L"attempts.txt", "0.2.0\n1\n"}, {L"pending.txt", PendingFor("0.2.0")},
                             {L"TessaroSetup.exe", kInstaller}, {L"checked.txt", "1\n"}},
       kStartUpdated, "", L"已更新到 0.2.0"},
      {"cleared", L"0.1.0", {{L"pending.txt", PendingFor("0.1.0")}, {L"TessaroSetup.exe", kInstaller}},
       kStartCleared, "", L""},
      {"gave up", L"0.1.0", {{L"attempts.txt", "0.2.0\n3\n"}, {L"pending.txt", PendingFor("0.2.0")},
                             {L"TessaroSetup.exe", kInstaller}, {L"checked.txt", "1\n"}, {L"last.txt", "x\n"}},
       kStartGaveUp, "attempts.txt|checked.txt", L""},
      {"gave up, no record", L"0.1.0", {{L"attempts.txt", "0.2.0\n4\n"}}, kStartGaveUp, "attempts.txt", L""},
      {"a newer version starts afresh", L"0.1.0",
       {{L"attempts.txt", "0.2.0\n3\n"}, {L"pending.txt", PendingFor("0.3.0")}, {L"TessaroSetup.exe", kInstaller}},
       kStartNothing, "TessaroSetup.exe|attempts.txt|pending.txt", L""},
      {"tries left", L"0.1.0", {{L"attempts.txt", "0.2.0\n2\n"}, {L"pending.txt", PendingFor("0.2.0")}},
       kStartNothing, "attempts.txt|pending.txt", L""},
      // A malformed version in attempts.txt is no attempt at all (it would otherwise read as
      // "updated" and empty the folder at every start).
      {"malformed attempts", L"0.1.0", {{L"attempts.txt", "banana\n1\n"}, {L"pending.txt", PendingFor("0.2.0")}},
       kStartNothing, "attempts.txt|pending.txt", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx ctx = FreshCtx(L"tidy", c.current);
    Seed(ctx, c.files);
    std::wstring detail;
    EXPECT_EQ(StartupResultName(TidyUpdatesAtStartup(ctx, detail)), StartupResultName(c.result));
    EXPECT_EQ(detail, c.detail);
    EXPECT_EQ(Listing(ctx), c.left);
  }
  Ctx missing = FreshCtx(L"tidy");
  // A folder that does not exist and, below, an empty folder path both have to pass as nothing to
  // do, not as an error.
  missing.updateFolder += L"\\none";
  std::wstring detail;
  EXPECT_EQ(TidyUpdatesAtStartup(missing, detail), kStartNothing);
  missing.updateFolder.clear();
  EXPECT_EQ(TidyUpdatesAtStartup(missing, detail), kStartNothing);
}

TEST(PrepareOnExit, Table) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<const wchar_t*, std::string>> files;
    // True when the installer may be started. The record must be readable, its version newer than
    // the running one, fewer than three starts counted for that version, and the file must match
    // the recorded size and hash.
    bool launch;
    std::wstring detail;
    // The count as it stands after the call. An allowed start is already added: a file with 2
    // becomes 3 and still launches, while one with 3 is refused and stays 3. A count for another
    // version starts again at 1.
    std::string attempts;  // attempts.txt afterwards
    // A failed match removes the record together with the installer, so a later check can fetch it
    // afresh. An unreadable or outdated record is left in place here; the start-up tidy clears the
    // outdated one.
    std::string left;
  } cases[] = {
      {"nothing", {}, false, L"没有下好的安装包", "", ""},
      {"bad record", {{L"pending.txt", "0.2.0\nsetup.msi\n1\nx\n"}}, false, L"没有下好的安装包", "", "pending.txt"},
      {"not newer", {{L"pending.txt", PendingFor("0.1.0")}, {L"TessaroSetup.exe", kInstaller}}, false,
       L"安装包版本不比现在新", "", "TessaroSetup.exe|pending.txt"},
      {"first", {{L"pending.txt", PendingFor("0.2.0")}, {L"TessaroSetup.exe", kInstaller}}, true, L"第 1 次",
       "0.2.0\n1\n", "TessaroSetup.exe|attempts.txt|pending.txt"},
      {"third", {{L"pending.txt", PendingFor("0.2.0")}, {L"TessaroSetup.exe", kInstaller}, {L"attempts.txt", "0.2.0\n2\n"}},
       true, L"第 3 次", "0.2.0\n3\n", "TessaroSetup.exe|attempts.txt|pending.txt"},
      {"other version counted", {{L"pending.txt", PendingFor("0.2.0")}, {L"TessaroSetup.exe", kInstaller},
                                 {L"attempts.txt", "0.1.5\n3\n"}},
       true, L"第 1 次", "0.2.0\n1\n", "TessaroSetup.exe|attempts.txt|pending.txt"},
      {"tried 3 times", {{L"pending.txt", PendingFor("0.2.0")}, {L"TessaroSetup.exe", kInstaller},
                         {L"attempts.txt", "0.2.0\n3\n"}},
       false, L"这个版本已经试过 3 次", "0.2.0\n3\n", "TessaroSetup.exe|attempts.txt|pending.txt"},
      {"altered", {{L"pending.txt", PendingFor("0.2.0")}, {L"TessaroSetup.exe", kInstaller + "!"}}, false,
       L"安装包校验不过", "", ""},
      {"missing installer", {{L"pending.txt", PendingFor("0.2.0")}}, false, L"安装包校验不过", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx ctx = FreshCtx(L"exit");
    Seed(ctx, c.files);
    std::wstring path, detail;
    EXPECT_EQ(PrepareInstallOnExit(ctx, path, detail), c.launch);
    EXPECT_EQ(detail, c.detail);
    // A refusal must leave the path empty, so the caller has nothing to start by mistake.
    EXPECT_EQ(path, c.launch ? ctx.updateFolder + L"\\TessaroSetup.exe" : L"");
    EXPECT_EQ(Get(ctx, L"attempts.txt"), c.attempts);
    EXPECT_EQ(Listing(ctx), c.left);
  }
}

TEST(PrepareOnExit, FailedAttemptsWriteStopsTheHandOver) {
  Ctx ctx = FreshCtx(L"exit");
  Seed(ctx, {{L"pending.txt", PendingFor("0.2.0")}, {L"TessaroSetup.exe", kInstaller}});
  // A folder under that name makes the write of the count fail. Starting anyway would leave the
  // attempt uncounted, and an installer that keeps failing could then be started at each exit
  // without end.
  ASSERT_TRUE(CreateDirectoryW((ctx.updateFolder + L"\\attempts.txt").c_str(), nullptr));
  std::wstring path, detail;
  EXPECT_FALSE(PrepareInstallOnExit(ctx, path, detail));
  EXPECT_TRUE(Exists(ctx, L"TessaroSetup.exe"));
}

TEST(PrepareOnExit, HeldInstallerCannotBeRewritten) {
  Ctx ctx = FreshCtx(L"exit");
  Seed(ctx, {{L"pending.txt", PendingFor("0.2.0")}, {L"TessaroSetup.exe", kInstaller}});
  std::wstring path, detail;
  HANDLE held = INVALID_HANDLE_VALUE;
  // The handle stays open after the file has been verified, so what was checked is still what gets
  // started. The caller owns it and must close it.
  ASSERT_TRUE(PrepareInstallHeld(ctx, path, detail, held));
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // This open shares everything, so a refusal can come only from the share mode of the held handle
  // and not from its own.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  // Deleting and replacing need delete sharing, which the held handle does not grant. The move
  // below tries to swap another file in under the same name.
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(MoveFileExW((ctx.updateFolder + L"\\pending.txt").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  // Sharing just reading works here because the held handle itself has no write access; otherwise
  // this open would clash with it.
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);  // starting it only needs reading
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  CloseHandle(held);
  // Succeeds once the handle is closed, which shows that the handle was what blocked the delete
  // above.
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(StateFiles, LinesRecordsAndAtomicWrites) {
  // Both line endings are accepted and an empty line in the middle is kept, since the state files
  // go by line position. A final line break adds no further line.
  EXPECT_EQ(SplitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitLines("a\n"), std::vector<std::string>{"a"});
  EXPECT_TRUE(SplitLines("").empty());

  Ctx ctx = FreshCtx(L"state");
  std::string version;
  int count = 0;
  struct Case {
    std::string text;
    bool ok;
    int count;
  } attempts[] = {{"0.2.0\n2\n", true, 2},    {"0.2.0\r\n5000\r\n", true, 1000}, {"0.2.0\n", false, 0},
                  {"\n1\n", false, 0},        {"0.2.0\n-1\n", false, 0},         {"1..2\n1\n", false, 0},
                  {"0.2.0\n1 \n", false, 0}};
  for (const Case& c : attempts) {
    ASSERT_TRUE(Put(ctx, L"attempts.txt", c.text));
    EXPECT_EQ(ReadAttempts(ctx, version, count), c.ok) << c.text;
    // The count is compared just for accepted records; nothing is asked of it after a failure.
    if (c.ok) {
      EXPECT_EQ(count, c.count) << c.text;
    }
  }
  // One byte over 64 KiB, which must fail outright, not give a shortened text.
  ASSERT_TRUE(Put(ctx, L"big.txt", std::string(65537, 'x')));
  std::string bytes;
  EXPECT_FALSE(ReadSmallFile(ctx.updateFolder + L"\\big.txt", bytes));
  ASSERT_TRUE(Put(ctx, L"empty.txt", ""));
  // An empty file is a successful read, distinct from one that cannot be read.
  EXPECT_TRUE(ReadSmallFile(ctx.updateFolder + L"\\empty.txt", bytes));

  EXPECT_TRUE(WriteFileAtomic(ctx.updateFolder + L"\\w.txt", "one"));
  // The second write must replace the existing file, not fail because it is there.
  EXPECT_TRUE(WriteFileAtomic(ctx.updateFolder + L"\\w.txt", "two"));
  EXPECT_EQ(Get(ctx, L"w.txt"), "two");
  ASSERT_TRUE(CreateDirectoryW((ctx.updateFolder + L"\\d.txt").c_str(), nullptr));
  EXPECT_FALSE(WriteFileAtomic(ctx.updateFolder + L"\\d.txt", "x"));
  // The new content goes to a .tmp file first. When the final step fails, that file must be
  // removed again.
  EXPECT_FALSE(Exists(ctx, L"d.txt.tmp"));
}
