// The window's drop target and the clipboard paste, in the process: a file-drop data object is
// handed to the drop target of a hidden window with a five-page document; the files go to the
// worker's open queue at the insertion index under the pointer (the worker is not running, so the
// requests stay in the queue to be read).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "commands/DocumentCommands.h"
#include "engine/Worker.h"
#include "shell/AppState.h"
#include "shell/DropTarget.h"
#include "view/Document.h"
#include "view/ViewLayout.h"
#include "view/ViewState.h"
#include "view/WindowTitle.h"
#include "support/TestPdfs.h"

namespace {

// Builds the memory block of a CF_HDROP: a DROPFILES header, followed by the list of paths that
// pFiles gives the offset of. fWide marks the paths as UTF-16. The caller gets the block and has
// to pass it on or free it.
HGLOBAL MakeFileDrop(const std::vector<std::wstring>& paths) {
  std::wstring list;
  // Each path ends with a null and one more null ends the list, so two paths become a, null, b,
  // null, null. Without the last one a reader would run past the block.
  for (const std::wstring& p : paths) list += p + L'\0';
  list += L'\0';
  // The block must be movable, because both the clipboard and a TYMED_HGLOBAL transfer expect that
  // kind of handle.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

// A data object that offers only a file drop.
struct FileDropData final : IDataObject {
  LONG count = 1;
  std::vector<std::wstring> paths;
  explicit FileDropData(std::vector<std::wstring> p) : paths(std::move(p)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *out = this;
      // A pointer handed out by QueryInterface carries a reference that the receiver releases.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
  ULONG STDMETHODCALLTYPE Release() override { return --count; }  // lives on the test's stack
  // Every call makes a new block. With pUnkForRelease null it belongs to the receiver, whose
  // ReleaseStgMedium frees it. tymed is a set of bits, so the request is tested with a mask and
  // not for equality.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (f->cfFormat != CF_HDROP || !(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = MakeFileDrop(paths);
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    return f->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

// The code under test works on globals such as the window, the document, the view mode and the
// open queue. SetUp gives them known values, and TearDown empties the document and the queue and
// destroys the window.
class DropTargetTest : public ::testing::Test {
 protected:
  std::wstring folder, a, b, text;
  void SetUp() override {
    // OLE has to be initialised on this thread before drag and drop is used; TearDown balances the
    // call.
    OleInitialize(nullptr);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"tess-drop-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    a = folder + L"\\a.pdf";
    b = folder + L"\\b.pdf";
    text = folder + L"\\notes.txt";
    ASSERT_TRUE(WriteTestFile(a, MakeSimplePdf(1)));
    ASSERT_TRUE(WriteTestFile(b, MakeSimplePdf(2)));
    ASSERT_TRUE(WriteTestFile(text, "text"));
    gScale = 1;
    // Created without WS_VISIBLE, so it never appears. A plain popup has no frame, so its client
    // area is the full 1200 by 800.
    gMainWnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1200, 800, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(gMainWnd);
    gDoc.pages.assign(5, PageItem{});
    for (int i = 0; i < 5; ++i) gDoc.pages[i].id = i + 1;
    gViewMode = ViewMode::Thumbnails;
    gWorkerQueues.openQueue.clear();
  }
  void TearDown() override {
    gWorkerQueues.openQueue.clear();
    DestroyWindow(gMainWnd);
    gMainWnd = nullptr;
    gDoc.pages.clear();
    OleUninitialize();
  }
  // The screen point in the gap above page `index` of the strip.
  POINTL AboveStripPage(int index) {
    // Cell number index starts at originY plus index times the cell height and row gap; going back
    // half a gap lands in the middle of the space before it. The areas are laid out for the
    // current client size first. The result is converted to screen coordinates, since that is what
    // a drop target receives.
    RECT rc{};
    GetClientRect(gMainWnd, &rc);
    LayoutViewAreas(rc.right, rc.bottom);
    ThumbLayout l = ComputeThumbLayout(gThumbStrip);
    POINT p{static_cast<LONG>(l.originX + l.cellWidth / 2),
            static_cast<LONG>(index * (l.cellHeight + l.rowGap) + l.originY - l.rowGap / 2)};
    ClientToScreen(gMainWnd, &p);
    return POINTL{p.x, p.y};
  }
};

}  // namespace

// DragEnter marks the insertion place and Drop uses it. Both files travel in a single request, in
// their given order, and index 2 counts from 0, so they go between the second and the third page.
TEST_F(DropTargetTest, TwoFilesDroppedOnThePageListOpenAtTheDropPosition) {
  IDropTarget* target = CreateDropTarget();
  ASSERT_TRUE(target);
  FileDropData data({a, b});
  POINTL at = AboveStripPage(2);
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, at, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_TRUE(gDropActive);
  EXPECT_TRUE(gFileDropOnThumbs);
  EXPECT_EQ(gFileDropIndex, 2);
  // The effect goes in as what the source allows and comes out as what the target chose, so it is
  // set anew before the next call.
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->Drop(&data, 0, at, &effect), S_OK);
  EXPECT_FALSE(gDropActive);
  ASSERT_EQ(gWorkerQueues.openQueue.size(), 1u);
  EXPECT_EQ(gWorkerQueues.openQueue.front().paths, (std::vector<std::wstring>{a, b}));
  EXPECT_EQ(gWorkerQueues.openQueue.front().insertAt, 2);
  target->Release();
}

// One target serves all three cases, one after the other: no PDF at all, a PDF while busy, and a
// PDF with no document open.
TEST_F(DropTargetTest, RefusedDragsAndDropsWhileBusyOrIntoAnEmptyWindow) {
  IDropTarget* target = CreateDropTarget();
  ASSERT_TRUE(target);
  FileDropData onlyText({text});
  POINTL at = AboveStripPage(1);
  DWORD effect = DROPEFFECT_COPY;
  target->DragEnter(&onlyText, MK_LBUTTON, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  target->Drop(&onlyText, 0, at, &effect);
  EXPECT_TRUE(gWorkerQueues.openQueue.empty());

  // One PDF among the files is enough for the drag to be accepted.
  FileDropData mixed({a, text});
  gBusy = true;  // a save runs: the drop is taken but nothing opens
  effect = DROPEFFECT_COPY;
  target->DragEnter(&mixed, MK_LBUTTON, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  target->Drop(&mixed, 0, at, &effect);
  EXPECT_TRUE(gWorkerQueues.openQueue.empty());
  gBusy = false;

  // The point is the same as before, but without pages there is no place to insert at, which the
  // request expresses as -1.
  gDoc.pages.clear();
  target->DragEnter(&mixed, MK_LBUTTON, at, &effect);
  target->Drop(&mixed, 0, at, &effect);
  ASSERT_EQ(gWorkerQueues.openQueue.size(), 1u);
  EXPECT_EQ(gWorkerQueues.openQueue.front().insertAt, -1);
  target->Release();
}

TEST_F(DropTargetTest, PastedFilesGoAfterTheLastSelectedPage) {
  ASSERT_TRUE(OpenClipboard(gMainWnd));
  EmptyClipboard();
  // EmptyClipboard comes first because it makes the window the owner. After this call the memory
  // belongs to the system and must not be freed here. The clipboard is closed before the paste, as
  // only one opener can hold it at a time.
  SetClipboardData(CF_HDROP, MakeFileDrop({b}));
  CloseClipboard();
  // The selection holds page ids, which SetUp numbered from 1. The last selected id 4 sits at
  // index 3, so the files go in at index 4.
  gSelection = {2, 5 - 1};  // pages 2 and 4
  PasteFilesFromClipboard();
  ASSERT_EQ(gWorkerQueues.openQueue.size(), 1u);
  EXPECT_EQ(gWorkerQueues.openQueue.front().paths, (std::vector<std::wstring>{b}));
  EXPECT_EQ(gWorkerQueues.openQueue.front().insertAt, 4);
  // TearDown leaves the selection alone, so it is emptied here to keep it out of later tests.
  gSelection.clear();
}
