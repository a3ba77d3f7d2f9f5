// Starting the background page operations from the menus, the keys and the crop tool: the guard,
// the registry of running operations, the busy flag and toast, and the copies handed to the
// operation's thread.
#include "commands/PageOperations.h"

#include "commands/DocumentCommands.h"
#include "commands/PageEditRules.h"
#include "engine/DocumentNames.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/MarkupEditing.h"
#include "view/ViewState.h"

std::map<int32_t, std::shared_ptr<CropOp>> gPageJobs;
int32_t gNextPageJobId = 1;

namespace {

void CommitOpenEdits() {
  if (gNoteEdit) EndAnnotEdit(false);
  if (gFieldEdit) EndFormEdit(false, 0);
}

// The ids to work on: the selected pages in document order when two or more are selected (all
// pages when none of them is in the list any more), else all pages.
std::vector<PageItem> PagesToWorkOn() {
  if (gSelection.size() >= 2) {
    std::vector<PageItem> selected = GetSelectedPages();
    if (!selected.empty()) return selected;
  }
  return gDoc.pages;
}

}  // namespace

int32_t BeginPageOperation(std::shared_ptr<CropOp> op, const wchar_t* toast, const wchar_t* failTitle,
                           const std::function<bool(int32_t)>& start) {
  int32_t id = gNextPageJobId++;
  gPageJobs[id] = std::move(op);
  gBusy = true;
  ShowBusyToast(toast, true);
  gNeedsRepaint = true;
  if (start(id)) return id;
  // No thread could be made: the operation is forgotten and the window is free again, rather
  // than staying busy (and unable to close) waiting for a result that never comes.
  gPageJobs.erase(id);
  gBusy = false;
  gToast.visible = false;
  ShowMessage(failTitle, L"电脑的资源不够，没能开始。关掉一些程序再试。");
  return 0;
}

void StartCropJob(std::vector<int32_t> pageIds, std::vector<FloatRect> boxes) {
  if (gBusy || gDoc.pages.empty() || pageIds.empty()) return;
  CommitOpenEdits();
  auto op = std::make_shared<CropOp>();
  op->trim = boxes.empty();
  op->opMode = PageOpMode::Crop;
  auto in = std::make_unique<CropThreadInput>();
  std::set<int32_t> origins;
  const std::unordered_map<int32_t, size_t> index = PageIndexById();
  for (int32_t id : pageIds) {
    auto i = index.find(id);
    if (i == index.end()) return;  // a page that is gone: nothing starts
    PageItem copy = gDoc.pages[i->second];
    copy.rotation = 0;
    in->pages.push_back(copy);
    const Source* s = FindSourceIn(gDoc.sources, copy.sourceId);
    origins.insert(s ? (s->parentId != 0 ? s->parentId : s->id) : 0);
  }
  op->originSourceId = origins.size() == 1 ? *origins.begin() : 0;
  op->pageIds = std::move(pageIds);
  op->boxes = std::move(boxes);
  in->op = op;
  in->sources = gDoc.sources;
  in->formValues = gDoc.settings.formValues;
  gCropPage = -1;
  const wchar_t* toast = op->trim ? L"正在找白边…" : L"正在裁剪…";
  BeginPageOperation(op, toast, L"没能裁剪", [&](int32_t id) {
    in->opId = id;
    return StartCropThread(std::move(in));
  });
}

void CropCommand() {
  if (gCropPage >= 0 && FindPageIndex(gCropPage) >= 0) {
    StartCropJob({gCropPage}, {gCropRect});
    gTool = ToolKind::Select;
    gNeedsRepaint = true;
    return;
  }
  gTool = ToolKind::Crop;
  gCropPage = -1;
  ShowBusyToast(L"在页面上框出要留下的部分，再按回车", false);
  gNeedsRepaint = true;
}

void TrimMargins() {
  if (gBusy || gDoc.pages.empty()) return;
  std::vector<int32_t> ids;
  for (const PageItem& p : PagesToWorkOn()) ids.push_back(p.id);
  StartCropJob(std::move(ids), {});
}

void StartLayoutJob(int mode) {
  if (gBusy || gDoc.pages.empty()) return;
  if (mode != 1 && mode != 2 && mode != 4) return;
  CommitOpenEdits();
  auto op = std::make_shared<CropOp>();
  op->opMode = static_cast<PageOpMode>(mode);
  auto in = std::make_unique<LayoutThreadInput>();
  in->pages = PagesToWorkOn();
  for (const PageItem& p : in->pages) op->pageIds.push_back(p.id);
  op->originSourceId = CommonOriginId(in->pages, gDoc.sources);
  std::set<int32_t> chosen(op->pageIds.begin(), op->pageIds.end());
  for (const MarkupObject& m : gDoc.marks)
    if (chosen.count(m.pageId)) in->marks.push_back(m);
  in->op = op;
  in->sources = gDoc.sources;
  in->formValues = gDoc.settings.formValues;
  in->mode = mode;
  in->baseName = GetCurrentBaseName();
  BeginPageOperation(op, mode == 1 ? L"正在统一成 A4…" : L"正在排版…", L"没能排版", [&](int32_t id) {
    in->opId = id;
    return StartLayoutThread(std::move(in));
  });
}

void StartBlankPageJob() {
  if (gBusy || gDoc.pages.empty()) return;
  CommitOpenEdits();
  auto op = std::make_shared<CropOp>();
  op->opMode = PageOpMode::BlankScan;
  auto in = std::make_unique<BlankThreadInput>();
  in->pages = gDoc.pages;
  in->sources = gDoc.sources;
  for (const MarkupObject& m : gDoc.marks) in->markedPages.insert(m.pageId);
  in->watermark = !gDoc.settings.watermarkText.empty();
  BeginPageOperation(op, L"正在找空白页…", L"没能删除空白页", [&](int32_t id) {
    in->opId = id;
    return StartBlankThread(std::move(in));
  });
}
