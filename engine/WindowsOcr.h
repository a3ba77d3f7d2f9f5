// The wait for a recognition of the system's engine, with its time-out.
#pragma once

#include "engine/WindowsOcrAbi.h"

// A recognition that has not finished in this time is cancelled and counts as failed, so a stuck
// engine cannot hold the worker (and every caller waiting on it) for ever.
constexpr DWORD kRecognitionTimeoutMs = 60000;

// Waits for the operation to end, at most timeoutMs; true when it completed. A recognition still
// running then is cancelled. A completion that comes later finds its handler still alive.
bool WaitForRecognition(ocrabi::IOcrResultOperation* operation, DWORD timeoutMs);
