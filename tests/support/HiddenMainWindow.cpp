/*
 * Gives tests a main window that is created but not shown, and sets the document, editing and view
 * globals back to empty values.
 */
#include "support/HiddenMainWindow.h"

#include <windows.h>

#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/ViewState.h"
#include "view/WorkerResults.h"

void CreateHiddenMainWindow(const wchar_t* className) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  // Registering the same name again fails, which does no harm: the class from the first call still
  // serves, so the result is not checked.
  RegisterClassW(&wc);
  gMainWnd = CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW, 0, 0, 1120, 760, nullptr, nullptr,
                             wc.hInstance, nullptr);
  gScale = 1;
}

void DestroyHiddenMainWindow() {
  if (gMainWnd) DestroyWindow(gMainWnd);
  gMainWnd = nullptr;
}

void ResetDocumentState() {
  gDoc = Document{};
  gUndo.clear();
  gRedo.clear();
  gSavedState = EditSnapshot{};
  gSelection.clear();
  gBusy = false;
  gDeferredResults.clear();
  gToast = ToastState{};
  gDialogs = DialogState{};
  gViewMode = ViewMode::Thumbnails;
  gCurrentPage = 0;
}
