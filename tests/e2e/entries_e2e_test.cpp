// The entry screens in a real terminal: a new entry typed and saved, viewed, altered and
// removed, the catalogue read back after each step and after the program has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/list_walk.h"
#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/scripted_backend.h"
#include "store/package_store.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

// What the catalogue holds: the package names in package-name order, each with whether the
// file and label lists hold the entry too. Read from a copy, so the running program's files
// are left alone.
std::vector<std::string> CataloguePackages(const std::string& home) {
  std::string copy = testing_support::MakeTempDir("entries_e2e_copy");
  for (const auto& f : fs::directory_iterator(home))
    fs::copy(f.path(), copy + "/" + f.path().filename().string());
  ScriptedBackend backend;
  testing_support::UseCatalogueHome(copy);
  testing_support::OpenCatalogueLayers();
  std::vector<std::string> out;
  if (IoStatus == 0) {
    std::vector<std::vector<int32_t>> walks;
    for (uint8_t kind = 1; kind <= 3; ++kind)
      walks.push_back(testing_support::WalkedNumbers(kind, 50));
    for (int32_t r : walks[0]) {
      bool inAll = std::count(walks[1].begin(), walks[1].end(), r) == 1 &&
                   std::count(walks[2].begin(), walks[2].end(), r) == 1;
      out.push_back(TrimRight(ReadEntryRecord(r, true).PackageName) +
                    (inAll ? "" : " (not in all)"));
    }
    if (walks[1].size() != walks[0].size() || walks[2].size() != walks[0].size())
      out.push_back("(lists differ)");
    CloseDatabase();
  }
  fs::remove_all(copy);
  return out;
}

TEST(E2EEntries, NewViewAlterRemoveAndQuitWithTheStoreCheckedAfterEachStep) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  using Names = std::vector<std::string>;
  {
    TmuxSession t(home, BinaryDir() + "/disklore QUICK");
    ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
    t.SendKeys("Enter");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();

    // New: the fields typed, saved; the form stays for the next entry and is left.
    t.SendKeys("n");
    ASSERT_TRUE(t.WaitFor("Enter New Information")) << t.Screen();
    t.SendKeys("f");
    ASSERT_TRUE(t.WaitFor("Enter *.* to use File Finder")) << t.Screen();
    t.SendText("notes.txt");
    t.SendKeys("Tab");
    t.SendText("\\TXT");
    t.SendKeys("Tab");
    t.SendText("DISK 7");
    t.SendKeys("Tab");
    t.SendText("note writer");
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("Press D or H to explode text windows")) << t.Screen();
    t.SendKeys("s");
    ASSERT_TRUE(t.WaitFor("Save new program ?")) << t.Screen();
    t.SendKeys("y");
    ASSERT_TRUE(t.WaitGone("note writer")) << t.Screen();
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
    EXPECT_EQ(CataloguePackages(home), Names{"Note writer"});

    // View shows it in full.
    t.SendKeys("v");
    ASSERT_TRUE(t.WaitFor("View Complete Record")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("NOTES.TXT")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("DISK 7")) << t.Screen();
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
    EXPECT_EQ(CataloguePackages(home), Names{"Note writer"});

    // Alter its package name; the selection comes back and is left with Esc.
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitFor("Select Record to Alter")) << t.Screen();
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitFor("Alter existing Program")) << t.Screen();
    t.SendKeys("f");
    ASSERT_TRUE(t.WaitFor("Enter *.* to use File Finder")) << t.Screen();
    t.SendKeys("Tab");
    t.SendKeys("Tab");
    t.SendKeys("Tab");
    t.SendKeys("C-y");
    t.SendText("memo pad");
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("Press D or H to explode text windows, F")) << t.Screen();
    t.SendKeys("s");
    ASSERT_TRUE(t.WaitFor("Save altered program ?")) << t.Screen();
    t.SendKeys("y");
    ASSERT_TRUE(t.WaitFor("Select Record to Alter")) << t.Screen();
    EXPECT_TRUE(t.WaitFor("Memo pad")) << t.Screen();
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
    EXPECT_EQ(CataloguePackages(home), Names{"Memo pad"});

    // Remove the only entry: the screen closes and the catalogue is empty.
    t.SendKeys("r");
    ASSERT_TRUE(t.WaitFor("Select Record to Remove")) << t.Screen();
    t.SendKeys("r");
    ASSERT_TRUE(t.WaitFor("Remove this plant ?")) << t.Screen();
    t.SendKeys("y");
    ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
    EXPECT_EQ(CataloguePackages(home), Names{});
    t.SendKeys("v");
    EXPECT_TRUE(t.WaitFor("Disk-Lore! database is empty")) << t.Screen();
    t.SendKeys("Enter");

    t.SendKeys("F4");
    ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
    t.SendKeys("Y");
    ASSERT_EQ(t.WaitExit(), 0) << t.Screen();
  }
  EXPECT_EQ(CataloguePackages(home), Names{});
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e
