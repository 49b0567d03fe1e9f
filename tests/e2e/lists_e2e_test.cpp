// The list browser in a real terminal: a catalogue made through the store is browsed in all
// three orders, an entry is tagged, the Tag List window shows it, and after Save & Quit and
// a new start the tag is still there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/e2e_steps.h"
#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "store/package_store.h"
#include "store/record_file.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

struct Sample {
  const char *name, *file, *label;
};
// Each list puts these in a different order.
const std::vector<Sample> Samples = {
    {"Zeta Tool", "AAA.EXE", "DISK C"},
    {"Alpha Edit", "ZZZ.EXE", "DISK B"},
    {"Mid Game", "MMM.COM", "DISK A"},
};

void MakeCatalogue(const std::string& home) {
  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  testing_support::OpenCatalogueLayers();
  ASSERT_EQ(IoStatus, 0);
  for (const Sample& s : Samples) {
    PackageRecord r;
    r.PackageName = PadTo(s.name, PackageNameWidth);
    r.FileName = PadTo(s.file, FileNameWidth);
    r.LabelName = PadTo(s.label, LabelNameWidth);
    r.Location = PadTo("\\", LocationWidth);
    for (auto& c : r.Categories) c = PadTo("", CategoryWidth);
    r.FromDiskette = 1;
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    AddEntry(r, Editors.Description, Editors.Hardware);
  }
  CloseDatabase();
}

// True when the texts appear on the screen in this order.
bool InOrder(const std::string& screen, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& t : texts) {
    std::size_t found = screen.find(t, at);
    if (found == std::string::npos) return false;
    at = found + t.size();
  }
  return true;
}

void Start(TmuxSession& t) {
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
  ASSERT_TRUE(Close(t, "UnTag All"));
  t.SendKeys("l");  // the Listing menu
  ASSERT_TRUE(t.WaitFor("Package Names")) << t.Screen();
}

void Quit(TmuxSession& t) {
  t.SendKeys("F4");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("Y");
  ASSERT_EQ(t.WaitExit(), 0) << t.Screen();
}

const std::string MidGameTag = "MMM.COM       Mid Game";

TEST(E2ELists, BrowseAllThreeOrdersTagAndKeepTheTagOverARestart) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  MakeCatalogue(home);

  {
    TmuxSession t(home, BinaryDir() + "/disklore QUICK");
    Start(t);
    struct Order {
      const char* item;  // the Listing item's hot letter
      const char* title;
      const char* jump;  // quick search to the first entry
      std::vector<std::string> rows;
    };
    const std::vector<Order> orders = {
        {"p", "List of Package Names", "A", {"Alpha Edit", "Mid Game", "Zeta Tool"}},
        {"f", "List of File Names", "A", {"AAA.EXE", "MMM.COM", "ZZZ.EXE"}},
        {"l", "List of Label Names", "D", {"DISK A", "DISK B", "DISK C"}},
    };
    for (const Order& o : orders) {
      SCOPED_TRACE(o.title);
      t.SendKeys(o.item);
      ASSERT_TRUE(t.WaitFor(o.title)) << t.Screen();
      EXPECT_TRUE(t.WaitFor(" Count: 3 ")) << t.Screen();
      t.SendKeys(o.jump);
      EXPECT_TRUE(t.WaitFor("--> " + o.rows[0])) << t.Screen();
      EXPECT_TRUE(InOrder(t.Screen(), o.rows)) << t.Screen();
      if (o.item != std::string("l")) {
        t.SendKeys("Escape");
        ASSERT_TRUE(t.WaitFor("Scroll through")) << t.Screen();
      }
    }
    // In the label list: tag the top line (DISK A, Mid Game).
    t.SendKeys("t");
    ASSERT_TRUE(t.WaitFor(" Yes<--> DISK A")) << t.Screen();
    t.SendKeys("Escape");
    ASSERT_TRUE(t.WaitFor("Scroll through")) << t.Screen();
    t.SendKeys("M-t");
    ASSERT_TRUE(t.WaitFor("List of Tagged Programs")) << t.Screen();
    EXPECT_TRUE(t.WaitFor(MidGameTag)) << t.Screen();
    t.SendKeys("Enter");
    Quit(t);
  }

  {
    TmuxSession t(home, BinaryDir() + "/disklore QUICK");
    Start(t);
    t.SendKeys("F5");
    ASSERT_TRUE(t.WaitFor("List of Tagged Programs")) << t.Screen();
    EXPECT_TRUE(t.WaitFor(MidGameTag)) << t.Screen();
    t.SendKeys("Enter");
    t.SendKeys("p");
    ASSERT_TRUE(t.WaitFor("List of Package Names")) << t.Screen();
    t.SendKeys("M");
    EXPECT_TRUE(t.WaitFor(" Yes<--> Mid Game")) << t.Screen();
    t.SendKeys("Escape");
    Quit(t);
  }
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e
