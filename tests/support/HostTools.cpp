/*
 * Lets a test under Wine run shell commands on the Unix side and read what they print.
 * RunHostCommand turns its file names into host paths, starts /bin/sh and polls for a marker file
 * that carries the exit code; HostNamedDestinations builds on it and parses the printed lines.
 */
#include "support/HostTools.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/TestPdfs.h"

namespace {

using UnixNameFn = char*(__cdecl*)(const wchar_t*);

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  return ReadTestFile(path, bytes) ? bytes : std::string();
}

}  // namespace

std::string HostPathOf(const std::wstring& windowsPath) {
  // Wine's kernel32 exports this function and Windows' own does not, so a null pointer means there
  // is no host.
  auto fn = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return std::string();
  char* name = fn(windowsPath.c_str());
  if (!name) return std::string();
  std::string result(name);
  // Wine allocates the name on the process heap and leaves freeing it to the caller.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

std::string HostPdfiumPython() { return "PYTHONPATH='" TESSARO_HOST_PYPDFIUM "' python3"; }

bool RunHostCommand(const std::string& command, std::string& output, int& exitCode) {
  static std::atomic<int> counter{0};
  std::wstring folder = MakeTestFolder(L"host");
  std::wstring outFile = folder + L"\\out-" + std::to_wstring(counter++) + L".txt";
  std::wstring doneFile = outFile + L".done";
  std::string hostOut = HostPathOf(outFile);
  std::string hostDone = HostPathOf(doneFile);
  if (hostOut.empty() || hostDone.empty()) return false;
  // A Unix child of Wine cannot be waited on through its handle, so it leaves a marker file.
  std::string script = "(" + command + ") > '" + hostOut + "' 2>&1; echo $? > '" + hostDone + ".part'; mv '" +
                       hostDone + ".part' '" + hostDone + "'";
  std::wstring line = L"/bin/sh -c \"";
  int n = MultiByteToWideChar(CP_UTF8, 0, script.data(), static_cast<int>(script.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, script.data(), static_cast<int>(script.size()), wide.data(), n);
  line += wide;
  line += L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  // 1200 waits of 50 ms make 60 s. The marker gets its name by a rename after the exit code is
  // written, so once it exists its content is complete.
  for (int i = 0; i < 1200 && GetFileAttributesW(doneFile.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  if (GetFileAttributesW(doneFile.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  output = ReadAll(outFile);
  exitCode = std::atoi(ReadAll(doneFile).c_str());
  return true;
}

bool HostNamedDestinations(const std::wstring& path, std::map<std::string, int>& dests, std::string& error) {
  dests.clear();
  int code = -1;
  if (!RunHostCommand("pdfinfo -dests '" + HostPathOf(path) + "'", error, code) || code != 0) return false;
  // `error` doubles as the buffer for the output, hence the clear on success.
  std::istringstream lines(error);
  std::string line;
  while (std::getline(lines, line)) {
    // First quote to last, so a name may hold quotes itself; lines without a leading number are
    // skipped.
    const size_t open = line.find('"'), close = line.rfind('"');
    int page = 0;
    if (open != std::string::npos && close > open && std::sscanf(line.c_str(), " %d", &page) == 1)
      dests[line.substr(open + 1, close - open - 1)] = page;
  }
  error.clear();
  return true;
}
