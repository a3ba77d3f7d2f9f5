/*
 * Traces all pages back to a single source and uses it to tell whether the next save carries a
 * password. An explicit choice by the user wins; otherwise the common source's own password
 * decides.
 */
#include "commands/CommonSource.h"

#include "commands/DocumentCommands.h"
#include "view/Document.h"

const Source* FindCommonSource(const std::vector<PageItem>& pages, const std::vector<Source>& sources) {
  const Source* common = nullptr;
  for (const PageItem& page : pages) {
    const Source* s = FindSourceIn(sources, page.sourceId);
    if (s && s->parentId != 0) s = FindSourceIn(sources, s->parentId);
    if (!s) return nullptr;
    // Compares addresses, so two entries in the list count as different even with equal contents.
    if (common && common != s) return nullptr;
    common = s;
  }
  return common;
}

bool DocumentHasPasswordFor(const SaveSettings& settings, const std::vector<PageItem>& pages,
                            const std::vector<Source>& sources) {
  if (settings.passwordMode == PasswordMode::Set) return true;
  if (settings.passwordMode == PasswordMode::Remove) return false;
  const Source* common = FindCommonSource(pages, sources);
  return common && !common->password.empty();
}

bool DocumentHasPassword() { return DocumentHasPasswordFor(gDoc.settings, gDoc.pages, gDoc.sources); }
