// Placeholder until opening files lands: nothing is opened and no result is posted.
#include "engine/OpenFiles.h"

void OpenFiles(const std::vector<std::wstring>&, int) {}
void PostOpenRequest(OpenRequest) {}
