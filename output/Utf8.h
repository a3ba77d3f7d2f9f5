// Text conversion between the program's UTF-16 and UTF-8 for files.
#pragma once

#include <string>

std::string ToUtf8(const std::wstring& text);
