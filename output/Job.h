// The one record of every output: what to produce (the request part, filled by whoever starts the
// job) and what came of it (the result part, filled by the job's body), with the runner that
// executes a job on a thread of its own or synchronously.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "output/SaveSettings.h"
#include "view/DocumentRecords.h"

// What a job produces; values outside 0..7 run the split body.
enum class JobKind : int32_t {
  SavePdf = 0,
  ExportImages = 1,
  Split = 2,
  LongImage = 3,
  Print = 4,
  Word = 5,
  Excel = 6,
  ExtractImages = 7,
};

struct Job {
  // Request.
  JobKind kind = JobKind::SavePdf;
  std::vector<PageItem> pages;   // in output order
  std::vector<Source> sources;   // copies; the file bytes are shared read-only
  std::wstring output;           // the output file, or the output folder of several files
  std::wstring baseName;         // name stem of exported files; the print document's name
  bool compress = false;         // recompress images and streams
  bool outputIsOpenFile = false; // the output replaces the open document's file (reopened after)
  bool intermediate = false;     // temporary input of another output: no outline, info, encryption, notice
  HDC printerDc = nullptr;       // the printer chosen for Print; the print body deletes it
  int32_t copies = 1;
  bool collate = true;
  std::wstring printOutput;      // file to print into; empty = the device
  std::map<int32_t, std::vector<OutlineItem>> outline;  // per origin source id
  std::vector<MarkupObject> marks;
  SaveSettings settings;
  std::vector<int32_t> pageNumbers;  // per page: 1-based position in the open document, 0 = none

  // Result.
  bool ok = false;
  std::wstring error;            // shown when ok is false
  int64_t inputBytes = 0;        // total size of the source files the pages use (SavePdf)
  int64_t outputBytes = 0;       // size of the written file
  int32_t count = 0;             // files written, pages printed or images extracted
  std::wstring notice;           // a remark to show with a successful result
  std::wstring outputPath;       // the file or folder that was written
};

// The request part set to its defaults; the result part is left alone.
void InitJob(Job& job);

// The title under which a failed job of this kind is reported.
std::wstring JobFailureTitle(JobKind kind);
// Every field set to its default.
void InitJobWithResult(Job& job);
// A new record with the request part copied from `source` and an empty result.
Job CopyJob(const Job& source);
// Moves the request part of `source` into `target`, leaving `source` with empty lists, maps and
// strings; the result part of `target` is not touched.
void MoveAssignJob(Job& target, Job& source);
// Releases the request part (the printer device context stays the print body's business).
void DestroyJob(Job& job);
// Releases the whole record.
void DestroyJobWithResult(Job& job);

// Calls the body on the job and turns an exception that escapes it into the job's message: the
// out-of-memory message, or the general one with the exception's own text.
void RunJobBody(Job& job, void (*body)(Job&));
// Runs the job on the calling thread (COM initialised as a multithreaded apartment, exceptions
// turned into messages) and posts the finished record to the main window as WM_APP_JOB_DONE.
// The request is left moved-from.
void RunJob(Job& request);
// Thread procedure of a job thread: takes over the heap request, runs it and frees it.
void RunJobThread(Job* request);
// True once after a job whose finished record could not be posted to the main window (its
// queue stayed full, or the record could not be made): nothing will end the window's busy state
// then, so the window clears it itself.
bool TakeLostJobReport();
// Runs the job on the calling thread without posting; exceptions that escape the body become
// the job's message as in RunJob.
Job RunJobSync(Job request);
// RunJobSync with the given body in place of the one of the job's kind.
Job RunJobSyncWith(Job request, void (*body)(Job&));

// Writes the job's pages as an intermediate PDF in the temporary folder. `path` receives the
// file's path also when writing fails; `error` the message on failure. The caller deletes the file.
bool SaveJobToTempPdf(const Job& job, std::wstring& path, std::wstring& error);
