// Placeholder until the page operations are built: none can be started, so no result of one is
// ever applied.
#include "commands/PageOperations.h"

void ApplyPageJobResult(const LoadResult&) {}
