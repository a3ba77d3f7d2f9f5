// The small popup menus that toolbar buttons open (view, zoom, share, export, save selection,
// shapes) as data, and the functions that open them under a button. UI thread only.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

#include "commands/MenuItem.h"
#include "view/DocumentRecords.h"
#include "view/PageLayout.h"  // ViewMode

// The zoom popup's presets in percent, in menu order.
constexpr std::array<int, 8> kZoomMenuPresets = {50, 75, 100, 125, 150, 200, 300, 400};

// n: selected pages; count: pages of the document.
std::vector<MenuItem> SaveSelectionMenuItems(int n, bool busy);
std::vector<MenuItem> ExportMenuItems(int n, int count, bool busy);  // only for 0 < n < count
std::vector<MenuItem> ViewMenuItems(ViewMode viewMode, bool twoUp);
// percent: the zoom percentage rounded to a whole number; zoom: gZoom.
std::vector<MenuItem> ZoomMenuItems(int percent, double zoom);
std::vector<MenuItem> ShareMenuItems(int n, int count, bool busy);
std::vector<MenuItem> ShapesMenuItems(ToolKind tool);

void ShowViewMenu(POINT pt);
void ShowShareMenu(POINT pt);
void ShowExportMenu(POINT pt);
// Opens the zoom popup and starts percentage typing (the typing hook takes the keys).
void ShowZoomMenu(POINT pt);
