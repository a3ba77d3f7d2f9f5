// Runs a command of the Linux host (poppler's pdfimages and pdfinfo, qpdf) from a test under
// Wine, so outputs can be checked by tools independent of the program.
#pragma once

#include <map>
#include <string>

// The host (Unix) path of a Windows path under Wine; empty when not running under Wine.
std::string HostPathOf(const std::wstring& windowsPath);

// Runs `command` with /bin/sh on the host and waits for it (at most 60 s). Single quotes only:
// the command travels inside double quotes. False when it could not be run; otherwise the
// combined output and the exit code are filled.
bool RunHostCommand(const std::string& command, std::string& output, int& exitCode);

// The start of a host command that runs a Python script with PDFium's own Python binding
// (pypdfium2, of the PDFium build the program ships), for checks against what PDFium itself draws:
// "<this> 'script.py' args".
std::string HostPdfiumPython();

// The named destinations poppler's pdfinfo finds in a file: name -> page (from 1). False, with
// pdfinfo's output in `error`, when it could not be run or failed.
bool HostNamedDestinations(const std::wstring& path, std::map<std::string, int>& dests, std::string& error);
