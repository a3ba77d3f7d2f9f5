// Placeholder until the search box is built: asking for it says it is not available yet.
#include "shell/Toast.h"
#include "view/TextSelection.h"

void OpenSearchBox() { ShowNotAvailableToast(); }
