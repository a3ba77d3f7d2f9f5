#pragma once

#include <qpdf/QPDFObjGen.hh>

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

// A set of a document's objects: a bit per number for those of generation 0 numbered below
// kDenseNumbers (files number their objects densely from 1), a tree for the rest. The walks ask it
// once or more for every object of a document, and a tree of a million objects costs them seconds.
struct ObjectSet {
  static constexpr int kDenseNumbers = 1 << 24;  // 2 MB of bits at most
  std::vector<bool> numbers;
  std::set<QPDFObjGen> others;

  bool count(QPDFObjGen og) const {
    if (og.getGen() != 0 || og.getObj() < 0 || og.getObj() >= kDenseNumbers) return others.count(og) != 0;
    const size_t n = static_cast<size_t>(og.getObj());
    return n < numbers.size() && numbers[n];
  }
  // True when the object was not in the set.
  bool insert(QPDFObjGen og) {
    if (og.getGen() != 0 || og.getObj() < 0 || og.getObj() >= kDenseNumbers) return others.insert(og).second;
    const size_t n = static_cast<size_t>(og.getObj());
    if (n >= numbers.size()) numbers.resize(std::min<size_t>(n + n / 2 + 1, kDenseNumbers), false);
    if (numbers[n]) return false;
    numbers[n] = true;
    return true;
  }
  void erase(QPDFObjGen og) {
    if (og.getGen() != 0 || og.getObj() < 0 || og.getObj() >= kDenseNumbers) {
      others.erase(og);
    } else if (static_cast<size_t>(og.getObj()) < numbers.size()) {
      numbers[static_cast<size_t>(og.getObj())] = false;
    }
  }
};
