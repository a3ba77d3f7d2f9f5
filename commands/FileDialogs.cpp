/*
 * Shows the system's open, save and folder dialogs and gives back plain paths. Each function
 * creates its dialog, adds its options to the existing ones, waits for the user and reads the
 * result through ItemPath. An empty result stands for a cancel and for a failure alike, so callers
 * simply stop. The dialogs are COM objects, so COM must be initialised on the calling thread.
 */
#include "commands/FileDialogs.h"

#include <windows.h>
#include <shlobj.h>
#include <wrl/client.h>

#include "commands/SaveDialogGuard.h"
#include "commands/SavePathLimit.h"
#include "commands/SaveRules.h"
#include "engine/DocumentNames.h"
#include "engine/WorkerMessages.h"
#include "shell/Dialogs.h"
#include "shell/Translate.h"
#include "view/Document.h"

using Microsoft::WRL::ComPtr;

namespace {

// Empty for a null item or one without a file system path. The name is allocated by the shell and
// must be freed here; CoTaskMemFree accepts null, so the failure path needs no check of its own.
std::wstring ItemPath(IShellItem* item) {
  std::wstring path;
  PWSTR name = nullptr;
  if (item && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name) path = name;
  CoTaskMemFree(name);
  return path;
}

}  // namespace

void SetDialogFolder(IFileDialog* dialog, const std::wstring& path) {
  if (!dialog || path.empty()) return;
  ComPtr<IShellItem> folder;
  // A folder that no longer exists fails here, and the dialog keeps its own starting place.
  if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&folder))))
    dialog->SetFolder(folder.Get());
}

std::wstring DefaultDialogFolder() {
  if (!gDoc.path.empty()) return FolderOfPath(gDoc.path);
  // A document not yet tied to a file, such as one put together from pictures, starts where its
  // first page came from.
  if (!gDoc.pages.empty())
    if (const Source* s = FindSource(gDoc.pages.front().sourceId)) return FolderOfPath(s->path);
  return {};
}

std::vector<std::wstring> ChooseFilesToOpen() {
  std::vector<std::wstring> paths;
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog))))
    return paths;
  // The filter table holds only pointers into these strings, so they have to be named variables
  // that outlive SetFileTypes, not temporaries.
  std::wstring openable = Translate(L"能打开的文件");
  std::wstring pictures = Translate(L"图片");
  std::wstring office = Translate(L"Word、Excel、PPT");
  COMDLG_FILTERSPEC types[] = {
      {openable.c_str(),
       L"*.pdf;*.jpg;*.jpeg;*.png;*.heic;*.heif;*.webp;*.bmp;*.tif;*.tiff;*.gif;*.jfif;*.avif;"
       L"*.doc;*.docx;*.rtf;*.odt;*.wps;*.xls;*.xlsx;*.csv;*.ods;*.et;*.ppt;*.pptx;*.odp;*.dps"},
      {L"PDF", L"*.pdf"},
      {pictures.c_str(),
       L"*.jpg;*.jpeg;*.png;*.heic;*.heif;*.webp;*.bmp;*.tif;*.tiff;*.gif;*.jfif;*.avif"},
      {office.c_str(),
       L"*.doc;*.docx;*.rtf;*.odt;*.wps;*.xls;*.xlsx;*.csv;*.ods;*.et;*.ppt;*.pptx;*.odp;*.dps"},
  };
  dialog->SetFileTypes(4, types);
  // The present options are read first and added to, so the dialog's defaults survive.
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(Translate(L"选择 PDF 或图片").c_str());
  // Cancelling also comes back as a failure code, so it ends here with an empty list.
  if (FAILED(dialog->Show(gMainWnd))) return paths;
  ComPtr<IShellItemArray> items;
  if (FAILED(dialog->GetResults(&items))) return paths;
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    // An item that can't be read is skipped, and the remaining choices are still returned.
    if (FAILED(items->GetItemAt(i, &item))) continue;
    std::wstring path = ItemPath(item.Get());
    if (!path.empty()) paths.push_back(path);
  }
  return paths;
}

std::wstring AskSavePath(const std::wstring& title, const std::wstring& defaultName,
                         const std::wstring& filterLabel, const std::wstring& extension) {
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog))))
    return {};
  std::wstring label = Translate(filterLabel);
  std::wstring pattern = L"*." + extension;
  COMDLG_FILTERSPEC type{label.c_str(), pattern.c_str()};
  dialog->SetFileTypes(1, &type);
  // Appended by the dialog when the user types a name without an extension.
  dialog->SetDefaultExtension(extension.c_str());
  dialog->SetTitle(Translate(title).c_str());
  dialog->SetFileName(defaultName.c_str());
  std::wstring folder = DefaultDialogFolder();
  if (!folder.empty()) SetDialogFolder(dialog.Get(), folder);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM);
  // The guard is attached just for the time the dialog is shown. It is detached before the result
  // is looked at, so cancel and failure pass through the detaching too.
  DWORD guard = AdviseSaveDialogGuard(dialog.Get(), extension);
  HRESULT shown = dialog->Show(gMainWnd);
  UnadviseSaveDialogGuard(dialog.Get(), guard);
  if (FAILED(shown)) return {};
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item))) return {};
  std::wstring path = ItemPath(item.Get());
  // Checks the final path once more, because the dialog's own check depends on the guard having
  // been attached.
  if (!path.empty() && !SavePathFits(path)) {
    ShowMessage(kPathTooLongTitle, kPathTooLongText);
    return {};
  }
  return path;
}

std::wstring AskFolder(const std::wstring& title) {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog))))
    return {};
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // FOS_PICKFOLDERS turns the open dialog into a folder picker, which is why no file types are
  // set.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(Translate(title).c_str());
  dialog->SetOkButtonLabel(Translate(L"放在这里").c_str());
  // Without a known folder the path is empty and SetDialogFolder does nothing.
  SetDialogFolder(dialog.Get(), DefaultDialogFolder());
  if (FAILED(dialog->Show(gMainWnd))) return {};
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item))) return {};
  return ItemPath(item.Get());
}
