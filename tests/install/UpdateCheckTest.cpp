// CheckOnce over a fake transport: every result and what it leaves in the update folder.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "UpdateTestSupport.h"
#include "install/UpdateCheck.h"
#include "install/UpdateManifest.h"
#include "install/UpdateServer.h"
#include "shell/CommandLineModes.h"

namespace {

const std::string kManifestUrl = ManifestUrl();
const std::string kDownload = InstallerUrlPrefix();

// One answer of the fake server: an HttpGet result and, for 0, the body.
struct Answer {
  int result = kHttpOk;
  std::string body;
};

// Routes map a full URL to its answer. Requests and limits are appended together by FakeGet, but
// Check clears just the requests, so limits keeps growing over repeated checks on one server.
struct FakeServer {
  std::map<std::string, Answer> routes;
  std::vector<std::string> requests;
  std::vector<uint64_t> limits;
};
// FakeGet has the fixed signature of a transport and no parameter for the server, so it finds it
// here. Check sets the pointer before each run; the server must outlive that run.
FakeServer* gServer = nullptr;

// Streams the body as HttpGet does: 64 KiB blocks, the limit checked before the sink.
int FakeGet(const Ctx&, const std::string& url, uint64_t maxBytes, const ByteSink& sink) {
  // Logged before the lookup, so a request for a URL without a route is still seen by the tests.
  gServer->requests.push_back(url);
  gServer->limits.push_back(maxBytes);
  auto it = gServer->routes.find(url);
  // A URL without a route answers as a 404, which lets a test use an empty server as one that is
  // reachable but has nothing.
  if (it == gServer->routes.end()) return kHttpNotFound;
  if (it->second.result != kHttpOk) return it->second.result;
  const std::string& body = it->second.body;
  uint64_t total = 0;
  for (size_t at = 0; at < body.size(); at += 65536) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(65536, body.size() - at));
    total += n;
    // A body of exactly maxBytes passes. With a limit of 65536 and 65537 bytes, the first block
    // reaches the sink and the second, one byte long, ends the transfer as too large.
    if (total > maxBytes) return kHttpTooLarge;
    if (!sink(reinterpret_cast<const unsigned char*>(body.data() + at), n)) return kHttpSinkRefused;
  }
  return kHttpOk;
}

struct Installer {
  std::string name = "TessaroSetup-0.2.0.exe";
  // 70,013 bytes in total, which FakeGet delivers as 65,536 and then 4,477, so hashing and writing
  // must carry over from one block to the next.
  std::string bytes = std::string("MZ installer ") + std::string(70000, 'x');  // more than one block
};

// A signed manifest; sizeText and hash default to the installer's own.
std::string SignedManifest(const std::string& version, const std::string& url, const Installer& inst,
                           std::string sizeText = "", std::string hash = "") {
  // An overridden size or hash goes into the signed text as well. The signature therefore stays
  // valid and the check gets as far as comparing the download itself.
  if (sizeText.empty()) sizeText = std::to_string(inst.bytes.size());
  if (hash.empty()) hash = Sha256HexOf(inst.bytes);
  UpdateManifest m;
  m.version = version;
  m.url = url;
  m.sha256 = hash;
  m.size = std::stoull(sizeText);
  std::string sig = SignWithTestKey(BuildSignedText(m));
  return "{\"version\":\"" + version + "\",\"url\":\"" + url + "\",\"size\":\"" + sizeText + "\",\"sha256\":\"" + hash +
         "\",\"signature\":\"" + sig + "\"}";
}

struct CheckRun {
  int result = -1;
  std::wstring detail;
};

CheckRun Check(const Ctx& ctx, FakeServer& server, bool force = false) {
  gServer = &server;
  // Makes the request list cover this run alone, so tests can count what one check asked for when
  // they reuse a server.
  server.requests.clear();
  CheckRun r;
  r.result = CheckOnceWith(ctx, r.detail, force, FakeGet);
  return r;
}

std::string Name(int result) {
  std::wstring w = CheckResultName(result);
  // Narrows character by character, which is enough for plain ASCII result names. Comparing names
  // makes a failure show a word in place of a number.
  return std::string(w.begin(), w.end());
}

}  // namespace

