#include "output/JobWic.h"

#include <objbase.h>

JobWic::JobWic() {
  // The in-process WIC 2 factory, used through its first interface; WIC 1 where 2 is missing.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&factory)))) {
    factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))))
      factory = nullptr;
  }
}

JobWic::~JobWic() {
  if (factory) factory->Release();
}
