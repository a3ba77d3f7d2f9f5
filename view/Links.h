// Links of the pages: the link under the pointer, and following it (a page of the working
// document, or a web or mail address handed to the system).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "view/DocumentRecords.h"
#include "view/PageLayout.h"

// Index of the link of page i under the point (edges included), or -1.
int LinkAtPoint(const PageLayout& layout, int pageIndex, POINT pt);
// Follows link k of page i: an internal link goes to its page while that page is in the list, an
// external one is opened by the system when LinkTargetOf accepts it; otherwise a toast says why not.
void OpenLink(int pageIndex, int linkIndex);

// The address handed to the system for a link's uri: http, https and mailto (in any case) as they
// are, a bare "www." address with "https://" in front; false for anything else, and for addresses
// holding quotes, white space or control characters, which could pass arguments to the program
// that opens them.
bool LinkTargetOf(const std::wstring& uri, std::wstring& target);
// Index of the first page of the list drawn from that source's page destPage, or -1.
int InternalLinkPage(const std::vector<PageItem>& pages, int32_t sourceId, int32_t destPage);

// Hands an accepted address to the system (ShellExecuteW with "open"); tests replace it.
extern std::function<void(const std::wstring& target)> gOpenExternalLink;
