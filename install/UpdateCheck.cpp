/*
 * Performs one update check, from the throttle test to an installer lying ready on disk.
 * CheckOnceWith fetches the manifest, verifies its signature, and only then trusts its URL,
 * version, size and hash; DownloadInstaller streams the file and holds it against that size and
 * hash. The results meet in the update folder: "checked.txt" keeps the time of the last answer and
 * "pending.txt" describes the installer that waits. The fetch function is a parameter, and
 * CheckOnce passes in HttpGet.
 */
#include "install/UpdateCheck.h"

#include <shlobj.h>

#include "install/UpdateCrypto.h"
#include "install/UpdateFiles.h"
#include "install/UpdateManifest.h"
#include "install/UpdateRules.h"
#include "install/UpdateServer.h"
#include "output/TextUtf8.h"

namespace {

constexpr uint64_t kThrottleSeconds = 21600;  // 6 hours
constexpr uint64_t kMaxManifestBytes = 65536;

// A throttle answer when "checked.txt" holds a time less than 6 hours back.
bool Throttled(const Ctx& ctx, uint64_t now, std::wstring& detail) {
  std::string bytes;
  if (!ReadSmallFile(UpdateFilePath(ctx, L"checked.txt"), bytes)) return false;
  std::vector<std::string> lines = SplitLines(bytes);
  uint64_t t = 0;
  // A time in the future, as after the clock was set back, does not throttle, and testing it first
  // keeps now - t from wrapping. A difference of 21599 seconds still throttles, 21600 no longer
  // does.
  if (lines.empty() || !ParseDecimal(lines[0], t) || t > now || now - t >= kThrottleSeconds) return false;
  detail = L"上次检查在 " + std::to_wstring((now - t) / 60) + L" 分钟前";
  return true;
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The installer download into target + ".part", hashed while it streams.
struct Download {
  HANDLE file = INVALID_HANDLE_VALUE;
  Sha256 hash;
  bool writtenOk = true;
  uint64_t received = 0;
};

int DownloadInstaller(const Ctx& ctx, const UpdateManifest& m, const std::wstring& target, const HttpGetFn& get,
                      std::wstring& detail) {
  std::wstring part = target + L".part";
  Download d;
  d.file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (d.file == INVALID_HANDLE_VALUE) return kNetError;
  OpenSha256(d.hash);
  ByteSink sink = [&d](const unsigned char* bytes, uint32_t count) {
    DWORD written = 0;
    // writtenOk is only ever cleared, so one failed or short write spoils the whole download.
    if (!WriteFile(d.file, bytes, count, &written, nullptr) || written != count) d.writtenOk = false;
    AddSha256(d.hash, bytes, count);
    d.received += count;
    return d.writtenOk;
  };
  int got = get(ctx, m.url, m.size, sink);
  if (d.writtenOk && !FlushFileBuffers(d.file)) d.writtenOk = false;
  // The file was opened without sharing, so it must be closed before it can be deleted or moved.
  CloseHandle(d.file);
  std::string hex;
  // Stays -1 while nothing speaks against the file; the first matching case wins, so a stop is
  // reported as such even if a write failed too.
  int decision = -1;
  if (got == kHttpStopped)
    decision = kStopped;
  else if (got == kHttpTooLarge)
    decision = kBadSize;
  else if (got != kHttpOk || !d.writtenOk)
    decision = kNetError;
  else if (d.received != m.size)
    decision = kBadSize;
  else if (!FinishSha256(d.hash, hex) || hex != m.sha256)
    decision = kBadHash;
  CloseSha256(d.hash);
  if (decision >= 0) {
    DeleteFileW(part.c_str());
    if (decision == kBadHash) detail += L"，下载的文件 SHA-256 对不上";
    if (decision == kBadSize) detail += L"，下载的文件大小对不上";
    return decision;
  }
  // The final name appears only after size and hash have matched, so a broken-off download stays
  // under ".part".
  if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(part.c_str());
    return kNetError;
  }
  return kDownloaded;
}

}  // namespace

