// The commands that ask in an in-window dialog and change the document's settings or outline
// from the answer: go to page, watermark, password, bookmark, document information, about.
#include <algorithm>
#include <memory>

#include "commands/CommonSource.h"
#include "commands/DocumentCommands.h"
#include "commands/DocumentDialogRules.h"
#include "install/Update.h"
#include "output/DocumentProbes.h"
#include "output/TextUtf8.h"
#include "shell/AppState.h"
#include "shell/Dialogs.h"
#include "shell/Toast.h"
#include "shell/Translate.h"
#include "view/Document.h"
#include "view/View.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

namespace {

// Commands that change the document ask this before they build their dialog.
bool Ready() { return !gBusy && !gDoc.pages.empty(); }

// Gives -1 for a document without pages, so callers that index with the result must first make
// sure there are pages.
int ClampedCurrentPage() {
  if (gDoc.pages.empty()) return -1;
  return std::clamp(gCurrentPage, 0, static_cast<int>(gDoc.pages.size()) - 1);
}

void ChangeTitle() {
  DialogSpec spec;
  spec.title = L"改标题";
  spec.message = L"别的软件打开这份 PDF 时，窗口上显示这个标题。";
  spec.hasEdit = true;
  spec.editText = gDoc.settings.title;
  spec.placeholder = L"标题";
  spec.buttons = {L"取消", L"更改"};
  spec.cancelIndex = 0;
  spec.onClose = [](int32_t button) {
    // An unchanged title leaves no undo step and no edited mark.
    if (button != 1 || gDialogs.input == gDoc.settings.title) return;
    // The undo step is taken before the setting changes; taken afterwards, it would already hold
    // the new title.
    PushUndo();
    gDoc.settings.title = gDialogs.input;
    UpdateEditedFlag();
    gNeedsRepaint = true;
  };
  ShowDialog(std::move(spec));
}

// Second half of CmdSetPassword: asks for the password again and sets it only when both entries
// match. The shared pointer lets the close callback own the first entry after the first dialog's
// callback has returned.
void ConfirmPassword(std::shared_ptr<std::wstring> first) {
  DialogSpec spec;
  spec.title = L"再输一次密码";
  spec.message = L"确认一下，两次要一样。";
  spec.hasEdit = true;
  spec.password = true;
  spec.placeholder = L"再输一次";
  spec.buttons = {L"取消", L"设置密码"};
  spec.cancelIndex = 0;
  spec.onClose = [first](int32_t button) {
    if (button == 1) {
      if (gDialogs.input != *first) {
        ShowMessage(L"两次输的不一样", L"密码没有改。再试一次吧。");
      } else {
        // Only the setting changes here; the file itself is protected by the next save, as the
        // toast says.
        SetPasswordState(PasswordMode::Set, ToUtf8(*first));
        ShowBusyToast(L"存储后就要密码才能打开 · Ctrl+S 存储", false);
      }
    }
    // Runs after a match, a mismatch and a cancel alike, so the first entry does not stay in
    // memory in this string.
    WipeString(*first);
  };
  ShowDialog(std::move(spec));
}

}  // namespace

void CmdAbout() {
  DialogSpec spec;
  spec.title = L"关于 Tessaro";
  spec.message = std::wstring(L"看 PDF，合并、拆分、压缩、转图片。免费、不联网、没有广告。") + L"\n" + L"版本 " + kProgramVersion;
  spec.buttons = {L"好"};
  ShowDialog(std::move(spec));
}

void CmdGoToPage() {
  // Does not ask whether a job is running, since moving to another page changes nothing in the
  // document.
  if (gDoc.pages.empty()) return;
  DialogSpec spec;
  spec.title = L"前往页面";
  spec.message = L"共 " + std::to_wstring(gDoc.pages.size()) + L" 页";
  spec.hasEdit = true;
  spec.placeholder = L"页码";
  spec.buttons = {L"取消", L"前往"};
  spec.cancelIndex = 0;
  spec.onClose = [](int32_t button) {
    if (button != 1) return;
    // The page count is read when the dialog closes, not when it opened, so the range check fits
    // the document as it is then.
    int32_t index = GoToPageTarget(gDialogs.input, static_cast<int32_t>(gDoc.pages.size()));
    if (index >= 0) GoToPage(index);
  };
  ShowDialog(std::move(spec));
}

