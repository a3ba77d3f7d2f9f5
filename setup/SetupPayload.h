// The two files the setup program carries and how they are written into the target folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One file to write: its bytes and where it goes.
struct PayloadFile {
  const void* data = nullptr;
  size_t size = 0;
  std::wstring destination;
};

// Writes the files into place as one change. Every file is first written and flushed under its
// destination + ".new"; only when all of them are complete are they moved over their
// destinations, in order, with write-through. A destination replaced before a later move fails
// gets its previous file back (kept meanwhile as destination + ".old"), so a failure never
// leaves a new file beside an old one. `folder` is named in the error text when a file cannot
// be created. False with a user text in `error`; no ".new" or ".old" file is left behind.
bool WritePayloadFiles(const std::vector<PayloadFile>& files, const std::wstring& folder, std::wstring& error);

// A resource of type RT_RCDATA of the setup program itself; false with the damaged-package text
// when it is missing or empty.
bool LoadPayloadResource(const wchar_t* name, PayloadFile& out, std::wstring& error);

// Creates the target folder and writes the resources "PDFIUM" (as pdfium.dll) and "TSEXE" (as
// Tessaro.exe) into it; pdfium.dll comes first.
bool ExtractPayload(std::wstring& error);
