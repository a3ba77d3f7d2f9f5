// Filling a PDF's form fields on the worker and writing a filled copy (blocking call).
#pragma once

#include <map>
#include <string>

#include "engine/EngineRecords.h"

// Opens the document (bytes, else the file at path) with the password, types the values (full
// field name -> value) into its text fields, combo boxes and list boxes and saves a complete copy
// to outPath. A value for a combo box that is none of its options and that PDFium takes no typing
// for is left as it was (the save sets it afterwards with qpdf). False with err set when that
// cannot be done; nothing half-filled is written, and a copy that could not be written whole is
// deleted again.
bool FillFormsSync(const std::wstring& path, const SharedBytes& bytes, const std::string& password,
                   const std::map<std::wstring, std::wstring>& values, const std::wstring& outPath,
                   std::wstring& err);

// The text without any carriage return or line feed.
std::wstring StripLineBreaks(const std::wstring& text);

// Whether a text field took the wanted value: the value read back equals it once line breaks are
// left out of both (a multi-line field may give its breaks back in another form).
bool FieldValueTook(const std::wstring& wanted, const std::wstring& readBack);
