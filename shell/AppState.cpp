/*
 * Defines the globals that shell/AppState.h declares, with their values before start-up: no
 * window, factories or update thread, and a scale of 1.
 */
#include "shell/AppState.h"

HWND gMainWnd = nullptr;
float gScale = 1.0f;
bool gScriptMode = false;
bool gStartedForFiles = false;
std::vector<std::wstring> gScript;
ID2D1Factory1* gD2DFactory = nullptr;
IDWriteFactory* gDWriteFactory = nullptr;
IWICImagingFactory* gWicFactory = nullptr;
HANDLE gUpdateStopEvent = nullptr;
HANDLE gUpdateThread = nullptr;
bool gUpdateThreadStarted = false;
bool gNeedsRepaint = false;
UINT gTabsMessage = 0;
