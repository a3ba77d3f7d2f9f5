// Night mode and reading aloud. UI thread only.
#include <windows.h>
#include <sapi.h>

#include <vector>

#include "commands/DocumentCommands.h"
#include "commands/ReadAloudText.h"
#include "commands/SpeechVoice.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/Settings.h"
#include "shell/Toast.h"
#include "view/Document.h"
#include "view/PageCaches.h"
#include "view/TextSelection.h"
#include "view/View.h"
#include "view/ViewState.h"

namespace {

// The speech classes, stated here rather than taken from a GUID library.
const CLSID kSpVoice = {0x96749377, 0x3391, 0x11d2, {0x9e, 0xe3, 0x00, 0xc0, 0x4f, 0x79, 0x73, 0x96}};
const CLSID kSpObjectTokenCategory = {0xa910187f, 0x0c7a, 0x45ac, {0x92, 0xcc, 0x59, 0xed, 0xaf, 0xb7, 0x7b, 0x53}};

// The first installed voice for Chinese (language 804) becomes the voice; on any failure the
// default voice stays.
void UseChineseVoice() {
  ISpObjectTokenCategory* category = nullptr;
  if (FAILED(CoCreateInstance(kSpObjectTokenCategory, nullptr, CLSCTX_ALL, __uuidof(ISpObjectTokenCategory),
                              reinterpret_cast<void**>(&category))) ||
      !category)
    return;
  IEnumSpObjectTokens* tokens = nullptr;
  if (SUCCEEDED(category->SetId(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices", FALSE)) &&
      SUCCEEDED(category->EnumTokens(L"Language=804", nullptr, &tokens)) && tokens) {
    ISpObjectToken* token = nullptr;
    if (tokens->Next(1, &token, nullptr) == S_OK && token) {
      gSpeech->SetVoice(token);
      token->Release();
    }
    tokens->Release();
  }
  category->Release();
}

}  // namespace

void SetNightMode(bool on) {
  if (gNightMode.load() == on) return;
  gNightMode.exchange(on);
  // Every cached picture was drawn in the other colours.
  RedrawEveryPage();
  if (!gScriptMode) WriteSetting(L"view", L"night", on ? L"1" : L"0");
  gNeedsRepaint = true;
}

bool IsSpeaking() {
  if (!gSpeech) return false;
  SPVOICESTATUS status{};
  return SUCCEEDED(gSpeech->GetStatus(&status, nullptr)) && (status.dwRunningState & SPRS_IS_SPEAKING) != 0;
}

void ReadAloud() {
  if (IsSpeaking()) {
    gSpeech->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
    ShowBusyToast(L"已停止朗读", false);
    return;
  }
  if (gDoc.pages.empty()) return;
  const std::vector<TextChar>* chars = nullptr;
  float aspect = 1;
  const bool selection = HasTextSelection();
  if (!selection) {
    int n = static_cast<int>(gDoc.pages.size());
    int index = gCurrentPage < 0 ? 0 : (gCurrentPage >= n ? n - 1 : gCurrentPage);
    auto found = gPageChars.find(gDoc.pages[index].id);
    if (found != gPageChars.end()) chars = &found->second;
    aspect = gDoc.pages[index].aspect;
  }
  std::wstring text = BuildReadAloudText(selection, selection ? GetSelectedText() : std::wstring(), chars, aspect);
  if (text.empty()) {
    ShowBusyToast(L"这一页没有能读的字", false);
    return;
  }
  if (!gSpeech && FAILED(CoCreateInstance(kSpVoice, nullptr, CLSCTX_ALL, __uuidof(ISpVoice),
                                          reinterpret_cast<void**>(&gSpeech)))) {
    gSpeech = nullptr;
  }
  if (!gSpeech) {
    ShowBusyToast(L"这台电脑没有朗读的声音", false);
    return;
  }
  gSpeech->SetVoice(nullptr);
  if (WantsChineseVoice(text)) UseChineseVoice();
  // Says it is reading only when the voice took the text; a voice that cannot speak (none
  // installed) is the same to the user as no voice.
  if (FAILED(gSpeech->Speak(text.c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML, nullptr))) {
    ShowBusyToast(L"这台电脑没有朗读的声音", false);
    return;
  }
  ShowBusyToast(L"正在朗读 · 再选一次「朗读」就停", false);
}
