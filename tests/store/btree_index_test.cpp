/*
 * Builds index files through the key operations and checks them from three sides: what the calls
 * hand back, the shape of the tree and the bytes on disk. A call reports success in
 * Catalogue().AccessOk, which a later call overwrites, so it is read right after the call. Open
 * files share one page cache, and their bytes on disk are complete only after a flush or a close.
 * Many key counts sit around the page limits: 46 items fill a page, the 47th splits it, and a page
 * below the root keeps at least 23. The cache tests alter the file directly to tell a cached page
 * from one read again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include "btree_test_helpers.h"
#include "store/open_catalogue.h"

namespace disklore {
namespace {

using testing::DiskPage;
using testing::ParseDiskPage;
using testing::ReadTree;
using testing::StoreTest;
using testing::TreeShape;
using KeyList = std::vector<std::pair<std::string, int32_t>>;

// The formats pad with zeros, so that keys sort as their numbers do. The buffer takes 31
// characters, and snprintf cuts what is longer.
std::string Key(const char* format, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

class IndexTest : public StoreTest {
 protected:
  // A failed ASSERT_TRUE leaves only this helper; the test that called it runs on.
  void OpenFresh(IndexFile& f, const std::string& name, int keyLength, bool duplicates) {
    MakeEmptyIndex(name, keyLength);
    OpenIndexFile(f, name, keyLength, duplicates);
    ASSERT_TRUE(Catalogue().AccessOk);
  }
  // The key is taken by value because InsertKey may shorten the variable it is given; a test that
  // looks at this calls InsertKey itself.
  bool Insert(IndexFile& f, int32_t ref, std::string key) {
    InsertKey(f, ref, key);
    return Catalogue().AccessOk;
  }
  // A unique index finds the key alone, so the default reference will do there; an index with
  // duplicates needs the reference the key was inserted with. What RemoveKey writes back is
  // dropped here.
  bool Remove(IndexFile& f, std::string key, int32_t ref = 0) {
    RemoveKey(f, ref, key);
    return Catalogue().AccessOk;
  }
  // Every key from a cleared position forwards (or backwards).
  KeyList Walk(IndexFile& f, bool forward = true) {
    KeyList out;
    // From a cleared position the first step forward gives the first key and the first step back
    // the last one. The failing step that ends the loop leaves the position cleared again.
    ClearPosition(testing::CursorOf(f));
    std::string key;
    int32_t ref = 0;
    for (;;) {
      forward ? StepForward(f, testing::CursorOf(f), ref, key)
              : StepBack(f, testing::CursorOf(f), ref, key);
      if (!Catalogue().AccessOk) break;
      out.emplace_back(key, ref);
    }
    return out;
  }
  std::vector<int> ChildCounts(IndexFile& f) {
    int root = GetPage(f, f.root);
    std::vector<int32_t> children;
    // Child 0 is the leftmost one, so a page of n items has n + 1 children. Their numbers are
    // copied out before a child is fetched, because GetPage may give the root's slot to another
    // page.
    for (int i = 0; i <= ItemCount(root); ++i) children.push_back(ChildAt(root, i));
    std::vector<int> counts;
    // A child number of 0 means that there is no page, as below a leaf, and is counted as -1.
    for (int32_t c : children) counts.push_back(c ? ItemCount(GetPage(f, c)) : -1);
    return counts;
  }
  std::vector<std::string> RootKeys(IndexFile& f) {
    int root = GetPage(f, f.root);
    std::vector<std::string> keys;
    for (int i = 1; i <= ItemCount(root); ++i) keys.emplace_back(ItemKey(root, i));
    return keys;
  }
};

TEST_F(IndexTest, OpenFailuresAndWrongGeometry) {
  IndexFile f;
  // A missing file is not fatal: the call comes back with AccessOk false and the DOS status 2, and
  // nothing is put on the screen.
  OpenIndexFile(f, "NONE.DX1", 16, false);
  EXPECT_FALSE(Catalogue().AccessOk);
  EXPECT_EQ(IoStatus, 2);
  EXPECT_TRUE(ScreenBlank());

  // Key lengths 16 and 20 give pages of 1155 and 1339 bytes, and the mismatch is reported as
  // damage of the file. For 50 and 51 the lengths differ too (2719 and 2765), yet that pair ends
  // with another status and without a file name.
  struct Case {
    int madeFor, openedWith;
    uint16_t status;
    const char* message;
  } cases[] = {{50, 51, 1002, "Unknown reason"},
               {16, 20, 1004, "Catalogue file damaged: BAD.DX1"},
               {50, 16, 1004, "Catalogue file damaged: BAD.DX1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("made for " + std::to_string(c.madeFor) + ", opened with " +
                 std::to_string(c.openedWith));
    MakeEmptyIndex("BAD.DX1", c.madeFor);
    IndexFile g;
    EXPECT_EQ(ExpectFatal([&] { OpenIndexFile(g, "BAD.DX1", c.openedWith, false); }, c.message),
              c.status);
    // The open ended in the fatal report, so only the handle is closed here; the next case makes
    // BAD.DX1 anew.
    DosClose(g.data.file);
  }
}

TEST_F(IndexTest, SmallTreeOnDiskByteForByte) {
  constexpr int keyLength = 4;
  // A count byte and the four-byte leftmost child, then 46 items of 4 + 4 + 1 + 4 = 13 bytes: 603
  // in all.
  constexpr std::size_t pageLength = 5 + 46 * 13;
  ASSERT_EQ(PageLength(keyLength), int32_t(pageLength));
  IndexFile f;
  OpenFresh(f, "SMALL.DX1", keyLength, false);
  // The first insertion makes a root page with one item and no child.
  ASSERT_TRUE(Insert(f, 7, "MID"));
  EXPECT_EQ(f.root, 1);
  EXPECT_EQ(ItemCount(GetPage(f, 1)), 1);
  EXPECT_EQ(LeftmostChild(GetPage(f, 1)), 0);
  ASSERT_TRUE(Insert(f, 9, "ZZ"));
  ASSERT_TRUE(Insert(f, 3, "ALPH"));
  ASSERT_TRUE(Insert(f, 5, "BETAXX"));  // stored as its first four characters
  FlushIndexFile(f);

  Bytes b = ReadHost("SMALL.DX1");
  // The header takes a whole page, so a single tree page makes the file two pages long, 1206
  // bytes.
  ASSERT_EQ(b.size(), 2 * pageLength);
  EXPECT_EQ(IndexFileSize(f, keyLength), int64_t(2 * pageLength));
  EXPECT_EQ(GetI32(b.data(), 0), -1);  // header: no free page, root 1, page length
  EXPECT_EQ(GetI32(b.data(), 4), 0);
  EXPECT_EQ(GetI32(b.data(), 8), 1);
  EXPECT_EQ(GetU16(b.data(), 12), pageLength);
  const uint8_t* page = b.data() + pageLength;
  EXPECT_EQ(page[0], 4);
  EXPECT_EQ(GetI32(page, 1), 0);
  const struct {
    int32_t ref;
    std::string key;
  } items[] = {{3, "ALPH"}, {5, "BETA"}, {7, "MID"}, {9, "ZZ"}};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* item = page + 5 + i * 13;  // packed: 13 bytes per item for 4-byte keys
    EXPECT_EQ(GetI32(item, 0), items[i].ref) << i;
    EXPECT_EQ(GetI32(item, 4), 0) << i;
    EXPECT_EQ(item[8], items[i].key.size()) << i;
    // Only the counted bytes are compared; what follows a shorter key such as "ZZ" in its
    // four-byte field is left open.
    EXPECT_EQ(GetRaw(item, 9, items[i].key.size()), items[i].key) << i;
  }

  // Forty-three more keys split the root leaf; the three pages read back from the bytes.
  for (int n = 0; n < 43; ++n) ASSERT_TRUE(Insert(f, 100 + n, Key("C%03d", n)));
  CloseIndexFile(f);
  b = ReadHost("SMALL.DX1");
  // Four pages: the header, the old leaf 1, its split-off right half 2 and the new root 3.
  ASSERT_EQ(b.size(), 4 * pageLength);
  EXPECT_EQ(GetI32(b.data(), 8), 3);
  DiskPage root = ParseDiskPage(b, keyLength, 3);
  DiskPage left = ParseDiskPage(b, keyLength, 1);
  DiskPage right = ParseDiskPage(b, keyLength, 2);
  ASSERT_EQ(root.count, 1);
  EXPECT_EQ(root.leftmost, 1);
  EXPECT_EQ(root.items[0].child, 2);
  // Sorted: ALPH BETA C000..C042 MID ZZ; the 24th of the 47 goes up.
  EXPECT_EQ(root.items[0].key, "C021");
  // The reference goes up with its key: C021 was inserted with 100 + 21.
  EXPECT_EQ(root.items[0].ref, 121);
  ASSERT_EQ(left.count, 23);
  ASSERT_EQ(right.count, 23);
  // The left half is ALPH, BETA and the 21 keys C000 to C020; the right half is the 21 keys C022
  // to C042, MID and ZZ.
  EXPECT_EQ(left.items.front().key, "ALPH");
  EXPECT_EQ(left.items.back().key, "C020");
  EXPECT_EQ(right.items.front().key, "C022");
  EXPECT_EQ(right.items.back().key, "ZZ");
  for (const DiskPage* p : {&left, &right})
    for (const auto& item : p->items) EXPECT_EQ(item.child, 0);
}

TEST_F(IndexTest, FortySeventhKeySplitsTheRootWhereverItLands) {
  // 46 keys K000, K002 ... K090 fill the root leaf; the 47th lands in front of item hi + 1.
  struct Case {
    const char* key;
    // The number of old keys that sort before the new one: K045 comes after K000 to K044, which
    // are 23.
    int hi;
  } cases[] = {{"A", 0}, {"K001", 1}, {"K043", 22}, {"K045", 23}, {"K047", 24}, {"Z", 46}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    IndexFile f;
    std::string name = "SPLIT" + std::to_string(run++) + ".DX1";
    OpenFresh(f, name, 8, false);
    std::set<std::string> all;
    for (int n = 0; n < 46; ++n) {
      all.insert(Key("K%03d", 2 * n));
      ASSERT_TRUE(Insert(f, n + 1, Key("K%03d", 2 * n)));
    }
    ASSERT_EQ(f.root, 1);
    ASSERT_EQ(ItemCount(GetPage(f, 1)), 46);
    ASSERT_TRUE(Insert(f, 999, c.key));
    all.insert(c.key);
    std::vector<std::string> sorted(all.begin(), all.end());
    // Checks the table's own hi, so that a wrong entry is not taken for a fault of the split.
    ASSERT_EQ(std::distance(sorted.begin(), std::find(sorted.begin(), sorted.end(), c.key)), c.hi);

    EXPECT_EQ(f.root, 3);
    // The 24th of the 47 keys goes up. With hi 23 that is the new key itself; with a smaller hi it
    // is K044, with a greater one K046.
    EXPECT_EQ(RootKeys(f), std::vector<std::string>{sorted[23]});
    EXPECT_EQ(ChildCounts(f), (std::vector<int>{23, 23}));
    // The old page keeps the smaller keys and so becomes the leftmost child of the new root.
    EXPECT_EQ(LeftmostChild(GetPage(f, 3)), 1);
    EXPECT_EQ(ItemChild(GetPage(f, 3), 1), 2);
    TreeShape shape = ReadTree(f);
    // The streamed part is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(shape.faults.empty()) << shape.faults.front();
    EXPECT_EQ(shape.height, 2);
    std::vector<std::string> keys;
    for (const auto& k : shape.keys) keys.push_back(k.first);
    EXPECT_EQ(keys, sorted);
    CloseIndexFile(f);
  }
}

TEST_F(IndexTest, DuplicateAndUniqueKeys) {
  // Both files stay open together and share the page cache, so pages mixed up between them would
  // show in the walks.
  IndexFile dup, uni;
  OpenFresh(dup, "DUP.DX1", 10, true);
  OpenFresh(uni, "UNI.DX1", 10, false);
  for (IndexFile* f : {&dup, &uni}) {
    ASSERT_TRUE(Insert(*f, 1, "APPLE"));
    ASSERT_TRUE(Insert(*f, 1, "PEAR"));
  }
  // A duplicate-key index orders equal keys by reference and holds each pair once.
  EXPECT_TRUE(Insert(dup, 5, "MANGO"));
  EXPECT_TRUE(Insert(dup, 2, "MANGO"));
  EXPECT_TRUE(Insert(dup, 9, "MANGO"));
  EXPECT_FALSE(Insert(dup, 5, "MANGO"));
  EXPECT_EQ(Walk(dup),
            (KeyList{{"APPLE", 1}, {"MANGO", 2}, {"MANGO", 5}, {"MANGO", 9}, {"PEAR", 1}}));
  // A unique index holds each text once, whatever the reference.
  EXPECT_TRUE(Insert(uni, 5, "MANGO"));
  EXPECT_FALSE(Insert(uni, 2, "MANGO"));
  EXPECT_EQ(Walk(uni), (KeyList{{"APPLE", 1}, {"MANGO", 5}, {"PEAR", 1}}));

  struct Seek {
    IndexFile* file;
    // Trailing blanks count: "MANGO " is greater than "MANGO", so that seek passes the three
    // copies and stands on PEAR.
    const char* text;
    bool ok;
    const char* key;
    int32_t ref;
  } seeks[] = {
      {&dup, "MANGO", true, "MANGO", 2},  // the copy with the smallest reference
      {&uni, "MANGO", true, "MANGO", 5},   {&dup, "B", true, "MANGO", 2},
      {&uni, "MANGA", true, "MANGO", 5},  // between two keys: the greater
      {&dup, "MANGO ", true, "PEAR", 1},   {&uni, "", true, "APPLE", 1},
      {&dup, "PEARS", false, "PEARS", 77},  // beyond the last key: nothing changes
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.text);
    std::string key = s.text;
    // No entry has the reference 77, so a value left alone can be told from one that was found.
    int32_t ref = 77;
    SeekKey(*s.file, testing::CursorOf(*s.file), ref, key);
    EXPECT_EQ(Catalogue().AccessOk, s.ok);
    EXPECT_EQ(key, s.key);
    EXPECT_EQ(ref, s.ok ? s.ref : 77);
  }
  // A seek leaves a position to step from.
  std::string key = "MANGO";
  int32_t ref = 0;
  SeekKey(dup, testing::CursorOf(dup), ref, key);
  StepForward(dup, testing::CursorOf(dup), ref, key);
  EXPECT_EQ(std::make_pair(key, ref), std::make_pair(std::string("MANGO"), 5));
  StepBack(dup, testing::CursorOf(dup), ref, key);
  // The first of the two steps goes from MANGO 5 to MANGO 2, the second to APPLE 1.
  StepBack(dup, testing::CursorOf(dup), ref, key);
  EXPECT_EQ(std::make_pair(key, ref), std::make_pair(std::string("APPLE"), 1));

  // Removing: a unique index finds the key alone and hands back its reference; a duplicate
  // index needs the pair.
  EXPECT_FALSE(Remove(dup, "MANGO", 3));
  key = "MANGO";
  ref = 9;
  RemoveKey(dup, ref, key);
  EXPECT_TRUE(Catalogue().AccessOk);
  EXPECT_EQ(ref, 9);
  key = "MANGO";
  // The 0 matches no entry; a unique index must still find MANGO and put its 5 here.
  ref = 0;
  RemoveKey(uni, ref, key);
  EXPECT_TRUE(Catalogue().AccessOk);
  EXPECT_EQ(ref, 5);
  EXPECT_FALSE(Remove(uni, "MANGO"));
  EXPECT_EQ(Walk(dup), (KeyList{{"APPLE", 1}, {"MANGO", 2}, {"MANGO", 5}, {"PEAR", 1}}));
  EXPECT_EQ(Walk(uni), (KeyList{{"APPLE", 1}, {"PEAR", 1}}));
  CloseIndexFile(dup);
  CloseIndexFile(uni);
}

TEST_F(IndexTest, KeysAreComparedAsUnsignedBytesWithPrefixesFirst) {
  struct Case {
    std::string a, b;
    int32_t ra, rb;
    // When false, the references play no part and X with 3 equals X with 9. When true, they decide
    // between equal texts as signed numbers, so -1 comes before 1.
    bool dup;
    int sign;
  } cases[] = {
      {"ABC", "ABD", 0, 0, false, -1}, {"AB", "ABC", 0, 0, false, -1},
      {"abc", "ABC", 0, 0, false, 1},  {"\x80", "\x7F", 0, 0, false, 1},
      {"X", "X", 3, 9, false, 0},      {"X", "X", 3, 9, true, -1},
      {"X", "X", -1, 1, true, -1},     {"X", "X", 4, 4, true, 0},
      {"", "", 0, 0, false, 0},        {"", "\x01", 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    int r = CompareKeys(c.a, c.b, c.ra, c.rb, c.dup);
    // Reduces the result to -1, 0 or 1, since only its sign matters.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

TEST_F(IndexTest, SteppingWrapsAroundThroughAThreeLevelTree) {
  IndexFile f;
  OpenFresh(f, "WALK.DX1", 8, false);
  KeyList sorted;
  // Ascending insertion sends every 24th key up to the root. The 47th of these, 001127, goes up
  // when n is 1150 and splits the root, which gives the third level.
  for (int n = 0; n < 1500; ++n) {
    sorted.emplace_back(Key("%06d", n), n + 1);
    ASSERT_TRUE(Insert(f, n + 1, Key("%06d", n)));
  }
  ASSERT_EQ(ReadTree(f).height, 3);
  EXPECT_EQ(Walk(f, true), sorted);
  KeyList backwards(sorted.rbegin(), sorted.rend());
  EXPECT_EQ(Walk(f, false), backwards);

  // After the last key StepForward fails, keeps the caller's values and clears the position;
  // the next StepForward starts again at the first key.
  std::string key = "001499";
  int32_t ref = 0;
  SeekKey(f, testing::CursorOf(f), ref, key);
  ASSERT_TRUE(Catalogue().AccessOk);
  StepForward(f, testing::CursorOf(f), ref, key);
  EXPECT_FALSE(Catalogue().AccessOk);
  EXPECT_EQ(key, "001499");
  // A depth of 0 is the cleared position.
  EXPECT_EQ(testing::CursorOf(f).depth, 0);
  StepForward(f, testing::CursorOf(f), ref, key);
  EXPECT_EQ(key, "000000");
  // And StepBack in front of the first key fails; then it starts at the last key.
  StepBack(f, testing::CursorOf(f), ref, key);
  EXPECT_FALSE(Catalogue().AccessOk);
  StepBack(f, testing::CursorOf(f), ref, key);
  EXPECT_EQ(key, "001499");

  // Changing direction anywhere, inner pages included, gives the neighbours.
  for (int n : {1, 22, 23, 24, 575, 576, 577, 1000, 1498}) {
    // 000023 is the first key that went up from a leaf, and 000575, the 24th of those, is alone in
    // the root. The numbers around them thus step between leaves and inner pages, while 1 and 1498
    // are the outermost with neighbours on both sides.
    key = Key("%06d", n);
    SeekKey(f, testing::CursorOf(f), ref, key);
    StepBack(f, testing::CursorOf(f), ref, key);
    EXPECT_EQ(key, Key("%06d", n - 1));
    StepForward(f, testing::CursorOf(f), ref, key);
    StepForward(f, testing::CursorOf(f), ref, key);
    EXPECT_EQ(key, Key("%06d", n + 1));
    // References are one above the key's number, so key n + 1 carries n + 2.
    EXPECT_EQ(ref, n + 2);
  }
  // A seek between keys stands on the greater one.
  key = "000100x";
  SeekKey(f, testing::CursorOf(f), ref, key);
  EXPECT_EQ(key, "000101");
  StepBack(f, testing::CursorOf(f), ref, key);
  EXPECT_EQ(key, "000100");
  CloseIndexFile(f);
}

TEST_F(IndexTest, RemovalBorrowsAndMergesOnBothSides) {
  // Each case starts from K01..K47 (root K24 over K01..K23 and K25..K47), adds keys, and
  // removes one.
  struct Case {
    const char* name;
    // These keys fill one leaf beyond 23 and so decide the outcome. With 23 in the sibling, 22 + 1
    // + 23 = 46 keys fit one page and the leaves merge; with 24 they would be 47, so the sibling
    // gives keys up.
    std::vector<std::string> extra;
    std::string removed;
    std::vector<std::string> rootKeys;  // after the removal
    // Compared only when rootKeys is not empty; a tree shrunk to one leaf is checked by its
    // height, root page and item count.
    std::vector<int> childCounts;       // -1: leaf root
    // A merge here frees two pages, the right leaf and the old root.
    int freePages;
  } cases[] = {
      {"borrow one from the right", {"K48"}, "K01", {"K25"}, {23, 23}, 0},
      {"borrow two from the right", {"K48", "K49", "K50", "K51"}, "K01", {"K26"}, {24, 25}, 0},
      {"merge with the right", {}, "K01", {}, {-1}, 2},
      {"borrow one from the left", {"K23a"}, "K47", {"K23a"}, {23, 23}, 0},
      {"borrow two from the left", {"K23a", "K23b", "K23c", "K23d"}, "K47", {"K23c"}, {25, 24}, 0},
      {"merge with the left", {}, "K47", {}, {-1}, 2},
      {"inner key replaced by its predecessor", {"K23a"}, "K24", {"K23a"}, {23, 23}, 0},
      {"inner key replaced, then merge", {}, "K24", {}, {-1}, 2},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFile f;
    OpenFresh(f, "REB" + std::to_string(run++) + ".DX1", 8, false);
    std::set<std::string> model;
    for (int n = 1; n <= 47; ++n) {
      model.insert(Key("K%02d", n));
      ASSERT_TRUE(Insert(f, n, Key("K%02d", n)));
    }
    for (const std::string& k : c.extra) {
      model.insert(k);
      ASSERT_TRUE(Insert(f, 100, k));
    }
    // Borrowing goes through the root. With K48 to K51 added the right leaf has 27 keys; removing
    // K01 leaves 22 on the left, K24 and K25 move there and K26 goes up, giving 24 and 25. For K24
    // itself the greatest key of the left leaf takes its place first, and that leaf may then be
    // too small.
    ASSERT_TRUE(Remove(f, c.removed));
    model.erase(c.removed);

    TreeShape shape = ReadTree(f);
    EXPECT_TRUE(shape.faults.empty()) << shape.faults.front();
    std::vector<std::string> keys;
    for (const auto& k : shape.keys) keys.push_back(k.first);
    EXPECT_EQ(keys, std::vector<std::string>(model.begin(), model.end()));
    if (c.rootKeys.empty()) {
      EXPECT_EQ(shape.height, 1);
      EXPECT_EQ(f.root, 1);  // the merged page is the left one
      EXPECT_EQ(ItemCount(GetPage(f, 1)), 46);
    } else {
      EXPECT_EQ(RootKeys(f), c.rootKeys);
      EXPECT_EQ(ChildCounts(f), c.childCounts);
    }
    EXPECT_EQ(f.data.FreeCount, c.freePages);
    CloseIndexFile(f);
  }
}

TEST_F(IndexTest, FreedPagesAreReusedBeforeTheFileGrows) {
  IndexFile f;
  OpenFresh(f, "REUSE.DX1", 8, true);
  for (int n = 0; n < 300; ++n) ASSERT_TRUE(Insert(f, n + 1, Key("%05d", n)));
  // The count includes the header page: 12 leaves, the root and the header make 14.
  int32_t pages = RecordCount(f.data);
  ASSERT_GT(pages, 10);
  // 7 and 300 have no common factor, so each key is removed once, in scattered order: 0, 7, 14 up
  // to 294, then 1, 8 and so on.
  for (int n = 0; n < 300; ++n)
    ASSERT_TRUE(Remove(f, Key("%05d", (n * 7) % 300), (n * 7) % 300 + 1));
  EXPECT_EQ(f.root, 0);  // the last key gone: an empty tree
  EXPECT_EQ(f.data.FreeCount, pages - 1);
  EXPECT_TRUE(Walk(f).empty());
  CloseIndexFile(f);

  // Opened again, so that the free chain has to come from the file.
  OpenIndexFile(f, "REUSE.DX1", 8, true);
  EXPECT_EQ(f.root, 0);
  for (int n = 0; n < 300; ++n) ASSERT_TRUE(Insert(f, n + 1, Key("%05d", n)));
  // The same keys in the same order need as many pages as before. All come from the free chain,
  // which ends up empty, and the file does not grow.
  EXPECT_EQ(RecordCount(f.data), pages);
  EXPECT_EQ(f.data.FreeCount, 0);
  EXPECT_EQ(f.data.FirstFree, -1);
  EXPECT_EQ(Walk(f).size(), 300u);
  CloseIndexFile(f);
  EXPECT_EQ(ReadHost("REUSE.DX1").size(), std::size_t(pages) * std::size_t(PageLength(8)));
}

TEST_F(IndexTest, OverlongKeysAreCutInTheCallersVariable) {
  IndexFile f;
  OpenFresh(f, "LONG.DX1", 50, false);
  std::string key = std::string(50, 'L') + "0123456789";
  InsertKey(f, 4, key);
  ASSERT_TRUE(Catalogue().AccessOk);
  EXPECT_EQ(key, std::string(50, 'L'));
  std::string other = std::string(50, 'L') + "XYZ";  // the same key once cut
  InsertKey(f, 5, other);
  EXPECT_FALSE(Catalogue().AccessOk);
  // Uncut, this key would be greater than the only one stored and the seek would fail beyond the
  // end.
  std::string seek = std::string(50, 'L') + "!!";
  int32_t ref = 0;
  SeekKey(f, testing::CursorOf(f), ref, seek);
  EXPECT_TRUE(Catalogue().AccessOk);
  EXPECT_EQ(seek, std::string(50, 'L'));
  EXPECT_EQ(ref, 4);
  std::string removed = std::string(50, 'L') + "??";
  RemoveKey(f, ref, removed);
  EXPECT_TRUE(Catalogue().AccessOk);
  EXPECT_EQ(removed.size(), 50u);
  CloseIndexFile(f);
}

TEST_F(IndexTest, CacheKeepsTheTwentyFourMostRecentPages) {
  IndexFile f;
  OpenFresh(f, "LRU.DX1", 8, false);
  for (int n = 0; n < 2000; ++n) ASSERT_TRUE(Insert(f, n + 1, Key("%06d", n)));
  FlushIndexFile(f);  // everything on disk, no slot owned
  // The calls of touchOthers ask for 23 + 23 + 24 = 70 pages from page 2 on, so pages up to 71
  // must exist.
  ASSERT_GT(RecordCount(f.data), 2 + 23 + 23 + 24);

  // Page 1 is a leaf; change its first key on disk behind the cache's back.
  auto changeOnDisk = [&](char c) {
    Bytes b = ReadHost("LRU.DX1");
    // Skips the header page, the 5 bytes in front of the items and the 9 bytes in front of the
    // first key's text.
    b[std::size_t(PageLength(8)) + 5 + 9] = uint8_t(c);
    WriteHost("LRU.DX1", b);
  };
  // Runs on from call to call, so that each fetch is of a page not yet cached; one already cached
  // would push nothing out.
  int32_t other = 2;
  auto touchOthers = [&](int n) {
    for (int i = 0; i < n; ++i, ++other) GetPage(f, other);
  };
  std::string first(ItemKey(GetPage(f, 1), 1));
  changeOnDisk('#');
  touchOthers(23);  // page 1 is now the least recent of 24
  EXPECT_EQ(ItemKey(GetPage(f, 1), 1), first);
  // The check above fetched page 1 and made it the most recent again, so 23 more pages still leave
  // it its slot.
  touchOthers(23);
  EXPECT_EQ(ItemKey(GetPage(f, 1), 1), first);  // used again in time: still cached
  touchOthers(24);
  EXPECT_EQ(ItemKey(GetPage(f, 1), 1)[0], '#');  // evicted and read again
  CloseIndexFile(f);
}

TEST_F(IndexTest, APinnedPageStaysCachedWhileOthersComeAndGo) {
  IndexFile f;
  OpenFresh(f, "PIN.DX1", 8, false);
  for (int n = 0; n < 2000; ++n) ASSERT_TRUE(Insert(f, n + 1, Key("%06d", n)));
  FlushIndexFile(f);
  ASSERT_GT(RecordCount(f.data), 2 + 3 * 24);
  {
    // The pin lasts until the end of this block, and its value is the number of the slot that
    // holds page 1.
    PinnedPage pinned(f, 1);
    const int slot = pinned;
    Bytes b = ReadHost("PIN.DX1");
    b[std::size_t(PageLength(8)) + 5 + 9] = '#';  // page 1 changed behind the cache's back
    WriteHost("PIN.DX1", b);
    // 72 pages pass through the 23 slots that are left; without the pin page 1 would be gone after
    // 24 of them.
    for (int32_t page = 2; page < 2 + 3 * 24; ++page) GetPage(f, page);
    EXPECT_EQ(GetPage(f, 1), slot);
    EXPECT_NE(ItemKey(slot, 1)[0], '#') << "the pinned page was evicted and read again";
  }
  // The cache now holds page 1, fetched last, and pages 51 to 73. The first 23 fetches replace
  // those, and the 24th takes the slot of page 1.
  for (int32_t page = 2; page < 2 + 24; ++page) GetPage(f, page);
  EXPECT_EQ(ItemKey(GetPage(f, 1), 1)[0], '#') << "let go, it is evicted as any other";
  CloseIndexFile(f);
}

#ifndef NDEBUG
// Debug builds check the pins: a pinned slot is never freed, nor the cache cleared under it,
// and a pin lets go only of the page it holds.
TEST_F(IndexTest, APinnedSlotFreedOrLostEndsADebugRun) {
  IndexFile f;
  OpenFresh(f, "PIN.DX1", 8, false);
  for (int n = 0; n < 2000; ++n) ASSERT_TRUE(Insert(f, n + 1, Key("%06d", n)));
  FlushIndexFile(f);
  const struct {
    const char* what;
    std::function<void()> fault;
    // Looked for in the error output of the ended process, so a case passes only when the expected
    // check stopped it.
    const char* message;
  } cases[] = {
      {"flushed", [&] { FlushIndexFile(f); }, "a pinned page slot freed"},
      {"opened anew", [&] { ForgetFileSlots(f); }, "a pinned page slot freed"},
      {"cache cleared", [] { ClearPageCache(); }, "a pinned page slot freed"},
      {"page released", [&] { ReleasePage(GetPage(f, 1)); }, "a pinned page slot freed"},
      {"slot reused behind the pin",
       [&] { Catalogue().PageCache.slots[std::size_t(GetPage(f, 1))].pageNumber = 2; },
       "a pinned page slot lost its page"},
  };
  // EXPECT_DEATH runs its block in a process of its own, so the fault does not touch the cache or
  // the open file here, and each case starts from the same state.
  for (const auto& c : cases)
    EXPECT_DEATH(
        {
          PinnedPage pinned(f, 1);
          c.fault();
        },
        c.message)
        << c.what;
  EXPECT_DEATH(
      {
        std::vector<std::unique_ptr<PinnedPage>> all;
        for (int32_t page = 1; page <= PageCacheSlots + 1; ++page)
          all.push_back(std::make_unique<PinnedPage>(f, page));
      },
      "every page slot pinned");
  CloseIndexFile(f);
}
#endif

TEST_F(IndexTest, ChangedPagesReachTheFileWhenTheirSlotIsReused) {
  IndexFile a, b;
  OpenFresh(a, "A.DX1", 10, false);
  OpenFresh(b, "B.DX1", 10, false);
  ASSERT_TRUE(Insert(a, 42, "KEPT"));
  // The file is still just its header page, 5 + 46 * 19 = 879 bytes.
  EXPECT_EQ(ReadHost("A.DX1").size(), std::size_t(PageLength(10)));  // only in the cache
  for (int n = 0; n < 2000; ++n) ASSERT_TRUE(Insert(b, n + 1, Key("%08d", n)));
  // A's page was evicted by B's and written back; A's header is written only at flush.
  Bytes onDisk = ReadHost("A.DX1");
  ASSERT_EQ(onDisk.size(), 2 * std::size_t(PageLength(10)));
  EXPECT_EQ(ParseDiskPage(onDisk, 10, 1).items.at(0).key, "KEPT");
  // Offset 8 is the root page number, still the 0 of the empty file until the flush below writes
  // 1.
  EXPECT_EQ(GetI32(onDisk.data(), 8), 0);
  FlushIndexFile(a);
  EXPECT_EQ(GetI32(ReadHost("A.DX1").data(), 8), 1);

  CloseIndexFile(a);
  CloseIndexFile(b);
  // Reading both files back shows that the pages written during eviction and those written at the
  // close make up whole trees.
  OpenIndexFile(a, "A.DX1", 10, false);
  OpenIndexFile(b, "B.DX1", 10, false);
  EXPECT_EQ(Walk(a), (KeyList{{"KEPT", 42}}));
  EXPECT_EQ(Walk(b).size(), 2000u);
  CloseIndexFile(a);
  CloseIndexFile(b);
}

}  // namespace
}  // namespace disklore
