// The manifest reader, strict base64, the signed text, the version rule and installer names.
#include <gtest/gtest.h>

#include "install/UpdateHttp.h"
#include "install/UpdateManifest.h"
#include "install/UpdateRules.h"
#include "install/UpdateServer.h"

namespace {

// Copies the map out even when parsing fails, so a caller can look at either result; callers that
// need just the verdict leave out null.
bool Flat(const std::string& in, std::map<std::string, std::string>* out = nullptr) {
  std::map<std::string, std::string> m;
  bool ok = ParseFlatJsonObject(in, m);
  if (out) *out = m;
  return ok;
}

// Gives that many arrays, each inside the one before, the innermost empty: Nested(3) is "[[[]]]".
std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The parentheses pick the count-and-character constructor; braces would make the two characters
// "@a" (64 is '@') and not 64 letters.
const std::string kHash(64, 'a');

// sizeField goes into the JSON as it stands, so the caller picks its type: Manifest("1") holds the
// number 1, Manifest("\"0\"") the string "0".
std::string Manifest(const std::string& sizeField, const std::string& sha = kHash) {
  return "{\"version\":\"1.2.0\",\"url\":\"https://h/x.exe\",\"size\":" + sizeField + ",\"sha256\":\"" + sha +
         "\",\"signature\":\"QQ==\"}";
}

}  // namespace

TEST(FlatJson, AcceptsAndRefuses) {
  struct Case {
    std::string in;
    bool ok;
  } cases[] = {
      {"{}", true},
      {" \r\n\t{ } \n", true},
      {"{\"a\":\"b\",}", false},                      // trailing comma
      {"{\"a\":\"b\"} x", false},                    // text after the brace
      {"{\"a\":\"b\"}{}", false},
      {"{\"a\" : 1 , \"b\":[1,{\"c\":null}],\"d\":true}", true},
      {"{\"a\":tru}", false},
      {"{a:1}", false},                              // keys are strings
      {"{\"a\":\"\x01\"}", false},                    // control byte in a string
      {"{\"a\":\"\\x\"}", false},                    // unknown escape
      {"{\"a\":\"\\u12\"}", false},                  // short \u
      {"{\"a\":\"\\ud83d\"}", false},                // lone high surrogate
      {"{\"a\":\"\\ud83d\\u0041\"}", false},          // high surrogate without a low one
      {"{\"a\":\"\\udc00\"}", false},                // a low surrogate on its own
      {"{\"a\":\"abc", false},                        // unterminated
      {"{\"a\":" + Nested(17) + "}", true},           // containers at depths 0..16
      {"{\"a\":" + Nested(18) + "}", false},          // the 18th level is depth 17
      {"{\"a\":{\"b\":" + Nested(16) + "}}", true},
      {"{\"a\":{\"b\":" + Nested(17) + "}}", false},
      {"{\"a\":[ ]}", true},
      {"{\"a\":[1,]}", false},
      {"[]", false},
  };
  // An object uses up a level just as an array does: {"b":...} around 16 arrays passes, around 17
  // it fails, the same 17 containers in all as Nested(17).
  for (const Case& c : cases) EXPECT_EQ(Flat(c.in), c.ok) << c.in;
}

