// The OCR layer switch of the next save and redaction of the selected text (or, without a
// selection, the redaction-box tool).
#include "commands/DocumentCommands.h"
#include "commands/RecognitionRules.h"
#include "engine/OnWorker.h"
#include "engine/TextRecognition.h"
#include "shell/AppState.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/FormFilling.h"
#include "view/MarkupEditing.h"
#include "view/PageCaches.h"
#include "view/ViewState.h"

namespace {

// Whether this computer can recognise text. The engine is made on the worker (a thread of the
// multithreaded apartment) the first time anyone asks; later the known answer is taken at once.
bool CanRecognise() {
  int32_t known = KnownRecognitionAvailability();
  if (known == 0) known = OnWorker<int32_t>([] { return TextRecognitionAvailable() ? 1 : -1; });
  return known > 0;
}

}  // namespace

void ToggleOcrOnSave() {
  if (gBusy || gDoc.pages.empty()) return;
  bool on = !gDoc.settings.ocrLayer;
  if (on && !CanRecognise()) {
    // Never switched on where nothing would be recognised: the save would quietly add nothing.
    ShowBusyToast(L"这台电脑不能认字（Windows 的文字识别用不了）", false);
    gNeedsRepaint = true;
    return;
  }
  PushUndo();
  gDoc.settings.ocrLayer = on;
  UpdateEditedFlag();
  ShowBusyToast(on ? L"存储时，扫描页会加上认出来的文字，别的软件里也能搜索、拷贝" : L"存储时不加认出来的文字",
                false);
  gNeedsRepaint = true;
}

void RedactCommand() {
  if (gBusy || gDoc.pages.empty()) return;
  if (HasTextSelection()) {
    std::vector<MarkupObject> marks = SelectionRedactionMarks(gDoc.pages, gPageChars, gTextSelAnchor, gTextSelFocus);
    if (marks.empty()) {
      // Nothing of the selection has a place on the page: no undo step, and no promise.
      ShowBusyToast(L"选中的地方没有可以涂黑的字", false);
      gNeedsRepaint = true;
      return;
    }
    if (gNoteEdit) EndAnnotEdit(false);
    if (gFieldEdit) EndFormEdit(false, 0);
    PushUndo();
    for (MarkupObject& m : marks) {
      m.id = gNextMarkId++;
      gDoc.marks.push_back(std::move(m));
    }
    ClearTextSelection();
    UpdateEditedFlag();
    ShowBusyToast(L"已涂黑 · 存储时底下的字会真的去掉", false);
  } else {
    gTool = ToolKind::Redact;
    ShowBusyToast(L"拖一个框盖住要涂黑的地方 · 存储时底下的内容会真的去掉", false);
  }
  gNeedsRepaint = true;
}
