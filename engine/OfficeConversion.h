// Office files (Word, Excel, PowerPoint and the formats they read) are opened by converting them
// to PDF first. The conversion itself is not built yet (OfficeConversionStubs.cpp): every Office
// file is left out of the open with a message that opening it is not available yet.
#pragma once

#include <string>
#include <vector>

#include "engine/EngineRecords.h"

// 1 Word, 2 Excel, 3 PowerPoint, 0 not an Office file (by lower-case extension).
int GetOfficeKind(const std::wstring& path);
bool IsOfficePath(const std::wstring& path);

// One PDF path per path (empty when not converted); failure texts are appended to messages.
std::vector<std::wstring> ConvertOfficeFiles(const std::vector<std::wstring>& paths,
                                             std::vector<std::wstring>& messages);

// Takes the Office files out of a request whose conversion thread could not be started, with one
// message that says so; the other files of the request still open.
void LeaveOutOfficeFiles(OpenRequest& request);

// Thread body started (and detached) by OpenFiles; owns and frees the request.
void OpenOfficeFilesThread(OpenRequest* request);