uint64_t UnixNow() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts 100-nanosecond steps from 1601; the first number is the distance to 1970, the
  // second the steps in a second. 116444736010000000 gives 1.
  return (t - 116444736000000000ULL) / 10000000ULL;
}

int CheckOnceWith(const Ctx& ctx, std::wstring& detail, bool force, const HttpGetFn& get) {
  if (ctx.updateFolder.empty()) return kNetError;
  SHCreateDirectoryExW(nullptr, ctx.updateFolder.c_str(), nullptr);
  uint64_t now = UnixNow();
  if (!force && Throttled(ctx, now, detail)) return kThrottled;

  std::string body;
  int got = get(ctx, ManifestUrl(), kMaxManifestBytes, [&body](const unsigned char* bytes, uint32_t count) {
    body.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  });
  if (got == kHttpStopped) return kStopped;
  if (got == kHttpTransport) return kNetError;
  // Any answer from the server counts as a check, even "not found", and starts the six hours; a
  // stop or a transport failure does not, so the next call may try again at once.
  WriteFileAtomic(UpdateFilePath(ctx, L"checked.txt"), std::to_string(now) + "\n");
  if (got == kHttpNotFound) return kNotFound;
  if (got != kHttpOk) return kNetError;

  // Drops a UTF-8 byte order mark, which would otherwise be part of the first line.
  if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
  UpdateManifest m;
  if (!ParseUpdateManifest(body, m)) return kBadManifest;
  std::string signature;
  if (!DecodeBase64Strict(m.signature, signature) || !VerifyManifestSignature(BuildSignedText(m), signature))
    return kBadSignature;
  std::string prefix = InstallerUrlPrefix();
  // The name remains empty unless the URL begins with the expected prefix and goes on after it. It
  // also becomes the local file name, hence the check that follows.
  std::string fileName = m.url.size() > prefix.size() && m.url.compare(0, prefix.size(), prefix) == 0
                             ? m.url.substr(prefix.size())
                             : std::string();
  if (!IsValidInstallerName(fileName)) return kBadUrl;

  std::wstring version = FromUtf8(m.version);
  detail = L"清单版本 " + version;
  // An equal version is refused like an older one, so the same release is not fetched again and a
  // downgrade cannot happen.
  if (!IsValidVersion(version) || CompareVersions(version, ctx.currentVersion) <= 0) return kNotNewer;

  std::string triedVersion;
  int tries = 0;
  // Tries count only for the version they were recorded for; a newer manifest starts afresh.
  if (ReadAttempts(ctx, triedVersion, tries) && triedVersion == m.version && tries >= 3) return kGaveUp;

  PendingInstall pending;
  bool havePending = ReadPending(ctx, pending);
  // Matching text is not enough: the file on disk must also pass VerifyPendingInstaller, otherwise
  // it is downloaded again.
  if (havePending && pending.version == m.version && pending.fileName == fileName && pending.sha256 == m.sha256 &&
      pending.size == m.size && VerifyPendingInstaller(ctx, pending))
    return kAlreadyHave;

  std::wstring wideName = FromUtf8(fileName);
  std::wstring target = UpdateFilePath(ctx, wideName);
  int result = DownloadInstaller(ctx, m, target, get, detail);
  if (result != kDownloaded) return result;

  // The earlier installer goes only once the new one is in place. Under the same name it has
  // already been replaced, and deleting it would remove the new file.
  if (havePending && !SameIgnoringCase(FromUtf8(pending.fileName), wideName))
    DeleteFileW(UpdateFilePath(ctx, FromUtf8(pending.fileName)).c_str());
  std::string record = m.version + "\n" + fileName + "\n" + std::to_string(m.size) + "\n" + m.sha256 + "\n";
  if (!WriteFileAtomic(UpdateFilePath(ctx, L"pending.txt"), record)) {
    // An installer without its record would never be started; it is not kept either.
    DeleteFileW(target.c_str());
    return kNetError;
  }
  return kDownloaded;
}

int CheckOnce(const Ctx& ctx, std::wstring& detail, bool force) { return CheckOnceWith(ctx, detail, force, HttpGet); }
