#include "engine/EngineRecords.h"

std::atomic<int32_t> gNextSourceId{1};
