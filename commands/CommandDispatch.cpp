// RunCmd: what each toolbar command does, and the tooltip of each.
#include <algorithm>

#include "commands/CommandPopups.h"
#include "commands/DocumentCommands.h"
#include "commands/MenuBar.h"
#include "shell/AppState.h"
#include "view/Document.h"
#include "view/EditState.h"
#include "view/MarkupEditing.h"
#include "view/Panels.h"
#include "view/TextSelection.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"

// Gives each toolbar command its tooltip and its effect. RunCmd passes most commands on to
// document and view functions, and itself changes only the markup state: gMarkupBar, gTool and
// gPopup. Menu entries call it too, so a command must not rely on a real button behind rect.
// Commands without a tooltip, such as Open and Save, return null.
const wchar_t* GetCmdTooltip(Cmd cmd) {
  switch (cmd) {
    case Cmd::RotateLeft: return L"向左旋转  Ctrl+L";
    case Cmd::RotateRight: return L"向右旋转  Ctrl+R";
    case Cmd::Delete: return L"删除  Delete";
    case Cmd::ViewMenu: return L"显示方式";
    case Cmd::ZoomOut: return L"缩小  Ctrl+-";
    case Cmd::ZoomIn: return L"放大  Ctrl+=";
    case Cmd::ZoomMenu: return L"缩放比例";
    case Cmd::Print: return L"打印  Ctrl+P";
    case Cmd::ShareMenu: return L"导出、压缩、拆分";
    case Cmd::MarkupBar: return L"标记  Ctrl+Shift+A";
    case Cmd::SelectTool: return L"选择文字";
    case Cmd::HighlightTool: return L"高亮";
    case Cmd::TextTool: return L"文本";
    case Cmd::SignaturePopup: return L"签名";
    case Cmd::ColorPopup: return L"颜色";
    case Cmd::TextSmaller: return L"文字小一点";
    case Cmd::TextLarger: return L"文字大一点";
    case Cmd::PenTool: return L"画笔";
    case Cmd::ShapesPopup: return L"箭头、方框、椭圆";
    case Cmd::NoteTool: return L"便签";
    default: return nullptr;
  }
}

void RunCmd(Cmd cmd, const D2D1_RECT_F& rect) {
  const POINT below{static_cast<LONG>(rect.left), static_cast<LONG>(rect.bottom + 6 * gScale)};
  const int n = static_cast<int>(gSelection.size());
  const int count = static_cast<int>(gDoc.pages.size());
  switch (cmd) {
    case Cmd::Open:
    case Cmd::ChooseFiles: OpenCommand(); break;
    case Cmd::RotateLeft: RotatePages(-1); break;
    case Cmd::RotateRight: RotatePages(1); break;
    case Cmd::Delete: DeletePages(); break;
    case Cmd::SaveSelection: ShowPopupMenu(below, SaveSelectionMenuItems(n, gBusy)); break;
    case Cmd::Compress: CompressDocumentAs(); break;
    case Cmd::ExportImages:
      // With 3 of 10 pages selected the user must choose between all and the selection. With 0 or
      // 10 selected both would mean the same pages, so the export starts directly.
      if (n > 0 && n < count)
        ShowExportMenu(below);
      else
        ExportPageImages(false);
      break;
    case Cmd::Save: SaveDocument(); break;
    case Cmd::ViewMenu: ShowViewMenu(below); break;
    case Cmd::ZoomOut: StepZoom(-1); break;
    case Cmd::ZoomIn: StepZoom(+1); break;
    case Cmd::ZoomMenu: ShowZoomMenu(below); break;
    case Cmd::Print: PrintDocument(); break;
    case Cmd::ShareMenu: ShowShareMenu(below); break;
    case Cmd::MarkupBar:
      gMarkupBar = !gMarkupBar;
      // Hiding the row also ends what was started from it, so no markup tool or popup stays active
      // without its buttons.
      if (!gMarkupBar) {
        gTool = ToolKind::Select;
        gPopup = 0;
      }
      gSnapScroll = true;  // the markup row changes the top bar: the next frame lays out afresh
      gNeedsRepaint = true;
      break;
    case Cmd::Search: OpenSearchBox(); break;
    case Cmd::SelectTool: gTool = ToolKind::Select; break;
    case Cmd::HighlightTool:
      // Text already selected is highlighted at once; the tool is switched on either way.
      if (HasTextSelection()) HighlightSelection();
      gTool = ToolKind::Highlight;
      break;
    case Cmd::TextTool: gTool = ToolKind::Text; break;
    case Cmd::SignaturePopup:
      // A second press closes the popup. The number compared here must be the one passed to
      // OpenToolPopup.
      if (gPopup == 1)
        gPopup = 0;
      else
        OpenToolPopup(1, rect);
      break;
    case Cmd::ColorPopup:
      if (gPopup == 2)
        gPopup = 0;
      else
        OpenToolPopup(2, rect);
      break;
    // The two factors are reciprocals (1 / 1.15 = 0.869565), so a step up and a step down cancel
    // out: 20 becomes 23, then 20 again.
    case Cmd::TextSmaller: ChangeTextSize(0.86956525f); break;
    case Cmd::TextLarger: ChangeTextSize(1.15f); break;
    // Unlike the text and note tools, the pen goes back to Select on a second press.
    case Cmd::PenTool: gTool = gTool == ToolKind::Pen ? ToolKind::Select : ToolKind::Pen; break;
    case Cmd::ShapesPopup: ShowPopupMenu(below, ShapesMenuItems(gTool)); break;
    case Cmd::NoteTool: gTool = ToolKind::Note; break;
    // Returns instead of breaking, so an unknown value does not even cause a repaint.
    default: return;
  }
  gNeedsRepaint = true;
}
