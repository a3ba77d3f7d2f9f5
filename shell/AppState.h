// Process-wide state of the window program that every part of the program reads: the main
// window, its scale, the script, the graphics factories and the repaint request.
#pragma once

#include <windows.h>
#include <d2d1_1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <string>
#include <vector>

extern HWND gMainWnd;                      // the main window, set right after it is created
extern float gScale;                       // window DPI / 96
extern bool gScriptMode;                   // a --script was given (settings untouched, no updates)
extern std::vector<std::wstring> gScript;  // the script commands, in order
extern bool gStartedForFiles;              // started to show the files of its command line, until their open's result
extern ID2D1Factory1* gD2DFactory;         // single-threaded Direct2D 1.1 factory
extern IDWriteFactory* gDWriteFactory;     // shared DirectWrite factory
extern IWICImagingFactory* gWicFactory;    // WIC factory of the UI thread
extern HANDLE gUpdateStopEvent;            // ends the update thread (manual reset), or null
extern HANDLE gUpdateThread;               // the update thread, or null
extern bool gUpdateThreadStarted;          // the installed copy started its update service
extern bool gNeedsRepaint;                 // something visible changed: draw the next frame
extern UINT gTabsMessage;                  // registered "NimbrelTessaroTabs", 0 until registered

// Timers on the main window.
constexpr UINT_PTR TIMER_CAPTION_HOVER = 12;
constexpr UINT_PTR TIMER_SCRIPT_STEP = 77;
constexpr UINT_PTR TIMER_GROUP_WATCH = 78;
constexpr UINT_PTR TIMER_SEARCH_DEBOUNCE = 903;
constexpr UINT_PTR TIMER_FRAME_WAKE = 904;  // a frame asked for at a later time
