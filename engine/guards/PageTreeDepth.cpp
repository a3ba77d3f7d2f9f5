/*
 * Walks the tree depth-first over a heap-held stack of nodes paired with their depths, and reports
 * an excess as false or, through RequirePageTreeWithinDepth, as an exception.
 */
#include "engine/guards/PageTreeDepth.h"

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/guards/Bounds.h"

bool PageTreeWithinDepth(QPDF& pdf) {
  std::vector<std::pair<QPDFObjectHandle, int>> pending{{pdf.getRoot().getKey("/Pages"), 0}};
  std::set<QPDFObjGen> seen;
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node.isDictionary()) continue;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    // The root has depth 0 and only a node with a /Kids array is tested, so leaves may sit at
    // kMaxPageTreeDepth itself.
    if (depth >= kMaxPageTreeDepth) return false;
    const int n = kids.getArrayNItems();
    for (int i = 0; i < n; ++i) pending.emplace_back(kids.getArrayItem(i), depth + 1);
  }
  return true;
}

void RequirePageTreeWithinDepth(QPDF& pdf) {
  if (!PageTreeWithinDepth(pdf)) throw std::runtime_error("page tree too deep");
}
