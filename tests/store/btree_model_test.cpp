// The index against a plain model: random insertions, removals, seeks and steps on several
// index files at once, so that they share and evict each other's cache slots, checked
// against a std::set of (key, reference) pairs and against the rules of the tree.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <random>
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
using Pair = std::pair<std::string, int32_t>;

// The keys of a tree read straight from the file's bytes, in order.
void DiskKeys(const Bytes& file, int keyLength, int32_t page, int depth, std::vector<Pair>& out) {
  ASSERT_LE(depth, MaxPathDepth);
  DiskPage p = ParseDiskPage(file, keyLength, page);
  if (p.leftmost) DiskKeys(file, keyLength, p.leftmost, depth + 1, out);
  for (const auto& item : p.items) {
    out.emplace_back(item.key, item.ref);
    if (item.child) DiskKeys(file, keyLength, item.child, depth + 1, out);
  }
}

struct ModelIndex {
  std::string name;
  int keyLength;
  bool duplicates;
  IndexFile file;
  // The pairs in the index's order (std::string compares bytes as unsigned, like the index).
  std::set<Pair> model;
  std::optional<Pair> position;
  bool growing = true;

  std::set<Pair>::iterator FindKey(const std::string& key) {
    auto it = model.lower_bound({key, INT32_MIN});
    return it != model.end() && it->first == key ? it : model.end();
  }
};

class IndexModelTest : public StoreTest {
 protected:
  std::mt19937 rng_{20240601};

  int Random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Short keys over a small alphabet, so that equal keys and shared prefixes are common;
  // bytes above 127 check the unsigned order; some keys are longer than the index's.
  std::string RandomKey(const ModelIndex& m) {
    static const char alphabet[] = {'A', 'B', 'C', 'M', ' ', '\x80', '\xFF', 'z'};
    int length = Random(std::min(m.keyLength, 7) + 1);
    if (Random(20) == 0) length = m.keyLength + 1 + Random(10);
    std::string key;
    for (int i = 0; i < length; ++i) key += alphabet[Random(8)];
    return key;
  }

  void Open(ModelIndex& m) {
    OpenIndexFile(m.file, m.name, m.keyLength, m.duplicates);
    ASSERT_TRUE(Catalogue().AccessOk);
    m.position.reset();
  }

  // Everything the tree holds, by its pages and by its bytes on disk after a close.
  void CheckWhole(ModelIndex& m) {
    TreeShape shape = ReadTree(m.file);
    ASSERT_TRUE(shape.faults.empty()) << m.name << ": " << shape.faults.front();
    ASSERT_EQ(shape.keys, std::vector<Pair>(m.model.begin(), m.model.end())) << m.name;
  }
  void CheckOnDisk(ModelIndex& m) {
    Bytes bytes = ReadHost(m.name);
    int32_t root = GetI32(bytes.data(), 8);
    ASSERT_EQ(root, m.file.root);
    std::vector<Pair> keys;
    if (root) DiskKeys(bytes, m.keyLength, root, 1, keys);
    ASSERT_EQ(keys, std::vector<Pair>(m.model.begin(), m.model.end())) << m.name;
    int32_t pages = int32_t(bytes.size() / std::size_t(PageLength(m.keyLength)));
    // Every page is in the tree or on the free chain.
    ASSERT_EQ(GetI32(bytes.data(), 4), pages - 1 - int32_t(CountPages(bytes, m.keyLength, root)));
  }
  static std::size_t CountPages(const Bytes& bytes, int keyLength, int32_t page) {
    if (page == 0) return 0;
    DiskPage p = ParseDiskPage(bytes, keyLength, page);
    std::size_t n = 1 + CountPages(bytes, keyLength, p.leftmost);
    for (const auto& item : p.items) n += CountPages(bytes, keyLength, item.child);
    return n;
  }

  void DoInsert(ModelIndex& m) {
    std::string key = RandomKey(m);
    if (!m.model.empty() && Random(3) == 0)
      key = std::next(m.model.begin(), Random(int(m.model.size())))->first;
    int32_t ref = 1 + Random(m.duplicates ? 40 : 100000);
    std::string cut = key.substr(0, std::size_t(m.keyLength));
    bool expected = m.duplicates ? !m.model.count({cut, ref}) : m.FindKey(cut) == m.model.end();
    InsertKey(m.file, ref, key);
    ASSERT_EQ(key, cut);
    ASSERT_EQ(Catalogue().AccessOk, expected) << m.name << " insert " << key << " " << ref;
    if (expected) m.model.insert({cut, ref});
    m.position.reset();
  }

