// Office files (Word, Excel, PowerPoint and the formats they read) are opened by converting them
// to PDF first, through an installed Microsoft Office or WPS Office, on a conversion thread of
// their own. The PDFs are made in folders of the program's temporary folder, which go once the
// worker has read them (or at once when the conversion fails, times out or is cancelled).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/OfficeProcesses.h"

// 1 Word, 2 Excel, 3 PowerPoint, 0 not an Office file (by lower-case extension).
int GetOfficeKind(const std::wstring& path);
bool IsOfficePath(const std::wstring& path);

// One PDF path per path (empty when not converted); failure texts are appended to messages.
// Waits for the whole batch at most gOfficeBatchTimeoutMs; on time-out, or when
// CancelOfficeConversions is called meanwhile, the processes the batch started are terminated,
// its folders removed, the files not yet begun are left alone and no Office file of the batch is
// returned.
std::vector<std::wstring> ConvertOfficeFiles(const std::vector<std::wstring>& paths,
                                             std::vector<std::wstring>& messages);

// Converts one file (the output's folder exists); false with `error` set. Every process of
// Office or WPS it starts goes into `processes` as soon as it is known. Replaceable for tests.
using OfficeFileConverter = bool (*)(const std::wstring& source, const std::wstring& output, std::wstring& error,
                                     OfficeProcessSet& processes);
extern OfficeFileConverter gConvertOfficeFile;
// The longest wait for one batch: 120000 ms. Replaceable for tests.
extern DWORD gOfficeBatchTimeoutMs;

constexpr const wchar_t* kNoConversionThread = L"没能开始转换 Word、Excel、PPT 文件，它们这次没有打开。";
constexpr const wchar_t* kOfficeTimedOut = L"Office 转换太久没有反应，已经停下。";

// The window is closing: every batch running now stops as on time-out. Waits at most waitMs for
// those batches to have ended their processes and removed their folders.
void CancelOfficeConversions(DWORD waitMs);

// Takes the Office files out of a request whose conversion thread could not be started, with one
// message that says so; the other files of the request still open.
void LeaveOutOfficeFiles(OpenRequest& request);

// Thread body started (and detached) by OpenFiles; owns and frees the request.
void OpenOfficeFilesThread(OpenRequest* request);
