// The "textat" verb: a text box placed on a page as a click with the text tool would place it,
// its text set and committed.
#include <windows.h>

#include "selftest/ScriptEditorVerbs.h"
#include "selftest/ScriptRules.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupEditing.h"
#include "view/PageGeometry.h"
#include "view/PageScreenFrame.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

void ScriptTextAt(const std::wstring& argument) {
  std::vector<std::wstring> parts = SplitScriptArgument(argument, L',');
  if (parts.size() < 3) return;
  int page = ScriptInt(parts[0]) - 1;
  if (page < 0 || page >= static_cast<int>(gDoc.pages.size())) return;
  PageLayout layout = ComputePageLayout();
  if (page >= static_cast<int>(layout.tops.size())) return;
  PageScreenFrame frame = GetPageScreenFrame(layout, page);
  float x = 0, y = 0;
  PagePointToScreen(D2D1::RectF(frame.x0, frame.y0, frame.x1, frame.y1), frame.rotation,
                    static_cast<float>(ScriptReal(parts[1])), static_cast<float>(ScriptReal(parts[2])), x, y);
  AddTextMarkAt(page, POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
  if (!gNoteEdit) return;
  // Everything after the third comma, commas included.
  size_t at = 0;
  for (int i = 0; i < 3 && at != std::wstring::npos; ++i) {
    at = argument.find(L',', at);
    if (at != std::wstring::npos) ++at;
  }
  std::wstring text = at == std::wstring::npos ? std::wstring() : argument.substr(at);
  SetAnnotEditorText(text);
  EndAnnotEdit(false);
}
