// The voice of read-aloud: created when reading starts, stopped and released when the window is
// destroyed. UI thread only.
#pragma once

#include <windows.h>
#include <sapi.h>

extern ISpVoice* gSpeech;  // the speech voice, or null while nothing was read aloud
