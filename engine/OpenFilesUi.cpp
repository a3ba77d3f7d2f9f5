// The UI thread's side of opening files.
#include <memory>

#include "engine/FileHelpers.h"
#include "engine/OfficeConversion.h"
#include "engine/OpenFiles.h"
#include "engine/OwnThread.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"

namespace {

bool StartConversionThread(OpenRequest* request) {
  return RunOnOwnThread([request] { OpenOfficeFilesThread(request); });
}

}  // namespace

bool (*gStartConversionThread)(OpenRequest* request) = StartConversionThread;

void OpenFiles(const std::vector<std::wstring>& paths, int32_t insertAt) {
  OpenPathSort sort = SortOpenPaths(paths);
  if (sort.kept.empty()) {
    const bool startsWindow = gStartedForFiles;
    gStartedForFiles = false;
    DialogSpec spec;
    spec.title = L"打不开这些文件";
    spec.message = L"能打开的是 PDF、图片（JPG、PNG、HEIC、WebP 等），以及 Word、Excel、PPT 文件。";
    spec.buttons = {L"好"};
    // A window started for these files alone has nothing to show: it goes once the user has read
    // why, as after an open that failed on the worker (a script ends its window itself).
    if (startsWindow && !gScriptMode)
      spec.onClose = [](int32_t) {
        if (gMainWnd) PostMessageW(gMainWnd, WM_CLOSE, 0, 0);
      };
    ShowDialog(std::move(spec));
    return;
  }
  OpenRequest request;
  request.paths = std::move(sort.kept);
  request.insertAt = insertAt;
  request.marksMayFollow = true;
  if (sort.hasOffice) {
    ShowBusyToast(L"正在转成 PDF…", true);
    auto owned = std::make_unique<OpenRequest>(std::move(request));
    if (gStartConversionThread(owned.get())) {
      owned.release();  // the thread owns it
      return;
    }
    // No thread: the other files still open, and the message comes with them.
    gToast.visible = false;
    gNeedsRepaint = true;
    request = std::move(*owned);
    LeaveOutOfficeFiles(request);
  }
  PostOpenRequest(std::move(request));
}

void OpenFile(const std::wstring& path, const std::string& password) {
  OpenRequest request;
  request.paths.push_back(path);
  if (!password.empty()) request.passwords[path] = password;
  request.reloadAfterSave = true;
  // As an open does, the reload answers once the first page is read; the rest of the saved file
  // follows while the window is already free.
  request.marksMayFollow = true;
  PostOpenRequest(std::move(request));
}
