// Whether the worker is being stopped. Set at the start of StopWorkerWithin and cleared once the
// worker has ended (and by StartWorker); read without a lock by the long decodes, renders and page loops of the worker (and
// the threads it waits for), which end early once it is set: the program's end never waits on
// work that a file can make as long as it likes.
#pragma once

#include <atomic>

inline std::atomic<bool> gWorkerStopping{false};

inline bool WorkerStopping() { return gWorkerStopping.load(std::memory_order_relaxed); }
