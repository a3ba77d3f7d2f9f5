// The Excel (.xlsx) package of an export: one worksheet per page with text, its rows and columns
// rebuilt from where the lines stand on the page, numbers written as numeric cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/OfficePage.h"

struct Job;

// Whether a cell's text is a number, and its value. Currency signs and thousands separators
// (commas, and blanks that split off a group of three digits) are ignored; a trailing % divides
// by 100; leading zeros, exponents, long digit strings (ids, phone numbers) stay text. The same
// under every locale.
bool ParseCellNumber(const std::wstring& text, double& value);
// The value as a cell writes it: %.15g with a dot, whatever the locale.
std::string FormatCellNumber(double value);
// A 1-based column number as letters: 1 A, 26 Z, 27 AA.
std::string ColumnLetters(int32_t column);

// The worksheet part of one page.
std::string BuildSheetXml(const OfficePage& page);

// The whole .xlsx archive; false with the message when no page gets a worksheet.
bool BuildXlsx(const std::vector<OfficePage>& pages, std::string& archive, std::wstring& error);

// Writes the job's output; false with the message in `error`.
bool WriteXlsx(const Job& job, const std::vector<OfficePage>& pages, std::wstring& error);
