/*
 * Gives back one reference per shared factory pointer; null pointers are skipped, so a second call
 * does nothing.
 */
#include "support/UiFactories.h"

#include "shell/AppState.h"

void ReleaseUiFactories() {
  if (gWicFactory) gWicFactory->Release();
  if (gDWriteFactory) gDWriteFactory->Release();
  if (gD2DFactory) gD2DFactory->Release();
  gWicFactory = nullptr;
  gDWriteFactory = nullptr;
  gD2DFactory = nullptr;
}