void CmdWatermark() {
  if (!Ready()) return;
  // Captured by the callback, because the button numbers depend on which set was shown: button 1
  // is cancel with a watermark and add without one.
  const bool had = !gDoc.settings.watermarkText.empty();
  DialogSpec spec;
  spec.title = L"加水印";
  spec.message = L"每一页都会斜着铺满这行字（淡灰色），存储、打印、导出图片时都带上。";
  spec.hasEdit = true;
  spec.editText = gDoc.settings.watermarkText;
  spec.placeholder = L"比如：仅供办理入职使用";
  if (had) {
    spec.buttons = {L"去掉水印", L"取消", L"更改"};
    spec.cancelIndex = 1;
  } else {
    spec.buttons = {L"取消", L"添加"};
    spec.cancelIndex = 0;
  }
  spec.onClose = [had](int32_t button) {
    std::wstring text;
    // False covers cancel and unchanged text, so neither creates an undo step. Removing comes back
    // as true with an empty text.
    if (!WatermarkAfterDialog(had, button, gDialogs.input, gDoc.settings.watermarkText, text)) return;
    PushUndo();
    gDoc.settings.watermarkText = text;
    UpdateEditedFlag();
    gNeedsRepaint = true;
  };
  ShowDialog(std::move(spec));
}

void CmdSetPassword() {
  if (!Ready()) return;
  DialogSpec spec;
  spec.title = DocumentHasPassword() ? L"更改密码" : L"设置密码";
  spec.message = L"存储后，打开这份文件要先输入这个密码。忘了密码就再也打不开了，请记牢。";
  spec.hasEdit = true;
  spec.password = true;
  spec.placeholder = L"密码";
  spec.buttons = {L"取消", L"下一步"};
  spec.cancelIndex = 0;
  spec.onClose = [](int32_t button) {
    if (button != 1) return;
    if (gDialogs.input.empty()) {
      ShowMessage(L"没有设置密码", L"密码不能是空的。");
      return;
    }
    // The entry is copied, because the next dialog uses gDialogs.input for its own text.
    ConfirmPassword(std::make_shared<std::wstring>(gDialogs.input));
  };
  ShowDialog(std::move(spec));
}

void CmdRemovePassword() {
  if (!Ready() || !DocumentHasPassword()) return;
  DialogSpec spec;
  spec.title = L"去掉密码？";
  spec.message = L"存储后，谁拿到这份文件都能直接打开。";
  spec.buttons = {L"取消", L"去掉密码"};
  spec.cancelIndex = 0;
  spec.onClose = [](int32_t button) {
    if (button != 1) return;
    // Two cases look alike to the user. When the source common to the pages was opened with a
    // password, the next save has to drop it, hence Remove. Otherwise the password was only set in
    // this session, and Keep takes that request back.
    const Source* common = FindCommonSource(gDoc.pages, gDoc.sources);
    if (common && !common->password.empty()) {
      SetPasswordState(PasswordMode::Remove, "");
      ShowBusyToast(L"存储后打开就不用密码了 · Ctrl+S 存储", false);
    } else {
      SetPasswordState(PasswordMode::Keep, "");
      ShowBusyToast(L"已去掉刚设的密码", false);
    }
  };
  ShowDialog(std::move(spec));
}