TEST(CheckOnceFake, ManifestAnswers) {
  Installer inst;
  std::string good = SignedManifest("0.2.0", kDownload + inst.name, inst);
  ASSERT_NE(good.find("signature\":\"") + 13, good.find("\"}"));  // signing worked
  std::string bad = good;
  // The first "0.2.0" is the version field. The signature is left as it was, so it no longer fits
  // the text.
  bad.replace(bad.find("0.2.0"), 5, "0.3.0");                       // signed text changed
  std::string wrapped = good;
  // Inserts a backslash and an n, which keeps the JSON valid. The expected result is thus a bad
  // signature, not a bad manifest.
  wrapped.insert(wrapped.find("signature\":\"") + 80, "\\n");  // an escaped line break in the base64
  // Well-formed base64 of the wrong length: 508 characters give 381 bytes and "AA==" one more, 382
  // in all.
  std::string shortSig = good.substr(0, good.find("signature\":\"") + 12) + std::string(508, 'A') + "AA==\"}";
  // This manifest and the ones after it are correctly signed, so the signature check lets them
  // through and the URL or version rule has to turn them down.
  std::string offPath = SignedManifest("0.2.0", UpdateOrigin() + "tessaro/other/" + inst.name, inst);
  std::string offHost = SignedManifest("0.2.0", "https://example.com/tessaro/download/" + inst.name, inst);
  std::string badName = SignedManifest("0.2.0", kDownload + "setup.msi", inst);
  std::string noName = SignedManifest("0.2.0", kDownload, inst);
  // Windows reserves CON as a device name even with an extension, so it cannot serve as the name
  // of a saved file.
  std::string deviceName = SignedManifest("0.2.0", kDownload + "CON.exe", inst);
  std::string same = SignedManifest("0.1.0", kDownload + inst.name, inst);
  std::string malformed = SignedManifest("1..2", kDownload + inst.name, inst);

  struct Case {
    const char* what;
    Answer manifest;
    int result;
    // Whether checked.txt exists afterwards. Once the server has answered, even with a 404 or a
    // broken manifest, the check counts and starts the throttle; a failed transport or a stop
    // leaves no mark, so the next check may run at once.
    bool checkedWritten;
    std::wstring detail;
  } cases[] = {
      {"transport", {kHttpTransport, ""}, kNetError, false, L""},
      {"stopped", {kHttpStopped, ""}, kStopped, false, L""},
      {"404", {kHttpNotFound, ""}, kNotFound, true, L""},
      {"500 or a redirect", {kHttpBadStatus, ""}, kNetError, true, L""},
      {"over-long", {kHttpOk, std::string(65537, ' ')}, kNetError, true, L""},
      {"trailing comma", {kHttpOk, "{\"version\":\"1\",}"}, kBadManifest, true, L""},
      {"text after", {kHttpOk, good + "x"}, kBadManifest, true, L""},
      {"altered", {kHttpOk, bad}, kBadSignature, true, L""},
      {"line break", {kHttpOk, wrapped}, kBadSignature, true, L""},
      {"382 bytes", {kHttpOk, shortSig}, kBadSignature, true, L""},
      {"other path", {kHttpOk, offPath}, kBadUrl, true, L""},
      {"other host", {kHttpOk, offHost}, kBadUrl, true, L""},
      {"bad name", {kHttpOk, badName}, kBadUrl, true, L""},
      {"no name", {kHttpOk, noName}, kBadUrl, true, L""},
      {"device name", {kHttpOk, deviceName}, kBadUrl, true, L""},
      {"same version", {kHttpOk, same}, kNotNewer, true, L"清单版本 0.1.0"},
      {"malformed version", {kHttpOk, malformed}, kNotNewer, true, L"清单版本 1..2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx ctx = FreshCtx(L"check");
    FakeServer server;
    server.routes[kManifestUrl] = c.manifest;
    CheckRun r = Check(ctx, server);
    EXPECT_EQ(Name(r.result), Name(c.result));
    EXPECT_EQ(r.detail, c.detail);
    EXPECT_EQ(Exists(ctx, L"checked.txt"), c.checkedWritten);
    // In each of these cases the check ends at the manifest, so a request for an installer would
    // be a failure.
    EXPECT_EQ(server.requests, std::vector<std::string>{kManifestUrl});
    // The manifest is capped at 64 KiB; the over-long case above is one byte more.
    EXPECT_EQ(server.limits[0], 65536u);
  }
}

TEST(CheckOnceFake, DownloadsVerifiesAndRecords) {
  Installer inst;
  std::string manifest = SignedManifest("0.2.0", kDownload + inst.name, inst);
  Ctx ctx = FreshCtx(L"download");
  ASSERT_TRUE(Put(ctx, L"OldSetup-0.1.5.exe", "old"));
  // Seeds a complete older download, record and installer, to show that a newer one replaces both.
  ASSERT_TRUE(Put(ctx, L"pending.txt", "0.1.5\nOldSetup-0.1.5.exe\n3\n" + Sha256HexOf("old") + "\n"));
  FakeServer server;
  server.routes[kManifestUrl] = {kHttpOk, "\xEF\xBB\xBF" + manifest};  // a BOM is dropped
  server.routes[kDownload + inst.name] = {kHttpOk, inst.bytes};
  CheckRun r = Check(ctx, server);
  EXPECT_EQ(Name(r.result), "downloaded");
  EXPECT_EQ(r.detail, L"清单版本 0.2.0");
  EXPECT_EQ(server.requests, (std::vector<std::string>{kManifestUrl, kDownload + inst.name}));
  // The signed size is also the transfer limit, so a server cannot send more than the manifest
  // promises.
  EXPECT_EQ(server.limits[1], inst.bytes.size());
  EXPECT_EQ(Get(ctx, L"TessaroSetup-0.2.0.exe"), inst.bytes);
  // The record has four lines: version, file name, size in bytes and SHA-256. The exit step reads
  // it to find the installer.
  EXPECT_EQ(Get(ctx, L"pending.txt"),
            "0.2.0\nTessaroSetup-0.2.0.exe\n" + std::to_string(inst.bytes.size()) + "\n" + Sha256HexOf(inst.bytes) + "\n");
  EXPECT_EQ(Listing(ctx), "TessaroSetup-0.2.0.exe|checked.txt|pending.txt");  // the older installer is gone

  // Throttled now; forced it finds the same installer and asks for nothing more.
  CheckRun again = Check(ctx, server);
  EXPECT_EQ(Name(again.result), "throttled");
  EXPECT_EQ(again.detail, L"上次检查在 0 分钟前");
  EXPECT_TRUE(server.requests.empty());
  // Force skips the throttle but not the manifest, so one request is made. The installer on disk
  // matches it and is not fetched again.
  CheckRun have = Check(ctx, server, true);
  EXPECT_EQ(Name(have.result), "alreadyhave");
  EXPECT_EQ(server.requests, std::vector<std::string>{kManifestUrl});

  // An installer altered on disk is fetched again.
  ASSERT_TRUE(Put(ctx, L"TessaroSetup-0.2.0.exe", "tampered"));
  CheckRun refetch = Check(ctx, server, true);
  EXPECT_EQ(Name(refetch.result), "downloaded");
  EXPECT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(Get(ctx, L"TessaroSetup-0.2.0.exe"), inst.bytes);

  // Three failed starts of this version: nothing is fetched.
  ASSERT_TRUE(Put(ctx, L"attempts.txt", "0.2.0\n3\n"));
  // The intact installer is still on disk, yet the count of three wins and the check ends after
  // the manifest. With a count of two, below, the same folder gives "alreadyhave" again.
  CheckRun gaveUp = Check(ctx, server, true);
  EXPECT_EQ(Name(gaveUp.result), "gaveup");
  EXPECT_EQ(gaveUp.detail, L"清单版本 0.2.0");
  EXPECT_EQ(server.requests.size(), 1u);
  ASSERT_TRUE(Put(ctx, L"attempts.txt", "0.2.0\n2\n"));
  EXPECT_EQ(Name(Check(ctx, server, true).result), "alreadyhave");
}

TEST(CheckOnceFake, BadDownloads) {
  Installer inst;
  const std::string url = kDownload + inst.name;
  std::string size = std::to_string(inst.bytes.size());
  // In the first case the manifest says 100 bytes, so the transport stops at the first block. The
  // second body is one byte short, passes the limit and fails afterwards. Both must end as
  // kBadSize with the same detail. A 404 for the installer is a network error here, unlike a 404
  // for the manifest.
  struct Case {
    const char* what;
    std::string manifest;
    Answer download;
    int result;
    std::wstring detail;
  } cases[] = {
      {"longer", SignedManifest("0.2.0", url, inst, "100"), {kHttpOk, inst.bytes}, kBadSize,
       L"清单版本 0.2.0，下载的文件大小对不上"},
      {"shorter", SignedManifest("0.2.0", url, inst), {kHttpOk, inst.bytes.substr(1)}, kBadSize,
       L"清单版本 0.2.0，下载的文件大小对不上"},
      {"hash", SignedManifest("0.2.0", url, inst, size, std::string(64, '0')), {kHttpOk, inst.bytes}, kBadHash,
       L"清单版本 0.2.0，下载的文件 SHA-256 对不上"},
      {"404", SignedManifest("0.2.0", url, inst), {kHttpNotFound, ""}, kNetError, L"清单版本 0.2.0"},
      {"transport", SignedManifest("0.2.0", url, inst), {kHttpTransport, ""}, kNetError, L"清单版本 0.2.0"},
      {"stopped", SignedManifest("0.2.0", url, inst), {kHttpStopped, ""}, kStopped, L"清单版本 0.2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ctx ctx = FreshCtx(L"baddl");
    FakeServer server;
    server.routes[kManifestUrl] = {kHttpOk, c.manifest};
    server.routes[url] = c.download;
    CheckRun r = Check(ctx, server);
    EXPECT_EQ(Name(r.result), Name(c.result));
    EXPECT_EQ(r.detail, c.detail);
    // The mark is there even for the transport and stopped cases, because the manifest had already
    // been answered.
    EXPECT_EQ(Listing(ctx), "checked.txt");  // no part file, no installer, no record
  }
}

TEST(CheckOnceFake, DownloadedOnlyWhenRecorded) {
  Installer inst;
  Ctx ctx = FreshCtx(L"norecord");
  // pending.txt cannot be replaced while a folder stands in its place.
  ASSERT_TRUE(CreateDirectoryW((ctx.updateFolder + L"\\pending.txt").c_str(), nullptr));
  FakeServer server;
  server.routes[kManifestUrl] = {kHttpOk, SignedManifest("0.2.0", kDownload + inst.name, inst)};
  server.routes[kDownload + inst.name] = {kHttpOk, inst.bytes};
  CheckRun r = Check(ctx, server);
  // The download itself succeeds, but without its record the exit step would not find the
  // installer. The check must report failure and take the file away again.
  EXPECT_EQ(Name(r.result), "neterror");
  EXPECT_FALSE(Exists(ctx, L"TessaroSetup-0.2.0.exe"));
  EXPECT_FALSE(Exists(ctx, L"TessaroSetup-0.2.0.exe.part"));

  // Nor when the part file cannot be made.
  Ctx blocked = FreshCtx(L"nopart");
  ASSERT_TRUE(CreateDirectoryW((blocked.updateFolder + L"\\TessaroSetup-0.2.0.exe.part").c_str(), nullptr));
  EXPECT_EQ(Name(Check(blocked, server).result), "neterror");
  // One request means the part file is opened before the installer is asked for, so a blocked
  // folder costs no download.
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST(CheckOnceFake, Throttle) {
  Installer inst;
  uint64_t now = UnixNow();
  struct Case {
    std::string checked;
    bool force;
    bool throttled;
    std::wstring detail;
  } cases[] = {
      {std::to_string(now - 359 * 60 - 30) + "\n", false, true, L"上次检查在 359 分钟前"},
      {std::to_string(now - 21600 - 5) + "\n", false, false, L""},
      {std::to_string(now + 3600) + "\n", false, false, L""},  // a time in the future
      {"12x\n", false, false, L""},
      {std::to_string(now - 60) + "\n", true, false, L""},     // forced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checked);
    Ctx ctx = FreshCtx(L"throttle");
    ASSERT_TRUE(Put(ctx, L"checked.txt", c.checked));
    // No routes, so an unthrottled check gets a 404 for the manifest. That counts as an answer and
    // is enough to rewrite checked.txt.
    FakeServer server;
    CheckRun r = Check(ctx, server, c.force);
    EXPECT_EQ(r.result == kThrottled, c.throttled);
    EXPECT_EQ(server.requests.empty(), c.throttled);
    if (c.throttled) {
      EXPECT_EQ(r.detail, c.detail);
    }
    EXPECT_EQ(Get(ctx, L"checked.txt") == c.checked, c.throttled);  // answered requests rewrite it
  }
}
