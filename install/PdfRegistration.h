// The program's registration under HKEY_CURRENT_USER as a PDF handler, a registered
// application and an uninstallable program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One value of the registration: a key under HKEY_CURRENT_USER, a value name (empty for the
// default value) and REG_SZ text or REG_DWORD number.
struct RegistryValue {
  std::wstring key;
  std::wstring name;
  DWORD type = REG_SZ;
  std::wstring text;
  DWORD number = 0;
};

// "\"exe\" \"%1\""
std::wstring OpenCommandFor(const std::wstring& exe);
// The values in the order they are written. EstimatedSize (KiB, from the low 32 bits of the
// size) is only included when the program file's size is known.
std::vector<RegistryValue> BuildRegistryTable(const std::wstring& exe, bool sizeKnown, uint64_t exeBytes);

// Writes the table for the installed program and tells the shell; true when every REG_SZ
// value was written (every write is tried).
bool RegisterPdfHandler(const std::wstring& exe);
// Removes what RegisterPdfHandler wrote, results ignored.
void UnregisterPdfHandler();
