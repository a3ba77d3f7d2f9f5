// Shared helpers of the update tests: signing with the test key on the host, hashes and
// seeded update folders.
#pragma once

#include <windows.h>

#include <string>

#include "install/Update.h"

// Base64 of the RSA-SHA256 signature of text by the test key's private half (openssl on the
// host); empty when signing failed.
std::string SignWithTestKey(const std::string& text);
// Lower-case hex SHA-256 of bytes.
std::string Sha256HexOf(const std::string& bytes);
// A context over a fresh empty folder.
Ctx FreshCtx(const wchar_t* tag, const wchar_t* current = L"0.1.0");
bool Put(const Ctx& ctx, const std::wstring& name, const std::string& bytes);
std::string Get(const Ctx& ctx, const std::wstring& name);
bool Exists(const Ctx& ctx, const std::wstring& name);
// The names of the files in the folder, sorted, joined by "|".
std::string Listing(const Ctx& ctx);
