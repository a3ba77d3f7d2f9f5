/*
 * Defines the one shared speech voice pointer, null at program start.
 */
#include "commands/SpeechVoice.h"

ISpVoice* gSpeech = nullptr;