  void DoRemove(ModelIndex& m) {
    std::string key;
    int32_t ref = 1 + Random(40);
    if (!m.model.empty() && Random(5) != 0) {
      const Pair& p = *std::next(m.model.begin(), Random(int(m.model.size())));
      key = p.first;
      if (m.duplicates) ref = p.second;
    } else {
      key = RandomKey(m);
    }
    std::string cut = key.substr(0, std::size_t(m.keyLength));
    auto it = m.duplicates ? m.model.find({cut, ref}) : m.FindKey(cut);
    bool expected = it != m.model.end();
    RemoveKey(m.file, ref, key);
    ASSERT_EQ(Catalogue().AccessOk, expected) << m.name << " remove " << key;
    if (expected) {
      ASSERT_EQ(ref, it->second);
      m.model.erase(it);
    }
    m.position.reset();
  }

  void DoSeek(ModelIndex& m) {
    std::string key = RandomKey(m);
    if (!m.model.empty() && Random(2) == 0)
      key = std::next(m.model.begin(), Random(int(m.model.size())))->first;
    std::string cut = key.substr(0, std::size_t(m.keyLength));
    int32_t ref = -5;
    SeekKey(m.file, testing::CursorOf(m.file), ref, key);
    auto it = m.model.lower_bound({cut, INT32_MIN});
    ASSERT_EQ(Catalogue().AccessOk, it != m.model.end()) << m.name << " seek " << cut;
    if (it == m.model.end()) {
      ASSERT_EQ(ref, -5);
      m.position.reset();
    } else {
      ASSERT_EQ(ref, it->second);
      // A unique index keeps the (equal) search text; otherwise the key found is delivered.
      ASSERT_EQ(key, it->first);
      m.position = *it;
    }
  }

  void DoStep(ModelIndex& m, bool forward) {
    std::optional<Pair> next;
    if (!m.position) {
      if (!m.model.empty()) next = forward ? *m.model.begin() : *m.model.rbegin();
    } else {
      auto it = m.model.find(*m.position);
      if (forward) {
        if (++it != m.model.end()) next = *it;
      } else if (it != m.model.begin()) {
        next = *--it;
      }
    }
    std::string key = "unchanged";
    int32_t ref = -9;
    forward ? StepForward(m.file, testing::CursorOf(m.file), ref, key)
            : StepBack(m.file, testing::CursorOf(m.file), ref, key);
    ASSERT_EQ(Catalogue().AccessOk, next.has_value()) << m.name << (forward ? " forward" : " back");
    if (next) {
      ASSERT_EQ(Pair(key, ref), *next);
    } else {
      ASSERT_EQ(Pair(key, ref), Pair("unchanged", -9));
      ASSERT_EQ(testing::CursorOf(m.file).depth, 0);
    }
    m.position = next;
  }
};

TEST_F(IndexModelTest, RandomOperationsOnThreeIndexesSharingTheCache) {
  ModelIndex indexes[] = {
      {"UNIQUE.DX1", 8, false, {}, {}, {}, true},
      {"DUPS.DX2", 16, true, {}, {}, {}, true},
      {"WIDE.DX3", 50, true, {}, {}, {}, true},
  };
  for (ModelIndex& m : indexes) {
    MakeEmptyIndex(m.name, m.keyLength);
    Open(m);
  }
  int maxHeight[3] = {0, 0, 0};
  constexpr int operations = 36000;
  for (int op = 1; op <= operations; ++op) {
    int which = Random(3);
    ModelIndex& m = indexes[which];
    // Grow each tree to a few thousand keys, then shrink it to almost nothing, and again:
    // the root splits and empties through every level on the way.
    if (m.growing && m.model.size() > 2600) m.growing = false;
    if (!m.growing && m.model.size() < 30) m.growing = true;
    int roll = Random(100);
    int insertShare = m.growing ? 60 : 15;
    int removeShare = m.growing ? 15 : 60;
    if (roll < insertShare) {
      DoInsert(m);
    } else if (roll < insertShare + removeShare) {
      DoRemove(m);
    } else if (roll < insertShare + removeShare + 9) {
      DoSeek(m);
    } else {
      DoStep(m, roll % 2 == 0);
    }
    if (HasFatalFailure()) return;

    // The whole tree against the model: often while it is small, regularly when larger.
    if (m.model.size() < 150 || op % 97 == 0) {
      CheckWhole(m);
      if (HasFatalFailure()) return;
      maxHeight[which] = std::max(maxHeight[which], ReadTree(m.file).height);
    }
    // Now and then a flush (the position survives it) or a close and reopen.
    if (op % 5003 == 0) {
      FlushIndexFile(m.file);
      ASSERT_EQ(GetI32(ReadHost(m.name).data(), 8), m.file.root);
      if (m.position) DoStep(m, true);
    }
    if (op % 4001 == 0) {
      for (ModelIndex& each : indexes) {
        CloseIndexFile(each.file);
        CheckOnDisk(each);
        if (HasFatalFailure()) return;
        Open(each);
      }
    }
  }
  for (ModelIndex& m : indexes) {
    CheckWhole(m);
    CloseIndexFile(m.file);
    CheckOnDisk(m);
  }
  for (int h : maxHeight) EXPECT_GE(h, 3);  // the trees did grow through three levels
}

