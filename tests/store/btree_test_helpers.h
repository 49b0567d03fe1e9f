// Shared fixture of the record-file and index tests: a fresh temporary directory as drive C:,
// the data layer as before start-up, the scripted backend (so a fatal report ends the test's run as
// ProgramEnded), the record layer initialised, and host-side access to the bytes of the files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/data_state.h"
#include "data/fatal_errors.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/platform_state.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "store/btree_index.h"
#include "store/open_catalogue.h"
#include "store/page_cache.h"
#include "store/record_file.h"

namespace disklore::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataState();
    char pattern[] = "/tmp/disklore_store_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ResetCatalogue();  // nothing an earlier test of the binary left open or cached
    ResetPlatformState();
    InitDosLayer(dir_);
    InitRecordLayer();
    ConsoleWindow(1, 1, ScreenCols, ScreenRows);
    ConsoleClrScr();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string HostPath(const std::string& name) const { return dir_ + "/" + name; }

  Bytes ReadHost(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteHost(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(HostPath(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // A file of the given record length holding the header alone (an empty file).
  void MakeEmptyFile(const std::string& name, uint16_t recordLength, int32_t rootPage = 0) const {
    Bytes header(std::max<std::size_t>(recordLength, 14), 0);  // the fields need 14 bytes
    PutI32(header.data(), 0, -1);
    PutI32(header.data(), 4, 0);
    PutI32(header.data(), 8, rootPage);
    PutU16(header.data(), 12, recordLength);
    WriteHost(name, header);
  }
  void MakeEmptyIndex(const std::string& name, int keyLength) const {
    MakeEmptyFile(name, uint16_t(PageLength(keyLength)));
  }

  // Runs an operation that must raise the StoreError of the fatal access error; returns the
  // status code it raised, after checking the exit code and the console text of the program's
  // handler.
  uint16_t ExpectFatal(const std::function<void()>& operation, const std::string& message) {
    // Earlier reports in the same test would show through: start from a clear screen.
    ConsoleWindow(1, 1, ScreenCols, ScreenRows);
    ConsoleClrScr();
    int code = -1;
    try {
      RunWithFatalScreens(operation);
    } catch (const ProgramEnded& ended) {
      code = ended.code;
    }
    EXPECT_EQ(code, 1) << "the operation did not end the program";
    EXPECT_TRUE(ScreenHasLine("     Critical error has occured!")) << ScriptedBackend::Dump();
    EXPECT_TRUE(ScreenHasLine("     " + message)) << ScriptedBackend::Dump();
    return IoStatus;
  }

  static bool ScreenHasLine(const std::string& text) {
    for (int row = 1; row <= ScreenRows; ++row)
      if (TrimRight(ScriptedBackend::Row(row)) == text) return true;
    return false;
  }
  static bool ScreenBlank() {
    for (int row = 1; row <= ScreenRows; ++row)
      if (!TrimRight(ScriptedBackend::Row(row)).empty()) return false;
    return true;
  }

  ScriptedBackend backend_;
  std::string dir_;
};

// ---- reading an index file from its bytes, independently of the page cache ---------------

struct DiskItem {
  int32_t ref = 0;
  int32_t child = 0;
  std::string key;
};
struct DiskPage {
  int count = 0;
  int32_t leftmost = 0;
  std::vector<DiskItem> items;  // the `count` items in use
};

inline DiskPage ParseDiskPage(const Bytes& file, int keyLength, int32_t page) {
  std::size_t pageLength = std::size_t(PageLength(keyLength));
  const uint8_t* p = file.data() + std::size_t(page) * pageLength;
  DiskPage out;
  out.count = int8_t(p[0]);
  out.leftmost = GetI32(p, 1);
  for (int i = 1; i <= out.count; ++i) {
    const uint8_t* item = p + 5 + std::size_t(i - 1) * std::size_t(keyLength + 9);
    out.items.push_back(
        {GetI32(item, 0), GetI32(item, 4), GetPString(item, 8, std::size_t(keyLength))});
  }
  return out;
}

// Shape of a tree as its pages tell it: every (key, reference) in order, and the checks of
// the tree's rules. Works on the page cache through GetPage.
struct TreeShape {
  std::vector<std::pair<std::string, int32_t>> keys;
  int height = 0;
  std::vector<std::string> faults;
};

namespace detail {
inline void WalkPage(IndexFile& file, int32_t page, int depth, bool isRoot, TreeShape& shape,
                     int& leafDepth) {
  if (depth > MaxPathDepth) {
    shape.faults.push_back("deeper than the path");
    return;
  }
  int slot = GetPage(file, page);
  // Copy the page out first: walking the children may evict its slot.
  int count = ItemCount(slot);
  int32_t leftmost = LeftmostChild(slot);
  std::vector<DiskItem> items;
  for (int i = 1; i <= count; ++i)
    items.push_back({ItemRef(slot, i), ItemChild(slot, i), std::string(ItemKey(slot, i))});
  int low = isRoot ? 1 : MinItemsPerPage;
  if (count < low || count > ItemsPerPage)
    shape.faults.push_back("page " + std::to_string(page) + " holds " + std::to_string(count));
  bool leaf = leftmost == 0;
  for (const DiskItem& it : items)
    if ((it.child == 0) != leaf)
      shape.faults.push_back("page " + std::to_string(page) + " mixes leaf and inner items");
  if (leaf) {
    if (leafDepth == 0) leafDepth = depth;
    if (leafDepth != depth)
      shape.faults.push_back("leaves at depths " + std::to_string(leafDepth) + " and " +
                             std::to_string(depth));
  }
  if (leftmost) WalkPage(file, leftmost, depth + 1, false, shape, leafDepth);
  for (const DiskItem& it : items) {
    shape.keys.emplace_back(it.key, it.ref);
    if (it.child) WalkPage(file, it.child, depth + 1, false, shape, leafDepth);
  }
}
}  // namespace detail

// Walks the whole tree; order is checked over the in-order sequence (which covers the
// order inside pages and between a page and its subtrees).
inline TreeShape ReadTree(IndexFile& file) {
  TreeShape shape;
  int leafDepth = 0;
  if (file.root != 0) detail::WalkPage(file, file.root, 1, true, shape, leafDepth);
  shape.height = leafDepth;
  for (std::size_t i = 1; i < shape.keys.size(); ++i) {
    const auto& a = shape.keys[i - 1];
    const auto& b = shape.keys[i];
    if (CompareKeys(a.first, b.first, a.second, b.second, file.AllowDuplicates) >= 0)
      shape.faults.push_back("keys out of order at " + std::to_string(i));
  }
  return shape;
}

// The walk position of the tests that walk an index as one walk: one cursor for each index
// handle. (A handle opened anew makes its old cursor stand nowhere.)
inline IndexCursor& CursorOf(const IndexFile& file) {
  static std::map<const IndexFile*, IndexCursor> cursors;
  return cursors[&file];
}

}  // namespace disklore::testing
