/*
 * Writes the chosen pages to a temporary PDF and offers that file to other programs by OLE drag or
 * by the clipboard, and takes file drops from the clipboard into the document. Dragging and
 * copying follow the same path: MakePagesFile runs a save job, then CreateFileDataObject wraps the
 * resulting path. The file must outlive both calls because the target gets a path, not bytes. A
 * later copy therefore deletes the folder of the copy before it, remembered in gClipboardFolder,
 * and DeleteOwnDragFolders sweeps up the rest.
 */
#include "commands/PageTransfer.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>

#include "commands/DocumentCommands.h"
#include "commands/SaveRules.h"
#include "engine/DocumentNames.h"
#include "engine/OpenFiles.h"
#include "output/Job.h"
#include "output/OutputFiles.h"
#include "output/TempFiles.h"
#include "shell/AppState.h"
#include "shell/DropTarget.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/MarkupEditing.h"
#include "view/View.h"
#include "view/ViewState.h"

namespace {

struct DropSource final : IDropSource {
  // Starts at one for the creator, which must call Release once; the object deletes itself at
  // zero, so it has to be made with new.
  std::atomic<LONG> count{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropSource)) {
      *out = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = --count;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // Escape is tested first, so it cancels even when the button is released at the same moment.
    if (escape) return DRAGDROP_S_CANCEL;
    if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

std::vector<PageItem> ChosenPages() {
  std::vector<PageItem> pages;
  // Walking the document rather than the selection gives document order and passes over selected
  // ids that no longer have a page.
  for (const PageItem& p : gDoc.pages)
    if (gSelection.count(p.id)) pages.push_back(p);
  if (pages.empty() && !gDoc.pages.empty()) {
    int n = static_cast<int>(gDoc.pages.size());
    // With 5 pages and gCurrentPage at 7, the clamp takes index 4.
    pages.push_back(gDoc.pages[std::clamp(gCurrentPage, 0, n - 1)]);
  }
  return pages;
}

bool PrimaryButtonDown() {
  // GetAsyncKeyState reports physical buttons and ignores the swap setting, so the primary one has
  // to be looked up. A negative result means it is down.
  int vk = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return GetAsyncKeyState(vk) < 0;
}

// The drag folder whose file was last put on the clipboard.
std::wstring gClipboardFolder;

std::wstring FolderOf(const std::wstring& path) {
  size_t cut = path.find_last_of(L'\\');
  // The result has no trailing backslash, the same form DeleteOwnDragFolders builds, so the two
  // can be compared directly.
  return cut == std::wstring::npos ? L"" : path.substr(0, cut);
}

void DeleteFolder(const std::wstring& folder) {
  // The shell expects a list of paths ended by two nulls: this one plus the one c_str supplies.
  std::wstring from = folder + L'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
  SHFileOperationW(&op);
}

// True when the clipboard's file drop names a file inside the folder.
bool ClipboardHoldsFolder(const std::wstring& folder) {
  // OpenClipboard is tested last, so each early return leaves the clipboard closed.
  if (folder.empty() || !IsClipboardFormatAvailable(CF_HDROP) || !OpenClipboard(nullptr)) return false;
  bool holds = false;
  if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && !holds; ++i) {
      wchar_t path[1040] = {};
      if (DragQueryFileW(drop, i, path, 1040) > 0 && FolderOf(path) == folder) holds = true;
    }
  }
  CloseClipboard();
  return holds;
}

}  // namespace

std::wstring PagesFileName(const std::wstring& baseName, size_t chosen, size_t total) {
  if (chosen == total) return baseName + L".pdf";
  return baseName + L"（" + std::to_wstring(chosen) + L" 页）.pdf";
}

int PasteInsertIndex(size_t pageCount, const std::vector<int>& selectedIndices, int currentPage) {
  if (pageCount == 0) return -1;
  // Selected indices 1 and 4 give 5, the place just behind the last one. Without a selection,
  // current page 9 of 3 is clamped to 2 and gives 3.
  if (!selectedIndices.empty()) return 1 + *std::max_element(selectedIndices.begin(), selectedIndices.end());
  return 1 + std::clamp(currentPage, 0, static_cast<int>(pageCount) - 1);
}

std::wstring MakePagesFile() {
  std::vector<PageItem> pages = ChosenPages();
  if (pages.empty()) return L"";
  // Open edits end before the marks and settings are copied below, so the job sees whatever ending
  // them changes.
  if (gNoteEdit) EndAnnotEdit(false);
  if (gFieldEdit) EndFormEdit(false, 0);
  wchar_t name[64];
  // Process 1234 at tick 5000 gives "\drag-1234-5000". DeleteOwnDragFolders relies on the "drag-"
  // prefix and the process id.
  swprintf(name, 64, L"\\drag-%lu-%llu", GetCurrentProcessId(), GetTickCount64());
  std::wstring folder = GetTempFolder() + name;
  CreateDirectoryW(folder.c_str(), nullptr);
  if (TakeLaterOpenFactsNow()) TakeCurrentPageSizes(pages);
  Job job;
  InitJob(job);
  job.kind = JobKind::SavePdf;
  job.sources = gDoc.sources;
  job.marks = gDoc.marks;
  job.settings = gDoc.settings;
  // The numbering and the file name both read pages, so they must come before it is moved into the
  // job.
  job.pageNumbers = NumberJobPages(gDoc.pages, pages);
  job.output = folder + L"\\" + PagesFileName(GetCurrentBaseName(), pages.size(), gDoc.pages.size());
  job.pages = std::move(pages);
  Job done = RunJobSync(std::move(job));
  // The path is copied out before DestroyJobWithResult disposes of the job.
  std::wstring path = done.ok ? done.output : L"";
  if (!done.ok) {
    ShowBusyToast(done.error.empty() ? L"没能做出这几页的文件" : done.error, false);
    RemoveDirectoryW(folder.c_str());  // only when the failed job left it empty
  }
  DestroyJobWithResult(done);
  return path;
}

