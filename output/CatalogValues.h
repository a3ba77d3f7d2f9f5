// What a save reaches of the catalog parts it reads whole to carry them over: the old-style /Dests
// dictionary, the /Names /Dests and /EmbeddedFiles trees and the /PageLabels number tree. A file
// may hold millions of small leaves there, cheap in bytes, which a save would read and copy
// without end; they are counted against the save's budget before anything is copied.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <string>

// Takes from `valuesLeft` the values (objects, array items and dictionary entries, each object
// once) those parts of the source's catalog reach. False, with `valuesLeft` 0, as soon as they
// reach more than it held: the walk stops there.
bool TakeCatalogValues(QPDF& source, uint64_t& valuesLeft);

// Message of a save refused because the named destinations and page labels of the file named
// need more memory than the machine has free.
inline std::wstring CatalogTooLargeMessage(const std::wstring& displayName) {
  return L"「" + displayName +
         L"」里的命名目标和页码标签太多，存储需要的内存已经超出这台电脑现在空闲的内存，没有存储。可以关掉别的程序再试。";
}
