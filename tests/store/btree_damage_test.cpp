// Damaged index files: every kind of damage ends the program through the fatal access error
// with a code of its own and a message naming the file; nothing reads or writes outside its
// buffers on the way (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "btree_test_helpers.h"
#include "store/open_catalogue.h"

namespace disklore {
namespace {

using testing::DiskPage;
using testing::ParseDiskPage;
using testing::StoreTest;

// An item is a four-byte reference, a four-byte child, a length byte and eight key bytes, 17 in
// all, so a page is 5 + 46 * 17 = 787 bytes. The offsets in Layout hold only for a file made with
// this key length.
constexpr int keyLength = 8;
const std::string fileName = "DISKLORE.DX2";
const std::string dosName = "C:\\DISKLORE.DX2";

// Zero-padded to four digits, so that the byte order in the index is the order of the numbers:
// "0007" sorts before "0012".
std::string Key(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

// Where things are in the base tree's bytes.
struct Layout {
  int32_t root = 0;
  int32_t firstLeaf = 0;   // the root's leftmost child
  int32_t secondLeaf = 0;  // the child of the root's first item
  // Page 0 is the header, so the page number times the page length is the place in the file: page
  // 3 starts at 3 * 787 = 2361.
  std::size_t PageOffset(int32_t page) const {
    return std::size_t(page) * std::size_t(PageLength(keyLength));
  }
  // Items count from 1 and follow the count byte and the four-byte leftmost child, hence the 5.
  // Item 3 of page 1 starts at 787 + 5 + 2 * 17 = 826; its child is at + 4 and the length byte of
  // its key at + 8.
  std::size_t ItemOffset(int32_t page, int item) const {
    return PageOffset(page) + 5 + std::size_t(item - 1) * (keyLength + 9);
  }
};

// The tests build one sound file, damage copies of its bytes and write them back under the same
// name, so no damage carries over into the next case.
class IndexDamageTest : public StoreTest {
 protected:
  // A two-level tree of 100 keys 0000..0099, closed: its bytes and where its pages are.
  Bytes BuildBase(Layout& layout) {
    MakeEmptyIndex(fileName, keyLength);
    IndexFile f;
    OpenIndexFile(f, dosName, keyLength, false);
    // Ascending keys split the last leaf at 0046, 0070 and 0094, which sends 0023, 0047 and 0071
    // up to the root. The first leaf keeps 0000 to 0022, the second 0024 to 0046, and the last
    // ends with 28 keys.
    for (int n = 0; n < 100; ++n) {
      std::string key = Key(n);
      InsertKey(f, n + 1, key);
    }
    // Closing writes the cached pages and the header; the bytes read next would lack them
    // otherwise.
    CloseIndexFile(f);
    Bytes bytes = ReadHost(fileName);
    layout.root = GetI32(bytes.data(), 8);
    DiskPage root = ParseDiskPage(bytes, keyLength, layout.root);
    layout.firstLeaf = root.leftmost;
    layout.secondLeaf = root.items.at(0).child;
    return bytes;
  }

  // Opens the damaged file and runs the operation; it must end with the code given.
  void ExpectDamage(const std::function<void(IndexFile&)>& operation, uint16_t code) {
    IndexFile f;
    uint16_t status = ExpectFatal(
        [&] {
          // The open stands inside the guarded call as well, since some damage, such as a root
          // beyond the file, already ends the run here.
          OpenIndexFile(f, dosName, keyLength, false);
          ASSERT_TRUE(Catalogue().AccessOk);
          operation(f);
        },
        "Catalogue file damaged: " + fileName);
    EXPECT_EQ(status, code);
    // The run ended: forget what the dead handle left in the cache.
    ForgetFileSlots(f);
    // Closes the handle alone: CloseIndexFile would also write out pages and header of the broken
    // tree.
    DosClose(f.data.file);
  }
};

void Seek(IndexFile& f, const std::string& text) {
  std::string key = text;
  int32_t ref = 0;
  SeekKey(f, testing::CursorOf(f), ref, key);
}
void Remove(IndexFile& f, const std::string& text) {
  std::string key = text;
  int32_t ref = 0;
  RemoveKey(f, ref, key);
}
// The keys sort behind the last leaf's 28, so the 19th of them is its 47th and splits it. The
// split needs a new page, and that makes the insertion look at the free chain.
void InsertMany(IndexFile& f) {
  for (int n = 0; n < 47; ++n) {
    std::string key = "Z" + Key(n);
    InsertKey(f, 500 + n, key);
  }
}

TEST_F(IndexDamageTest, EachKindOfDamageHasItsOwnCode) {
  Layout at;
  const Bytes base = BuildBase(at);
  ASSERT_NE(at.firstLeaf, 0);
  ASSERT_NE(at.secondLeaf, 0);
  auto walk = [](IndexFile& f) {
    std::string key;
    int32_t ref = 0;
    // A walk passes the 23 keys of the first leaf and the root's 0023 before it needs the child of
    // that item, so 200 steps are ample to reach the damage.
    for (int i = 0; i < 200; ++i) StepForward(f, testing::CursorOf(f), ref, key);
  };
  // The underfull cases rest on the least fill: a page below the root holds 23 keys or more, so a
  // removal leaves 22 at the lowest. A page going from 10 to 9, or a sibling with 5, cannot come
  // from a sound tree.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::function<void(IndexFile&)> operation;
    uint16_t code;
  } cases[] = {
      {"item count above 46", [&](Bytes& b) { b[at.PageOffset(at.root)] = 47; },
       [](IndexFile& f) { Seek(f, "0050"); }, DamageItemCount},
      {"negative item count", [&](Bytes& b) { b[at.PageOffset(at.firstLeaf)] = 0xF0; },
       [](IndexFile& f) { Seek(f, "0001"); }, DamageItemCount},
      {"leftmost child beyond the file",
       [&](Bytes& b) { PutI32(b.data(), at.PageOffset(at.root) + 1, 999); },
       [](IndexFile& f) { Seek(f, "0001"); }, DamagePageReference},
      {"negative child", [&](Bytes& b) { PutI32(b.data(), at.ItemOffset(at.root, 1) + 4, -3); },
       walk, DamagePageReference},
      {"root beyond the file", [&](Bytes& b) { PutI32(b.data(), 8, 999); }, [](IndexFile&) {},
       DamagePageReference},
      {"key longer than the index's keys",
       [&](Bytes& b) { b[at.ItemOffset(at.firstLeaf, 3) + 8] = keyLength + 1; },
       [](IndexFile& f) { Seek(f, "0002"); }, DamageKeyLength},
      {"key length byte 255", [&](Bytes& b) { b[at.ItemOffset(at.root, 1) + 8] = 255; },
       [](IndexFile& f) { Seek(f, "0099"); }, DamageKeyLength},
      {"pages in a loop, seek",
       [&](Bytes& b) { PutI32(b.data(), at.PageOffset(at.firstLeaf) + 1, at.root); },
       [](IndexFile& f) { Seek(f, "000"); }, DamageTooDeep},
      {"pages in a loop, insert",
       [&](Bytes& b) { PutI32(b.data(), at.PageOffset(at.firstLeaf) + 1, at.root); },
       [](IndexFile& f) {
         // "000" sorts before "0000", so the descent takes the leftmost child: root, first leaf,
         // root again, until the depth limit ends it.
         std::string key = "000";
         InsertKey(f, 1, key);
       },
       DamageTooDeep},
      {"pages in a loop, step back",
       [&](Bytes& b) { PutI32(b.data(), at.PageOffset(at.root) + 1, at.root); },
       [](IndexFile& f) {
         std::string key;
         int32_t ref = 0;
         // With the root as its own leftmost child, one turn backwards gives 77 keys (three in the
         // root, 74 in the other leaves) and goes one level deeper. 2000 steps make about 26
         // turns.
         for (int i = 0; i < 2000; ++i) StepBack(f, testing::CursorOf(f), ref, key);
       },
       DamageTooDeep},
      {"free chain beyond the file",
       [&](Bytes& b) {
         // The first free page and the free count are set together, because a pair that
         // contradicts itself is refused at the opening, before an insertion could follow the
         // chain.
         PutI32(b.data(), 0, 999);
         PutI32(b.data(), 4, 1);
       },
       InsertMany, DamageFreeChain},
      {"free chain pointing at the header",
       [&](Bytes& b) {
         // Page 0 is the header; handed out as a free page it would be overwritten by a tree page.
         PutI32(b.data(), 0, 0);
         PutI32(b.data(), 4, 1);
       },
       InsertMany, DamageFreeChain},
      {"underfull page losing a key", [&](Bytes& b) { b[at.PageOffset(at.firstLeaf)] = 10; },
       [](IndexFile& f) { Remove(f, "0000"); }, DamageTreeShape},
      {"underfull sibling", [&](Bytes& b) { b[at.PageOffset(at.secondLeaf)] = 5; },
       [](IndexFile& f) { Remove(f, "0000"); }, DamageTreeShape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = base;
    c.damage(damaged);
    WriteHost(fileName, damaged);
    ExpectDamage(c.operation, c.code);
  }
}

TEST_F(IndexDamageTest, RandomDamageNeverGoesBeyondAFatalReport) {
  Layout at;
  const Bytes base = BuildBase(at);
  // The fixed seed lets a failing round be repeated.
  std::mt19937 rng(77);
  // Gives 0 to n - 1, so n must be at least 1; for 0 the upper bound would wrap around.
  auto random = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  int ended = 0, survived = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Bytes damaged = base;
    std::size_t flips = 1 + random(6);
    for (std::size_t i = 0; i < flips; ++i) {
      // Mostly the counts, children and key lengths, where damage matters most.
      std::size_t page = 1 + random(damaged.size() / std::size_t(PageLength(keyLength)) - 1);
      std::size_t spot;
      switch (random(4)) {
        case 0:
          spot = at.PageOffset(int32_t(page));
          break;
        case 1:
          spot = at.PageOffset(int32_t(page)) + 1 + random(4);
          break;
        case 2:
          // Bytes 0 to 8 of an item are its reference, child and key length. The key text behind
          // them is hit only by the default case, which may also strike the header.
          spot = at.ItemOffset(int32_t(page), 1 + int(random(46))) + random(9);
          break;
        default:
          spot = random(damaged.size());
          break;
      }
      damaged[spot] = uint8_t(random(256));
    }
    WriteHost(fileName, damaged);
    IndexFile f;
    try {
      OpenIndexFile(f, dosName, keyLength, false);
      for (int op = 0; op < 120; ++op) {
        // Keys and references run up to 129 while the tree starts with 0000 to 0099, so the
        // operations meet both present and absent keys.
        std::string key = Key(int(random(130)));
        int32_t ref = int32_t(random(130));
        switch (random(5)) {
          case 0:
            InsertKey(f, ref, key);
            break;
          case 1:
            RemoveKey(f, ref, key);
            break;
          case 2:
            SeekKey(f, testing::CursorOf(f), ref, key);
            break;
          case 3:
            StepForward(f, testing::CursorOf(f), ref, key);
            break;
          default:
            StepBack(f, testing::CursorOf(f), ref, key);
            break;
        }
      }
      CloseIndexFile(f);
      ++survived;
    } catch (const StoreError& error) {
      // An exception of another type is not caught above and fails the test, so a round may end
      // only in a store error with one of these codes.
      EXPECT_TRUE(error.code == StatusNoRecordRead || error.code == StatusPageLengthDiffers ||
                  (error.code >= FirstDamageCode && error.code <= LastDamageCode))
          << error.code;
      EXPECT_EQ(error.code, IoStatus);
      ForgetFileSlots(f);
      DosClose(f.data.file);
      ++ended;
    }
  }
  // Both outcomes occur: damage in unused bytes goes unnoticed, the rest is reported.
  EXPECT_GT(ended, 0);
  EXPECT_GT(survived, 0);
}

}  // namespace
}  // namespace disklore