// The caller owns the returned reference and must release it.
IDataObject* CreateFileDataObject(const std::wstring& path) {
  IShellItem* item = nullptr;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item))) || !item) return nullptr;
  IDataObject* data = nullptr;
  if (FAILED(item->BindToHandler(nullptr, BHID_DataObject, IID_PPV_ARGS(&data)))) data = nullptr;
  item->Release();
  return data;
}

void DragPagesOut() {
  if (gBusy) return;
  std::wstring path = MakePagesFile();
  // Making the file can outlast the gesture. Were the button already up, QueryContinueDrag would
  // report a drop at once, wherever the pointer happened to be.
  if (path.empty() || !PrimaryButtonDown()) return;
  IDataObject* data = CreateFileDataObject(path);
  if (!data) return;
  DropSource* source = new (std::nothrow) DropSource();
  if (source) {
    DWORD effect = DROPEFFECT_NONE;
    // Returns only after the drop or the cancel. The folder stays, since the target may still be
    // reading the file.
    DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    source->Release();
  }
  gNeedsRepaint = true;
  data->Release();
}

void CopyPagesAsFile() {
  if (gBusy || gDoc.pages.empty()) return;
  // An empty selection counts as one page because ChosenPages then takes the current page.
  size_t n = std::max<size_t>(gSelection.size(), 1);
  std::wstring path = MakePagesFile();
  if (path.empty()) return;
  IDataObject* data = CreateFileDataObject(path);
  if (!data) return;
  if (SUCCEEDED(OleSetClipboard(data))) {
    // Flushing leaves the data on the clipboard independent of this data object and of the running
    // program.
    OleFlushClipboard();
    // The previous copy is no longer on the clipboard: nothing needs its file any more.
    std::wstring folder = FolderOf(path);
    // Two copies within one clock tick share a folder name; without the comparison the new file
    // would be deleted.
    if (!gClipboardFolder.empty() && gClipboardFolder != folder) DeleteFolder(gClipboardFolder);
    gClipboardFolder = folder;
    ShowBusyToast(L"已拷贝 " + std::to_wstring(n) + L" 页" + L" · 可以粘到文件夹或别的 Tessaro 窗口", false);
  }
  data->Release();
}

void PasteFilesFromClipboard() {
  if (gBusy || !IsClipboardFormatAvailable(CF_HDROP) || !OpenClipboard(gMainWnd)) return;
  std::vector<std::wstring> paths;
  if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      wchar_t path[1040] = {};
      // The drop handle belongs to the clipboard, so the paths are copied out before it closes,
      // and the handle is not freed here.
      if (DragQueryFileW(drop, i, path, 1040) > 0) paths.push_back(path);
    }
  }
  CloseClipboard();
  if (paths.empty()) return;
  std::vector<int> selected;
  for (size_t i = 0; i < gDoc.pages.size(); ++i)
    if (gSelection.count(gDoc.pages[i].id)) selected.push_back(static_cast<int>(i));
  OpenFiles(paths, PasteInsertIndex(gDoc.pages.size(), selected, gCurrentPage));
}

std::wstring TabWindowCommandLine(const std::wstring& program, HWND window, const std::vector<std::wstring>& paths) {
  // The window handle is written in decimal, for example: "C:\a.exe" --tab-of 500 "C:\my
  // file.pdf". The quotes keep paths with blanks whole.
  std::wstring line = L"\"" + program + L"\" --tab-of " +
                      std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  for (const std::wstring& p : paths) line += L" \"" + p + L"\"";
  return line;
}

void LaunchTabWindow(const std::vector<std::wstring>& paths) {
  wchar_t program[1040] = {};
  if (!GetModuleFileNameW(nullptr, program, 1040)) return;
  std::wstring line = TabWindowCommandLine(program, gMainWnd, paths);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, hence the modifiable buffer.
  if (CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    // Closing the handles does not end the new process; it only gives up this one's hold on it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void DeleteOwnDragFolders() {
  std::wstring folder = GetTempFolder();
  const DWORD self = GetCurrentProcessId();
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\drag-*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> own;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && TempFileOwner(found.cFileName) == self)
      own.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // Deletion waits until the search is closed, so the listing does not change while it is being
  // walked.
  for (const std::wstring& path : own)
    if (!ClipboardHoldsFolder(path)) DeleteFolder(path);
}