void CmdAddBookmark() {
  if (!Ready()) return;
  // The page is remembered by id, not by index, so the bookmark still lands on it if pages move
  // while the dialog is open.
  const int32_t pageId = gDoc.pages[static_cast<size_t>(ClampedCurrentPage())].id;
  DialogSpec spec;
  spec.title = L"添加书签";
  spec.message = L"书签会出现在「目录」里（Ctrl+3），点一下就跳到这一页；存储时写进 PDF，别的软件也看得到。";
  spec.hasEdit = true;
  // The suggested title counts from 1: index 4 is offered as page 5.
  spec.editText = L"第 " + std::to_wstring(ClampedCurrentPage() + 1) + L" 页";
  spec.buttons = {L"取消", L"添加"};
  spec.cancelIndex = 0;
  spec.onClose = [pageId](int32_t button) {
    if (button != 1) return;
    int index = FindPageIndex(pageId);
    // A negative index means the page is gone; an empty title is dropped without a message.
    if (index < 0 || gDialogs.input.empty()) return;
    int32_t sourceId = 0, pageIndex = 0;
    // Outlines are kept per source, so the place in the working document is translated to a source
    // and its page. The document's page 8 may be page 2 of the second file.
    BookmarkOrigin(gDoc.pages[static_cast<size_t>(index)], gDoc.sources, sourceId, pageIndex);
    PushUndo();
    std::vector<OutlineItem>& items = gDoc.outline[sourceId];
    OutlineItem item;
    item.title = gDialogs.input;
    item.depth = 0;
    item.page = pageIndex;
    // The position is computed on the list before the insertion; depth 0 makes the entry
    // top-level.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(BookmarkInsertIndex(items, pageIndex)), item);
    UpdateEditedFlag();
    if (gViewMode != ViewMode::Toc) SetViewMode(ViewMode::Toc);
    ShowBusyToast(L"已添加书签", false);
    gNeedsRepaint = true;
  };
  ShowDialog(std::move(spec));
}

void CmdDocInfo() {
  if (gDoc.pages.empty()) return;
  TakeLaterOpenFactsNow();  // the page's own size, not the first page's
  const Source* source = FindCommonSource(gDoc.pages, gDoc.sources);
  // Pages from several files have no common source, so the first page's file is described instead.
  if (!source) source = FindSourceIn(gDoc.sources, gDoc.pages.front().sourceId);
  DocInfoRows rows;
  // Stays -1 when there are no bytes to measure, which leaves the size line out of the text.
  int64_t bytes = -1;
  if (source) {
    rows = ReadDocInfo(*source);
    if (source->bytes) bytes = static_cast<int64_t>(source->bytes->size());
  }
  const PageItem& page = gDoc.pages[static_cast<size_t>(ClampedCurrentPage())];
  DocInfoDialog info = BuildDocInfoDialog(rows, gDoc.settings, gDoc.pages.size(), bytes, page.widthPt, page.heightPt,
                                          gBusy, Translate);
  DialogSpec spec;
  spec.title = L"文稿信息";
  // The text is already translated and contains values from the file, so it is marked to be shown
  // unchanged.
  spec.message = ShowAsIs(info.text);
  spec.buttons = info.buttons;
  spec.cancelIndex = static_cast<int32_t>(info.buttons.size()) - 1;
  // Three buttons are clear, title, OK; two are title, OK; a single one is OK, shown while busy.
  const bool canClear = info.buttons.size() == 3;
  const bool onlyOk = info.buttons.size() == 1;
  spec.onClose = [canClear, onlyOk](int32_t button) {
    // A job may have started while the dialog was open, so busy is asked again before the document
    // changes.
    if (onlyOk || gBusy) return;
    // The title button moves from 0 to 1 when the clear button stands before it. OK matches
    // neither branch and just closes.
    const int32_t titleButton = canClear ? 1 : 0;
    if (canClear && button == 0) {
      PushUndo();
      gDoc.settings.clearInfo = true;
      UpdateEditedFlag();
      ShowBusyToast(L"存储时会清掉作者、软件、时间这些信息 · Ctrl+S 存储", false);
      gNeedsRepaint = true;
    } else if (button == titleButton) {
      ChangeTitle();
    }
  };
  ShowDialog(std::move(spec));
}
