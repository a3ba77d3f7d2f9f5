// The WIC imaging factory that an image-writing job makes for itself and releases when it ends.
#pragma once

#include <wincodec.h>

struct JobWic {
  IWICImagingFactory* factory = nullptr;  // null when WIC could not be started
  JobWic();
  ~JobWic();
  JobWic(const JobWic&) = delete;
  JobWic& operator=(const JobWic&) = delete;
};