TEST(FlatJson, ValuesAndEscapes) {
  std::map<std::string, std::string> m;
  ASSERT_TRUE(Flat("{\"s\":\"a\\\"b\\\\c\\/d\\n\",\"n\":-1.5e+3,\"dup\":\"1\",\"dup\":\"2\",\"skip\":[1],"
                   "\"e\":\"\\u00e9\\u4e2d\\ud83d\\ude00\",\"z\":\"a\\u0000b\",\"k\\u0041\":\"v\"}",
                   &m));
  EXPECT_EQ(m["s"], "a\"b\\c/d\n");
  EXPECT_EQ(m["n"], "-1.5e+3");                     // a number is kept as its text
  EXPECT_EQ(m["dup"], "2");                          // the later member wins
  // Asked through count, because m["skip"] would itself insert an empty entry and hide whether the
  // parser had stored one.
  EXPECT_EQ(m.count("skip"), 0u);                    // containers are skipped
  // Two, three and four bytes of UTF-8: U+00E9, U+4E2D, and the surrogate pair D83D DE00 joined
  // into the single code point U+1F600.
  EXPECT_EQ(m["e"], "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // The explicit length 3 is needed: built from the bare literal, the expected string would end at
  // the NUL and be just "a".
  EXPECT_EQ(m["z"], std::string("a\0b", 3));         // \u0000 is a NUL byte
  EXPECT_EQ(m["kA"], "v");
}

TEST(UpdateManifestParse, Fields) {
  UpdateManifest mf;
  // The largest size accepted; one byte more, 536870913, is refused in the table below.
  ASSERT_TRUE(ParseUpdateManifest(Manifest("536870912"), mf));
  EXPECT_EQ(mf.size, 536870912u);
  EXPECT_EQ(mf.version, "1.2.0");
  ASSERT_TRUE(ParseUpdateManifest(Manifest("\"00042\""), mf));  // size as a string of digits
  // The digits are kept as written beside the parsed number, so leading zeros survive here but not
  // in size.
  EXPECT_EQ(mf.sizeText, "00042");
  EXPECT_EQ(mf.size, 42u);
  struct Case {
    std::string in;
    bool ok;
  } cases[] = {
      {Manifest("536870913"), false}, {Manifest("\"0\""), false},   {Manifest("0"), false},
      {Manifest("4.2e1"), false},     {Manifest("-42"), false},     {Manifest("\"\""), false},
      {Manifest("1", std::string(64, 'A')), false},                  // upper-case hash
      {Manifest("1", std::string(63, 'a')), false},
      {Manifest("1"), true},
      {"{\"version\":\"1\",\"url\":\"u\",\"size\":1,\"sha256\":\"" + kHash + "\"}", false},  // no signature
      {"{\"version\":1.2,\"url\":\"u\",\"size\":1,\"sha256\":\"" + kHash + "\",\"signature\":\"x\"}", true},
  };
  // A size must be plain digits: 4.2e1 is refused although it equals 42. An unquoted version of
  // 1.2 passes because numbers are kept as text. That row's url "u" and signature "x" pass as
  // well, so parsing alone does not show that either is usable.
  for (const Case& c : cases) EXPECT_EQ(ParseUpdateManifest(c.in, mf), c.ok) << c.in;
}

TEST(StrictBase64, Table) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"TWFu", true, "Man"},   {"TWE=", true, "Ma"},     {"TQ==", true, "M"},     {"+/+/", true, "\xfb\xff\xbf"},
      {"", false, ""},         {"TWF", false, ""},       {"TW=u", false, ""},     {"T===", false, ""},
      {"TQ==TWFu", false, ""}, {"TWFu\nTWFu", false, ""}, {"TW u", false, ""},     {"TW-_", false, ""},
  };
  // Input must be whole groups of four from the standard alphabet, with padding at the very end
  // and no white space. "TWE=" gives two bytes and "TQ==" one, while "TQ==TWFu" fails for padding
  // in the middle and "TW-_" for the URL-style alphabet.
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(DecodeBase64Strict(c.in, out), c.ok) << c.in;
    // After a refusal the content of out is left unchecked, so callers should not rely on it.
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
  // 512 characters are 128 groups of 3 bytes, 384 in all. The second string has 127 full groups,
  // 381 bytes, and "AA==" adds one more, hence 382.
  std::string sig384(512, 'A'), sig383 = std::string(508, 'A') + "AA==", out;
  ASSERT_TRUE(DecodeBase64Strict(sig384, out));
  EXPECT_EQ(out.size(), 384u);
  ASSERT_TRUE(DecodeBase64Strict(sig383, out));
  EXPECT_EQ(out.size(), 382u);
}

TEST(SignedText, UsesTheParsedSize) {
  UpdateManifest mf;
  ASSERT_TRUE(ParseUpdateManifest(
      "{\"version\":\"1.\\u0032\",\"url\":\"https:\\/\\/h\\/a.exe\",\"size\":\"00042\",\"sha256\":\"" + kHash +
          "\",\"signature\":\"QQ==\"}",
      mf));
  EXPECT_EQ(BuildSignedText(mf), "tessaro-update\n1.2\nhttps://h/a.exe\n42\n" + kHash);
}

