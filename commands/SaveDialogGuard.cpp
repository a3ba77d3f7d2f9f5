#include "commands/SaveDialogGuard.h"

#include <windows.h>
#include <commctrl.h>
#include <wrl/client.h>

#include "commands/SavePathLimit.h"
#include "shell/Translate.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT_PTR kSubclassId = 0x54657373;  // "Tess"

std::wstring FolderPath(IFileDialog* dialog) {
  std::wstring path;
  ComPtr<IShellItem> folder;
  PWSTR name = nullptr;
  if (SUCCEEDED(dialog->GetFolder(&folder)) && folder &&
      SUCCEEDED(folder->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name)
    path = name;
  CoTaskMemFree(name);
  return path;
}

std::wstring TypedName(IFileDialog* dialog) {
  std::wstring typed;
  PWSTR name = nullptr;
  if (SUCCEEDED(dialog->GetFileName(&name)) && name) typed = name;
  CoTaskMemFree(name);
  return typed;
}

void TellPathTooLong(HWND owner) {
  MessageBoxW(owner, Translate(kPathTooLongText).c_str(), Translate(kPathTooLongTitle).c_str(),
              MB_OK | MB_ICONWARNING);
}

LRESULT CALLBACK GuardedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR data);

// The events object given to the dialog. It lives as long as the dialog or the subclassed dialog
// window holds a reference.
class GuardEvents final : public IFileDialogEvents {
 public:
  explicit GuardEvents(std::wstring extension) : extension_(std::move(extension)) {}

  // Whether the path the dialog would make now fits; an empty name makes none and fits.
  bool Fits(IFileDialog* dialog) const {
    std::wstring typed = TypedName(dialog);
    return typed.empty() || SavePathFits(DialogTargetPath(FolderPath(dialog), typed, extension_));
  }

  bool Intercepts(HWND window, UINT message, WPARAM wParam) {
    if (message != WM_COMMAND || LOWORD(wParam) != IDOK || !dialog_ || Fits(dialog_)) return false;
    TellPathTooLong(window);
    return true;
  }

  void Unhook() {
    if (!window_) return;
    RemoveWindowSubclass(window_, GuardedDialogProc, kSubclassId);
    window_ = nullptr;
    dialog_ = nullptr;
    Release();
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(IFileDialogEvents)) {
      *out = static_cast<IFileDialogEvents*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IFileDialogEvents
  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
    Hook(dialog);
    if (Fits(dialog)) return S_OK;
    TellPathTooLong(window_);
    return S_FALSE;  // the dialog stays open
  }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
    Hook(dialog);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog* dialog) override {
    Hook(dialog);
    // A double-click on the selected file saves under its name at once, past the Save button.
    if (!Fits(dialog)) dialog->SetFileName(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog* dialog) override {
    Hook(dialog);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return E_NOTIMPL;
  }

 private:
  ~GuardEvents() = default;

  // Subclasses the dialog's window once it exists (the first event comes while it is set up).
  void Hook(IFileDialog* dialog) {
    if (window_ || !dialog) return;
    ComPtr<IOleWindow> ole;
    HWND window = nullptr;
    if (FAILED(dialog->QueryInterface(IID_PPV_ARGS(&ole))) || FAILED(ole->GetWindow(&window)) || !window) return;
    if (!SetWindowSubclass(window, GuardedDialogProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) return;
    AddRef();  // held by the window until it goes
    window_ = window;
    dialog_ = dialog;
  }

  LONG refs_ = 1;
  std::wstring extension_;
  HWND window_ = nullptr;
  IFileDialog* dialog_ = nullptr;  // the dialog being shown; not owned
};

LRESULT CALLBACK GuardedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR data) {
  auto* guard = reinterpret_cast<GuardEvents*>(data);
  if (guard->Intercepts(window, message, wParam)) return 0;
  if (message == WM_NCDESTROY) {
    LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    guard->Unhook();
    return result;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

DWORD AdviseSaveDialogGuard(IFileDialog* dialog, const std::wstring& extension) {
  if (!dialog) return 0;
  auto* events = new GuardEvents(extension);
  DWORD cookie = 0;
  if (FAILED(dialog->Advise(events, &cookie))) cookie = 0;
  events->Release();  // the dialog holds it now (or nobody, and it is gone)
  return cookie;
}

void UnadviseSaveDialogGuard(IFileDialog* dialog, DWORD cookie) {
  if (dialog && cookie) dialog->Unadvise(cookie);
}
