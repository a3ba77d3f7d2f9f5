// Placeholders until the save commands are built: nothing is saved.
#include "commands/DocumentCommands.h"

void SaveDocument() {}
void SaveDocumentAs() {}
