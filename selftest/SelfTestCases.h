// The self-test's later sections: forms, saving again, passwords, redaction and crop, text
// recognition, reading order, page layout, document information, a large document and a damaged
// file. Run after the printing section, on the self-test thread.
#pragma once

#include <string>

#include "selftest/SelfTestSupport.h"

void RunFormAndRobustnessCases(SelfTestContext& context, const std::wstring& folder);
