// Content of a save that the steps still to be built cannot write yet (the OCR text layer). Until
// they can, a job holding any of it is refused with a message saying which, rather than saved
// without it.
#pragma once

#include <string>

#include "output/Job.h"

// The message that refuses the job, or empty when the job holds nothing that cannot be written.
std::wstring UnwritableContentMessage(const Job& job);
