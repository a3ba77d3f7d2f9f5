/*
 * Decides how large a page's picture is drawn and whether its photo may be copied instead, from
 * sizes and job records alone.
 */
#include "output/PageImages.h"

#include <algorithm>

#include "output/JobPages.h"

uint32_t PageImageLongSide(double widthPt, double heightPt) {
  if (!(widthPt > 0) || !(heightPt > 0)) return 0;
  // A page 842 pt long gives 2338 pixels, the fraction cut off; 2160 pt reaches the cap.
  double side = std::max(widthPt, heightPt) * 200 / 72;
  return side >= 6000 ? 6000u : static_cast<uint32_t>(side);
}

bool MayCopyPhotoPage(const PageItem& page, const Source* source, const SaveSettings& settings,
                      const std::vector<MarkupObject>& marks) {
  return source && source->isImage && (page.rotation & 3) == 0 && settings.watermarkText.empty() &&
         !settings.pageNumbers && !PageHasMarks(marks, page.id);
}