TEST_F(IndexModelTest, FourLevelTreeBuiltWalkedReopenedAndEmptied) {
  // Keys in ascending order leave every page but the last half full: the least favourable
  // order, which needs a fourth level beyond some 27,600 keys. A second index takes keys
  // in random order meanwhile, so that the two share the cache.
  constexpr int count = 30000;
  ModelIndex big{"BIG.DX1", 8, false, {}, {}, {}, true};
  ModelIndex side{"SIDE.DX2", 12, true, {}, {}, {}, true};
  for (ModelIndex* m : {&big, &side}) {
    MakeEmptyIndex(m->name, m->keyLength);
    Open(*m);
  }
  auto bigKey = [](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08d", n);
    return std::string(buf);
  };
  for (int n = 0; n < count; ++n) {
    std::string key = bigKey(n);
    InsertKey(big.file, n + 1, key);
    ASSERT_TRUE(Catalogue().AccessOk);
    big.model.insert({key, n + 1});
    if (n % 6 == 0) DoInsert(side);
  }
  TreeShape shape = ReadTree(big.file);
  ASSERT_TRUE(shape.faults.empty()) << shape.faults.front();
  EXPECT_EQ(shape.height, 4);
  CheckWhole(side);

  CloseIndexFile(big.file);
  CloseIndexFile(side.file);
  CheckOnDisk(big);
  CheckOnDisk(side);
  Open(big);
  Open(side);

  // Walks in both directions and seeks after the reopen.
  std::string key;
  int32_t ref = 0;
  for (int n = 0; n < count; ++n) {
    StepForward(big.file, testing::CursorOf(big.file), ref, key);
    ASSERT_TRUE(Catalogue().AccessOk);
    ASSERT_EQ(ref, n + 1);
  }
  StepForward(big.file, testing::CursorOf(big.file), ref, key);
  EXPECT_FALSE(Catalogue().AccessOk);
  for (int n = count - 1; n >= 0; --n) {
    StepBack(big.file, testing::CursorOf(big.file), ref, key);
    ASSERT_TRUE(Catalogue().AccessOk);
    ASSERT_EQ(key, bigKey(n));
  }
  for (int i = 0; i < 500; ++i) DoSeek(big);

  // Emptied in random order, with the other index busy in between.
  std::vector<int> order(count);
  for (int n = 0; n < count; ++n) order[std::size_t(n)] = n;
  std::shuffle(order.begin(), order.end(), rng_);
  for (int i = 0; i < count; ++i) {
    key = bigKey(order[std::size_t(i)]);
    RemoveKey(big.file, ref, key);
    ASSERT_TRUE(Catalogue().AccessOk);
    ASSERT_EQ(ref, order[std::size_t(i)] + 1);
    big.model.erase({key, ref});
    if (i % 5 == 0) DoRemove(side);
    if (i % 4000 == 0) {
      CheckWhole(big);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(big.file.root, 0);
  EXPECT_EQ(big.file.data.FreeCount, RecordCount(big.file.data) - 1);
  CheckWhole(side);
  CloseIndexFile(big.file);
  CloseIndexFile(side.file);
  CheckOnDisk(big);
  CheckOnDisk(side);
}

}  // namespace
}  // namespace disklore
