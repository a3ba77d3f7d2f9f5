// Laying pages out on A4 sheets into a new PDF held in memory: one page per sheet (unify to A4),
// two side by side on a landscape sheet, or four in a grid on a portrait sheet. The pages are
// written through the save pipeline first, so everything the user added to them is placed too;
// each page then becomes a form XObject drawn into its slot, so text stays text.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/MarkupObject.h"
#include "view/DocumentRecords.h"

// Pages per sheet, and the value of a layout operation.
enum class SheetMode : int32_t { UnifyA4 = 1, TwoUp = 2, FourUp = 4 };

constexpr double kA4Short = 595.276;
constexpr double kA4Long = 841.89;
constexpr double kSheetMargin = 18;
constexpr double kSheetHalfGap = 9;

inline constexpr const wchar_t* kLayoutFailed = L"排版时出了问题：这几页可能用了 Tessaro 还读不懂的写法。";

// ⌈pages / per sheet⌉.
int SheetCount(int pages, SheetMode mode);
// Width and height of a sheet: two-up landscape, four-up portrait, unify to A4 as its page.
void SheetSize(SheetMode mode, bool pageLandscape, double& width, double& height);
// Slot k of a sheet of that size, as [left, bottom, right, top] from the sheet's lower left.
QPDFObjectHandle::Rectangle SheetSlot(SheetMode mode, double width, double height, int k);

// True with `bytes` set, or false with `error`: the save pipeline's message or kLayoutFailed.
// `mode` is 1, 2 or 4. The pages keep their quarter turns; their marks are drawn in.
bool LayoutPagesToMemory(const std::vector<Source>& sources, const std::vector<PageItem>& pages,
                         const std::vector<MarkupObject>& marks,
                         const std::map<std::wstring, std::wstring>& formValues, int mode, SharedBytes& bytes,
                         std::wstring& error);
