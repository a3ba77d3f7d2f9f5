// A file opened once its password is given takes its place among the files it was opened with.
#include <gtest/gtest.h>

#include <string>

#include "view/OpenOrder.h"

namespace {

// A page list from letters: each letter a page of the file of that name, ids counted from 1.
struct Pages {
  std::vector<PageItem> list;
  std::string names;  // the file of each page, in list order
  int32_t nextId = 1;
  std::vector<int32_t> Add(const std::string& files) {
    std::vector<int32_t> ids;
    for (char f : files) {
      PageItem p;
      p.id = nextId++;
      list.push_back(p);
      names += f;
      ids.push_back(p.id);
    }
    return ids;
  }
  void InsertAt(int at, char file, int count, OpenOrderEntry& entry) {
    for (int i = 0; i < count; ++i) {
      PageItem p;
      p.id = nextId++;
      list.insert(list.begin() + at + i, p);
      names.insert(names.begin() + at + i, file);
      entry.pageIds.push_back(p.id);
    }
  }
  void Erase(int at) {
    list.erase(list.begin() + at);
    names.erase(names.begin() + at);
  }
};

// The result of opening `files` (upper case: protected) with one page per lower-case file, two for
// the file 'x', and the page list it makes at `insertAt` in a window holding `before`.
struct Opened {
  LoadResult result;
  Pages pages;
  OpenOrder order;
  std::vector<size_t> waiting;
};

Opened Open(const std::string& files, const std::string& before = "", int insertAt = -1) {
  Opened o;
  o.result.insertAt = insertAt;
  o.pages.Add(before);
  std::vector<PageItem> made;
  std::string madeNames;
  for (char f : files) {
    if (f >= 'A' && f <= 'Z') {
      o.result.needPassword.push_back(std::wstring(1, static_cast<wchar_t>(f)));
      o.result.wrongPassword.push_back(false);
      o.result.passwordAfter.push_back(static_cast<int32_t>(o.result.sources.size()));
      continue;
    }
    Source s;
    s.pageCount = f == 'x' ? 2 : 1;
    o.result.sources.push_back(s);
    for (int j = 0; j < s.pageCount; ++j) {
      PageItem p;
      p.id = o.pages.nextId++;
      made.push_back(p);
      madeNames += f;
    }
  }
  int at = insertAt < 0 ? static_cast<int>(o.pages.list.size()) : insertAt;
  o.pages.list.insert(o.pages.list.begin() + at, made.begin(), made.end());
  o.pages.names.insert(static_cast<size_t>(at), madeNames);
  o.order = MakeOpenOrder(o.result, made, o.waiting);
  return o;
}

// Places the protected file `i` (its index among the protected files) with `count` pages.
void Answer(Opened& o, size_t i, int count = 1) {
  size_t entry = o.waiting.at(i);
  int at = OrderedInsertPosition(o.order, entry, o.pages.list);
  char name = static_cast<char>(o.result.needPassword.at(i)[0] - 'A' + 'a');
  o.pages.InsertAt(at, name, count, o.order.entries[entry]);
}

}  // namespace

TEST(OpenOrder, EntriesFollowTheOrderGiven) {
  Opened o = Open("aBxDe");
  ASSERT_EQ(o.order.entries.size(), 5u);
  EXPECT_EQ(o.waiting, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(o.order.entries[0].pageIds.size(), 1u);
  EXPECT_TRUE(o.order.entries[1].pageIds.empty());
  EXPECT_EQ(o.order.entries[2].pageIds.size(), 2u);
  EXPECT_EQ(o.order.entries[4].pageIds, std::vector<int32_t>{o.pages.list.back().id});

  Opened first = Open("ABc");
  EXPECT_EQ(first.waiting, (std::vector<size_t>{0, 1}));
  // Without the positions (an older result), the protected files come after the others.
  LoadResult r = first.result;
  r.passwordAfter.clear();
  std::vector<size_t> waiting;
  OpenOrder order = MakeOpenOrder(r, first.pages.list, waiting);
  EXPECT_EQ(waiting, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(order.entries[0].pageIds.size(), 1u);
}

TEST(OpenOrder, EachProtectedFileTakesItsPlaceInAnyOrderOfAnswers) {
  struct Case {
    const char* files;              // upper case: protected
    std::vector<size_t> answers;    // the order in which the passwords are given
    const char* before;             // pages already in the window
    int insertAt;
    const char* expected;
  };
  const Case cases[] = {
      {"aBc", {0}, "", -1, "abc"},
      {"Abc", {0}, "", -1, "abc"},
      {"abC", {0}, "", -1, "abc"},
      {"aBcDe", {0, 1}, "", -1, "abcde"},
      {"aBcDe", {1, 0}, "", -1, "abcde"},
      {"aBCe", {0, 1}, "", -1, "abce"},  // next to each other, answered in order
      {"aBCe", {1, 0}, "", -1, "abce"},  // ... and the first asked again after a wrong password
      {"AB", {1, 0}, "", -1, "ab"},
      {"ABC", {2, 0, 1}, "", -1, "abc"},
      {"xBx", {0}, "", -1, "xxbxx"},
      {"aBc", {0}, "pqrs", 2, "pqabcrs"},  // dropped between pages of a document
      {"B", {0}, "pqrs", 1, "pbqrs"},      // alone: where it was dropped
      {"B", {0}, "pqrs", -1, "pqrsb"},
  };
  for (const Case& c : cases) {
    Opened o = Open(c.files, c.before, c.insertAt);
    for (size_t i : c.answers) Answer(o, i);
    EXPECT_EQ(o.pages.names, c.expected) << c.files << " answered in order " << c.answers[0];
  }
}

TEST(OpenOrder, NeighboursMovedOrDeletedMeanwhile) {
  // The page before it was deleted: it goes after the next earlier file still there.
  Opened o = Open("abCd");
  o.pages.Erase(1);  // b
  Answer(o, 0);
  EXPECT_EQ(o.pages.names, "acd");
  // Every earlier file deleted: before the next later one.
  o = Open("aBc", "pq");
  o.pages.Erase(2);  // a
  Answer(o, 0);
  EXPECT_EQ(o.pages.names, "pqbc");
  // Every other file gone: where the open asked.
  o = Open("aBc", "pq", 1);
  o.pages.Erase(1);
  o.pages.Erase(1);
  Answer(o, 0);
  EXPECT_EQ(o.pages.names, "pbq");
  // A neighbour moved elsewhere: it follows that file's last page.
  o = Open("xBc");
  std::swap(o.pages.list[1], o.pages.list[2]);
  std::swap(o.pages.names[1], o.pages.names[2]);  // x c x
  Answer(o, 0);
  EXPECT_EQ(o.pages.names, "xcxb");
}
