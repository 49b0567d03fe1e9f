// Printing and export in a real terminal: a Hard Copy of three entries to a printer file, a
// list export read back as CP437 text, and the status test without a print command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/catalogue_home.h"
#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "platform/scripted_backend.h"
#include "store/package_store.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

// A catalogue is built in this process through the store layers and closed, and then the real
// program is driven over the same directory by keystrokes in a tmux session. Each key that depends
// on a new screen follows a wait for text of that screen, so typing cannot run ahead of the
// program. DISKLORE_PRINTER decides where printing goes, which lets one test read the printed
// pages back from a file and the other meet a failing printer. ASSERT guards the steps that later
// keys rely on.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A new catalogue home holding three entries, closed again for the program.
std::string HomeWithThreeEntries() {
  std::string home = NewCatalogueHome();
  // The empty path is handed on for the caller to assert, as gtest's ASSERT macros work only in
  // functions returning void.
  if (home.empty()) return home;
  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  testing_support::OpenCatalogueLayers();
  // Gamma goes in first on purpose: a listing in order of entry would put it ahead of Alpha.
  const char* names[] = {"Gamma", "Alpha", "Beta"};
  for (int i = 0; i < 3; ++i) {
    PackageRecord r;
    r.PackageName = PadTo(names[i], PackageNameWidth);
    r.FileName = PadTo(std::string(names[i]) + ".EXE", FileNameWidth);
    r.LabelName = PadTo("DISK 1", LabelNameWidth);
    r.Location = PadTo("\\", LocationWidth);
    // Taken by reference, so the padding lands in the record itself and not in a copy.
    for (auto& c : r.Categories) c = PadTo("", CategoryWidth);
    // Both buffers are shared through Editors, so they are emptied for each entry before being
    // passed to AddEntry.
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    AddEntry(r, Editors.Description, Editors.Hardware);
  }
  CloseDatabase();
  return home;
}

TEST(E2EOutput, HardCopyToAPrinterFileAndAListExport) {
  std::string home = HomeWithThreeEntries();
  ASSERT_FALSE(home.empty());
  std::string printer = home + "/out.prn";
  TmuxSession t(home, BinaryDir() + "/disklore QUICK", {"DISKLORE_PRINTER=" + printer});
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
  t.SendKeys("h");
  ASSERT_TRUE(t.WaitFor("All Program")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("Start printing?")) << t.Screen();
  t.SendKeys("y");
  ASSERT_TRUE(t.WaitFor("Printing Complete")) << t.Screen();
  t.SendKeys("Enter");
  // The file is read only after the completion box has come and gone, so a half-written print is
  // not counted.
  ASSERT_TRUE(t.WaitGone("Printing Complete")) << t.Screen();
  std::string printed = Slurp(printer);
  // One form feed for each of the three entries.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 3) << printed;
  // The space after the number keeps "Page 1 " from matching a "Page 10".
  for (const char* page : {"Page 1 ", "Page 2 ", "Page 3 "})
    EXPECT_NE(printed.find(page), std::string::npos) << page;
  EXPECT_LT(printed.find("Package Name : Alpha"), printed.find("Package Name : Beta"));

  // Listing, Export: Package Name, the default destination, written to the home directory.
  t.SendKeys("Right");
  t.SendKeys("Right");
  t.SendKeys("Right");
  ASSERT_TRUE(t.WaitFor("Scroll through a list of Package Names")) << t.Screen();
  t.SendKeys("e");
  ASSERT_TRUE(t.WaitFor("Label Name")) << t.Screen();
  t.SendKeys("p");
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("Enter Destination File Name")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("Writing to file complete")) << t.Screen();
  t.SendKeys("Enter");
  std::string out;
  // Status 0 also shows that DISKLORE.TXT was written, since iconv fails on a file it cannot open.
  ASSERT_EQ(RunCommand("iconv -f CP437 -t UTF-8 '" + home + "/DISKLORE.TXT'", &out), 0);
  EXPECT_NE(out.find("Database List by: Package Name"), std::string::npos) << out;
  EXPECT_LT(out.find("Alpha"), out.find("Gamma")) << out;
  // CR and LF pass through iconv unchanged, so this sees the line ends as exported.
  EXPECT_NE(out.find("\r\n"), std::string::npos);

  t.SendKeys("F4");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("Y");
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
  fs::remove_all(home);
}

TEST(E2EOutput, WithoutAPrintCommandThePrinterIsNotConnected) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  // The setting starts with a bar and names a command, where the other test gives a file path.
  TmuxSession t(home, BinaryDir() + "/disklore QUICK",
                {"DISKLORE_PRINTER=|disklore-no-such-printer"});
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
  // Misc Stuff, Category List.
  for (int i = 0; i < 4; ++i) t.SendKeys("Right");
  // This hint belongs to the item lit as the menu opens, so Enter runs it without moving.
  ASSERT_TRUE(t.WaitFor("Print the list of categories")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("Start printing?")) << t.Screen();
  t.SendKeys("y");
  EXPECT_TRUE(t.WaitFor("Printer may not be connected")) << t.Screen();
  t.SendKeys("Enter");
  EXPECT_TRUE(t.WaitGone("Printer may not be connected")) << t.Screen();
  t.SendKeys("F4");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("Y");
  // Status 0 after the message shows that a failed print leaves the program able to quit normally.
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e
