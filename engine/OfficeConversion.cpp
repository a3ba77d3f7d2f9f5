// The batch of one open action: its conversion thread, the two-minute wait, and the clean-up
// after a time-out or when the window closes.
#include "engine/OfficeConversion.h"

#include <objbase.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "engine/FileHelpers.h"
#include "engine/OfficeAutomation.h"
#include "engine/OpenFiles.h"
#include "output/OutputFiles.h"

OfficeFileConverter gConvertOfficeFile = ConvertOfficeFileWithApps;
DWORD gOfficeBatchTimeoutMs = 120000;

namespace {

// One open action's conversions, shared by the waiting thread and the conversion thread; freed
// when the last of them lets go.
struct OfficeBatch {
  std::mutex mutex;  // guards outputs, errors, folders and abandoned
  std::vector<std::wstring> outputs;
  std::vector<std::wstring> errors;
  std::vector<std::wstring> folders;  // conversion folders made and not removed yet
  bool abandoned = false;             // timed out or cancelled: what comes later is dropped
  OfficeProcessSet processes;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // every file is through
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // the window is closing
  ~OfficeBatch() {
    if (done) CloseHandle(done);
    if (stop) CloseHandle(stop);
  }
};

// The batches that are being waited for now.
std::mutex gBatchesMutex;
std::condition_variable gBatchesChanged;
std::set<std::shared_ptr<OfficeBatch>> gBatches;

void ForgetFolder(OfficeBatch& batch, const std::wstring& folder) {
  for (auto it = batch.folders.begin(); it != batch.folders.end(); ++it) {
    if (*it != folder) continue;
    batch.folders.erase(it);
    break;
  }
  DeleteFolderTree(folder);
}

void RunOfficeConversion(std::shared_ptr<OfficeBatch> batch, std::vector<std::wstring> paths) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring temp = GetTempFolder();
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::wstring& path = paths[i];
    if (!IsOfficePath(path)) continue;
    const std::wstring base = GetFileStem(path);
    wchar_t name[64];
    std::swprintf(name, 64, L"\\conv-%lu-%llu-%zu", GetCurrentProcessId(), GetTickCount64(), i);
    const std::wstring folder = temp + name;
    {
      std::lock_guard<std::mutex> lock(batch->mutex);
      if (batch->abandoned) break;  // the files not begun are left alone
      batch->folders.push_back(folder);
    }
    std::wstring error;
    bool ok = false;
    if (temp.empty() || !CreateDirectoryW(folder.c_str(), nullptr)) {
      error = kOfficeCannotCopy;
    } else {
      try {
        ok = gConvertOfficeFile(path, folder + L"\\" + base + L".pdf", error, batch->processes);
      } catch (...) {
        const OfficeKindInfo* info = GetOfficeKindInfo(GetOfficeKind(path));
        error = info ? info->notConverted : kOfficeUnknownKind;
        ok = false;
      }
    }
    std::lock_guard<std::mutex> lock(batch->mutex);
    if (batch->abandoned) {
      TerminateStartedProcesses(batch->processes);  // also one started after the batch gave up
      ForgetFolder(*batch, folder);
      break;
    }
    if (ok) {
      batch->outputs[i] = folder + L"\\" + base + L".pdf";
    } else {
      batch->errors.push_back(L"「" + base + L"」" + error);
      ForgetFolder(*batch, folder);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  SetEvent(batch->done);
}

}  // namespace

std::vector<std::wstring> ConvertOfficeFiles(const std::vector<std::wstring>& paths,
                                             std::vector<std::wstring>& messages) {
  std::vector<std::wstring> none(paths.size());
  auto batch = std::make_shared<OfficeBatch>();
  if (!batch->done || !batch->stop) {
    messages.push_back(kNoConversionThread);
    return none;
  }
  batch->outputs.resize(paths.size());
  {
    std::lock_guard<std::mutex> lock(gBatchesMutex);
    gBatches.insert(batch);
  }
  auto leave = [&] {
    {
      std::lock_guard<std::mutex> lock(gBatchesMutex);
      gBatches.erase(batch);
    }
    gBatchesChanged.notify_all();
  };
  std::thread conversion;
  try {
    conversion = std::thread(RunOfficeConversion, batch, paths);
  } catch (...) {
    leave();
    messages.push_back(kNoConversionThread);
    return none;
  }
  HANDLE waits[2] = {batch->done, batch->stop};
  DWORD woke = WaitForMultipleObjects(2, waits, FALSE, gOfficeBatchTimeoutMs);
  std::vector<std::wstring> result;
  if (woke == WAIT_OBJECT_0) {
    conversion.join();
    std::lock_guard<std::mutex> lock(batch->mutex);
    messages.insert(messages.end(), batch->errors.begin(), batch->errors.end());
    result = batch->outputs;
  } else {
    // Timed out or cancelled: the conversion thread is left to finish on its own and drops what it
    // makes later; the processes it started end now, and no Office file of the batch opens.
    conversion.detach();
    std::lock_guard<std::mutex> lock(batch->mutex);
    batch->abandoned = true;
    TerminateStartedProcesses(batch->processes);
    for (const std::wstring& folder : batch->folders) DeleteFolderTree(folder);
    batch->folders.clear();
    messages.insert(messages.end(), batch->errors.begin(), batch->errors.end());
    messages.push_back(kOfficeTimedOut);
    result = none;
  }
  leave();
  return result;
}

void CancelOfficeConversions(DWORD waitMs) {
  std::unique_lock<std::mutex> lock(gBatchesMutex);
  if (gBatches.empty()) return;
  for (const auto& batch : gBatches) SetEvent(batch->stop);
  gBatchesChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return gBatches.empty(); });
}


void OpenOfficeFilesThread(OpenRequest* raw) {
  std::unique_ptr<OpenRequest> request(raw);
  if (!request) return;
  std::vector<std::wstring> converted = ConvertOfficeFiles(request->paths, request->messages);
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < request->paths.size(); ++i) {
    const std::wstring& path = request->paths[i];
    if (!IsOfficePath(path)) {
      paths.push_back(path);
    } else if (i < converted.size() && !converted[i].empty()) {
      paths.push_back(converted[i]);
    }
  }
  request->paths = std::move(paths);
  // The converted PDFs' folders go once the worker has read the files.
  for (const std::wstring& pdf : converted) {
    if (pdf.empty()) continue;
    size_t slash = pdf.find_last_of(L'\\');
    if (slash != std::wstring::npos) request->tempFolders.push_back(pdf.substr(0, slash));
  }
  PostOpenRequest(std::move(*request));
}
