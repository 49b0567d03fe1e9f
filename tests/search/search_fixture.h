// Fixture of the search tests: a new, empty catalogue (on tmpfs when there is one, so that
// a few hundred entries cost little), opened as at start-up, the screen in colour with the
// main frame and a mouse, and helpers that add entries and read the screen.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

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
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "search/record_search.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"

namespace disklore::testing {

struct NewEntry {
  std::string name, file, label;
  std::vector<std::string> categories = {};
  std::vector<std::string> description = {};
  std::vector<std::string> hardware = {};
};

class SearchScreens : public testing_support::ScreenTest {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    std::string root = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = root + "/disklore_search_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir, message)) << message;
    testing_support::UseCatalogueHome(dir);
    Config.HelpLevel = 1;
    Program.MessageDelay = 0;
    Program.EditorEnabled = false;
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
    StartScreen(backend);
    while (WindowStackDepth() > 0) PopScreen();
    ResetSearchCriteria();
    Slist.SearchListOn = false;
    Slist.LoadOption = ListFileNames;
    CurrentList.ListKind = ListFileNames;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static int32_t Add(const NewEntry& e) {
    return testing_support::AddCatalogueEntry({.name = e.name,
                                               .file = e.file,
                                               .label = e.label,
                                               .categories = e.categories,
                                               .hardware = e.hardware,
                                               .description = e.description});
  }

  // Record numbers of Search List slots 1..count.
  static std::vector<int32_t> Listed() {
    std::vector<int32_t> out;
    for (int i = 1; i <= Slist.SearchListCount; ++i)
      out.push_back(Slist.SearchList[i].RecordNumber);
    return out;
  }
};

}  // namespace disklore::testing
