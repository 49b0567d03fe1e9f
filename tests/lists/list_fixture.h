// Fixture of the list screen tests: a new, empty catalogue home in a fresh temporary
// directory as drive C:, opened as at start-up, the screen in colour with the main frame, a
// mouse, and helpers that fill the catalogue and drive a screen through the scripted backend.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/screen_test.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "lists/list_browser.h"
#include "lists/tag_commands.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/hot_keys.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore::testing {

using Script = std::function<void(ScriptedBackend&)>;

class ListScreens : public testing_support::ScreenTest {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    // The hot keys the list screens themselves answer; the shell fills the rest.
    SetHotKeyAction(HotKeyAction::TagList, ShowTagList);
    char pattern[] = "/tmp/disklore_lists_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir, message)) << message;
    testing_support::UseCatalogueHome(dir);
    Config.HelpLevel = 1;
    Config.BeeperTone = 880;
    Program.MessageDelay = 0;
    Program.EditorEnabled = false;  // the NotePad button then answers with its fixed message
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
    StartScreen(backend);
    CurrentList.ListKind = 1;
    // What a run starts with, so the tests also pass one after another in one process.
    CloseAll();
    ResetHotKeyBusyFlags();
    Slist.SearchListOn = false;
    Slist.LoadOption = 2;
    ResetListBrowser();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // An entry as Bulk Load hands it in: every field at full width.
  static int32_t Add(const std::string& name, const std::string& file, const std::string& label,
                     int32_t stamp = 0) {
    return testing_support::AddCatalogueEntry(
        {.name = name, .file = file, .label = label, .stamp = stamp});
  }
  // Entries "Pkg 01" ... "Pkg <to>" (from "Pkg <from>" on) whose three lists all run in the
  // same order; their numbers.
  static std::vector<int32_t> AddNumbered(int to, int from = 1) {
    std::vector<int32_t> out;
    for (int i = from; i <= to; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02d", i);
      out.push_back(Add(std::string("Pkg ") + two, std::string("F") + two + ".EXE",
                        std::string("DISK ") + two));
    }
    return out;
  }
  static std::string Name(int i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02d", i);
    return std::string("Pkg ") + two;
  }

  static uint8_t Ch(int col, int row) { return CellAt(col, row)->ch; }

  // The browser left open after the script; nothing is popped, so its page stays in view.
  static void BrowseUntilScriptEnds(int32_t r) {
    LeaveOpen([r] { ListBrowser(r); });
  }
};

}  // namespace disklore::testing