TEST(Versions, RuleAndComparison) {
  // A version is one to four parts of one to nine digits, split by single dots; 1.1234567890 fails
  // on its ten-digit part.
  for (const wchar_t* bad : {L"", L"1.2.3.4.5", L"1..2", L"1.2.", L".1", L"1.1234567890", L"1.a", L"1 .2", L"v1"})
    EXPECT_FALSE(IsValidVersion(bad)) << bad;
  for (const wchar_t* good : {L"0", L"0.1.0", L"1.2.3.4", L"123456789.0"}) EXPECT_TRUE(IsValidVersion(good)) << good;
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int result;
  } cases[] = {
      {L"0.1.0", L"0.1.0", 0}, {L"0.1.1", L"0.1.0", 1},  {L"0.1.0.1", L"0.1.0", 1}, {L"0.10", L"0.9", 1},
      {L"1", L"1.0.0.0", 0},   {L"0.9", L"0.10", -1},    {L"1.2.", L"0.1", -1},     {L"0.1", L"x", 1},
      {L"x", L"y", 0},         {L"999999999", L"1", 1},
  };
  // Parts compare as numbers and missing ones count as zero, so 0.10 is above 0.9 and 1 equals
  // 1.0.0.0. A malformed version ranks below a valid one, which is why "1.2." loses to 0.1, and
  // two malformed ones are equal.
  for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(InstallerNames, Rule) {
  for (const char* ok : {"Setup_1.2.EXE", "a.exe", "TessaroSetup-0.2.0.exe", "x-y_z.Exe"})
    EXPECT_TRUE(IsValidInstallerName(ok)) << ok;
  std::string longName = std::string(97, 'a') + ".exe";
  EXPECT_FALSE(IsValidInstallerName(longName));  // 101 characters
  // Dropping one letter leaves 96 + 4 = 100 characters, the longest name accepted.
  EXPECT_TRUE(IsValidInstallerName(longName.substr(1)));
  for (const char* bad : {"setup.msi", "a..exe", "sub/a.exe", "a b.exe", "a%20.exe", "..\\a.exe", ".exe", "a.exe "})
    EXPECT_FALSE(IsValidInstallerName(bad)) << bad;
  // Device names open the device, not a file in the update folder, whatever follows the first dot.
  for (const char* device : {"CON.exe", "nul.exe", "Aux.EXE", "PRN.exe", "COM1.exe", "com9.exe", "LPT1.exe",
                             "lpt0.exe", "CON.1.exe", "nul.setup.exe", "COM1.tar.exe"})
    EXPECT_FALSE(IsValidInstallerName(device)) << device;
  // Only the whole part before the first dot counts, so CONSOLE, COM10 and LPT without a digit
  // pass, and so does Setup.CON.exe, where the device name comes later.
  for (const char* fine : {"CONSOLE.exe", "NULL.exe", "COM10.exe", "LPT.exe", "xCON.exe", "Setup.CON.exe", "AUX_1.exe"})
    EXPECT_TRUE(IsValidInstallerName(fine)) << fine;
}

TEST(SmallRules, DecimalsAndHashes) {
  uint64_t v = 0;
  EXPECT_TRUE(ParseDecimal("0000000000000000042", v));
  EXPECT_EQ(v, 42u);
  // The limit is on digits, not on the value, which would be 42 again. Nineteen digits always fit
  // in 64 bits, so an accepted number cannot overflow.
  EXPECT_FALSE(ParseDecimal("00000000000000000042", v));  // 20 digits
  EXPECT_FALSE(ParseDecimal("", v));
  EXPECT_FALSE(ParseDecimal("+1", v));
  EXPECT_FALSE(ParseDecimal("1 ", v));
  EXPECT_TRUE(IsSha256Hex(kHash));
  EXPECT_FALSE(IsSha256Hex(std::string(64, 'g')));
  const unsigned char bytes[] = {0x00, 0xAB, 0x7f};
  // Each byte gives two lower-case digits, leading zeros kept.
  EXPECT_EQ(ToHex(bytes, 3), "00ab7f");
}

TEST(UpdateUrls, HostPolicy) {
  Ctx production;
  Ctx test;
  test.baseUrl = L"http://127.0.0.1:8123/";
  const std::string origin = UpdateOrigin();
  struct Case {
    const Ctx* ctx;
    std::string url;
    bool ok;
    std::wstring host, path;
    int port;
  } cases[] = {
      {&production, ManifestUrl(), true, std::wstring(kUpdateHost, kUpdateHost + sizeof(kUpdateHost) - 1),
       L"/tessaro/update/tessaro.json", 443},
      {&production, "http://" + std::string(kUpdateHost) + "/tessaro/update/tessaro.json", false, L"", L"", 0},
      {&production, "https://example.com/tessaro/update/tessaro.json", false, L"", L"", 0},
      {&production, "https://" + std::string(kUpdateHost) + ".example.com/x", false, L"", L"", 0},
      {&production, "not a url", false, L"", L"", 0},
      {&test, InstallerUrlPrefix() + "a.exe", true, L"127.0.0.1", L"/tessaro/download/a.exe", 8123},
      {&test, "https://example.com/tessaro/download/a.exe", false, L"", L"", 0},  // only the update origin maps
      {&test, "http://127.0.0.1:8123/x", false, L"", L"", 0},
  };
  for (const Case& c : cases) {
    UrlParts parts;
    // The host must match in full and the scheme must be https: the update host followed by
    // .example.com is refused, as is the right host over http.
    EXPECT_EQ(ResolveUpdateUrl(*c.ctx, c.url, parts), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(parts.host, c.host) << c.url;
      EXPECT_EQ(parts.path, c.path) << c.url;
      EXPECT_EQ(parts.port, c.port) << c.url;
    }
  }
  Ctx otherHost;
  otherHost.baseUrl = L"http://10.0.0.1:8123/";  // the test mode reaches the loopback address only
  UrlParts parts;
  // The manifest URL resolves in both contexts above, or is mapped the same way, so the base
  // address alone causes this refusal.
  EXPECT_FALSE(ResolveUpdateUrl(otherHost, ManifestUrl(), parts));
}
