// Office files (Word, Excel, PowerPoint and the formats they read) are opened by converting them
// to PDF first. The conversion itself is not built yet: every Office file is reported as not
// convertible and left out of the open, with the message of its kind.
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

// Thread body started (and detached) by OpenFiles; owns and frees the request.
void OpenOfficeFilesThread(OpenRequest* request);
