// UTF-16 <-> UTF-8 conversion: text is UTF-16 inside the program and UTF-8 in files, PDF strings
// and passwords.
#pragma once

#include <string>

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
