// The commands that open files and that export or print the working document.
#include <windows.h>
#include <objbase.h>  // before commdlg.h: the print dialog's structures need the COM macros
#include <cderr.h>
#include <commdlg.h>
#include <winspool.h>

#include "commands/DocumentCommands.h"
#include "commands/ExportRules.h"
#include "commands/FileDialogs.h"
#include "engine/DocumentNames.h"
#include "engine/OpenFiles.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "view/Document.h"
#include "view/ViewState.h"

namespace {

bool Ready() { return !gBusy && !gDoc.pages.empty(); }

// Whether the system knows at least one printer, local or connected.
bool AnyPrinterInstalled() {
  DWORD needed = 0, count = 0;
  // Called without a buffer just to learn the size: with printers present the call fails but sets
  // needed, with none both values stay 0.
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
  return needed > 0 || count > 0;
}

void SayNoPrinter() {
  ShowMessage(L"没能打印", L"这台电脑上还没有装打印机。先在 Windows 设置里添加一台打印机，再来打印。");
}

// output is a folder for the image jobs, a file path for the long image, Word and Excel, and empty
// for printing. Fields that only some jobs use are set by the caller afterwards.
Job MakeJob(JobKind kind, std::vector<PageItem> pages, const std::wstring& output) {
  Job job;
  job.kind = kind;
  job.pages = std::move(pages);
  job.output = output;
  return job;
}

}  // namespace

// Asks for the files first and decides afterwards, so a window that already shows a document keeps
// it and the paths go to a new one.
void OpenCommand() {
  if (gBusy) return;
  std::vector<std::wstring> paths = ChooseFilesToOpen();
  if (paths.empty()) return;
  if (gDoc.pages.empty())
    OpenFiles(paths, -1);
  else
    LaunchTabWindow(paths);
}

void AddFilesCommand() {
  if (gBusy) return;
  std::vector<std::wstring> paths = ChooseFilesToOpen();
  if (!paths.empty()) OpenFiles(paths, -1);
}

void ExportPageImages(bool selectedOnly) {
  if (!Ready()) return;
  std::vector<PageItem> pages = selectedOnly ? GetSelectedPages() : gDoc.pages;
  if (pages.empty()) return;
  std::wstring folder = AskFolder(pages.size() == 1 ? L"图片放在哪里" : L"图片放在哪里（会新建一个文件夹）");
  if (folder.empty()) return;
  Job job = MakeJob(JobKind::ExportImages, std::move(pages), folder);
  // pages was moved into the job above, so the count comes from job.pages. The range label is
  // added only for a real part of the document; selecting all pages keeps the plain name.
  if (selectedOnly && job.pages.size() < gDoc.pages.size())
    job.baseName = GetCurrentBaseName() + FormatPageRangeLabel(job.pages);
  StartJob(std::move(job), L"正在导出图片…");
}

void ExportLongImage() {
  if (!Ready()) return;
  std::wstring path = AskSavePath(L"导出为长图", GetCurrentBaseName() + L"（长图）.jpg", L"JPEG 图片", L"jpg");
  if (path.empty()) return;
  StartJob(MakeJob(JobKind::LongImage, gDoc.pages, path), L"正在拼长图…");
}

void ExportWordOrExcel(bool excel) {
  if (!Ready()) return;
  // One selected page still exports the whole document, and the label then stays empty. It is
  // built before pages is moved into the job.
  std::vector<PageItem> pages = PagesForOfficeExport(gDoc.pages, GetSelectedPages());
  std::wstring label = pages.size() < gDoc.pages.size() ? FormatPageRangeLabel(pages) : std::wstring();
  std::wstring path = excel ? AskSavePath(L"导出为 Excel", GetCurrentBaseName() + label + L".xlsx", L"Excel 表格", L"xlsx")
                            : AskSavePath(L"导出为 Word", GetCurrentBaseName() + label + L".docx", L"Word 文档", L"docx");
  if (path.empty()) return;
  StartJob(MakeJob(excel ? JobKind::Excel : JobKind::Word, std::move(pages), path),
           excel ? L"正在转成 Excel…" : L"正在转成 Word…");
}

void ExtractAllImages() {
  if (!Ready()) return;
  std::wstring folder = AskFolder(L"取出的图片放在哪里（会新建一个文件夹）");
  if (folder.empty()) return;
  StartJob(MakeJob(JobKind::ExtractImages, PagesForOfficeExport(gDoc.pages, GetSelectedPages()), folder),
           L"正在取出图片…");
}

// Shows the system print dialog, turns its answer into a page list and hands the printer's device
// context to a job. Each path that ends before the job starts has to release that context.
void PrintDocument() {
  if (!Ready()) return;
  if (!AnyPrinterInstalled()) {
    SayNoPrinter();
    return;
  }
  const size_t count = gDoc.pages.size();
  PRINTPAGERANGE ranges[32] = {};
  PRINTDLGEXW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = gMainWnd;
  dialog.Flags = PD_RETURNDC;
  if (!OfferPrintSelection(gSelection.size(), count)) dialog.Flags |= PD_NOSELECTION;
  dialog.nPageRanges = 0;
  dialog.nMaxPageRanges = 32;
  // The dialog writes the typed ranges into this array, which must live until PrintDlgExW returns;
  // nMaxPageRanges tells it the size.
  dialog.lpPageRanges = ranges;
  dialog.nMinPage = 1;
  dialog.nMaxPage = static_cast<DWORD>(count);
  dialog.nCopies = 1;
  dialog.nStartPage = START_PAGE_GENERAL;
  HRESULT hr = PrintDlgExW(&dialog);
  // Both memory blocks belong to the caller whatever the dialog's result. The job needs only the
  // device context, so they are freed at once.
  if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  if (FAILED(hr) || dialog.dwResultAction != PD_RESULT_PRINT) {
    // Closing without printing can still leave a device context behind.
    if (dialog.hDC) DeleteDC(dialog.hDC);
    // The dialog gives up by itself when the printers went away meanwhile.
    const DWORD why = CommDlgExtendedError();
    if (why == PDERR_NODEFAULTPRN || why == PDERR_NODEVICES) SayNoPrinter();
    return;
  }
  if (!dialog.hDC) return;
  // Copies only the entries that were filled in, never more than the array holds.
  std::vector<PRINTPAGERANGE> chosen(ranges, ranges + std::min<DWORD>(dialog.nPageRanges, 32));
  std::vector<PageItem> pages = PagesToPrint(dialog.Flags, chosen, gDoc.pages, GetSelectedPages(), gCurrentPage);
  if (pages.empty()) {
    DeleteDC(dialog.hDC);
    return;
  }
  Job job = MakeJob(JobKind::Print, std::move(pages), L"");
  // From here the device context goes with the job, so this function no longer deletes it.
  job.printerDc = dialog.hDC;
  job.copies = ClampCopies(dialog.nCopies);
  job.collate = (dialog.Flags & PD_COLLATE) != 0;
  StartJob(std::move(job), L"正在打印…");
}
