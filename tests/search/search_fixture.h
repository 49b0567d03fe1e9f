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
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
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

class SearchScreens : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  std::string dir;

  void SetUp() override {
    std::string root = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = root + "/disklore_search_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir, message)) << message;
    testing_support::UseCatalogueHome(dir);
    Config.HelpLevel = 1;
    MessageDelay = 0;
    EditorEnabled = false;
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
    backend.SetTime(1995, 5, 1, 10, 0);
    SetVideoMode(3);
    SetWholeScreen();
    DrawMainFrame(1);
    MouseInit();
    while (WindowStackDepth() > 0) PopScreen();
    ResetSearchCriteria();
    SearchListOn = false;
    LoadOption = ListFileNames;
    ListKind = ListFileNames;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static int32_t Add(const NewEntry& e) {
    PackageRecord r;
    r.PackageName = PadTo(e.name, PackageNameWidth);
    r.FileName = PadTo(e.file, FileNameWidth);
    r.LabelName = PadTo(e.label, LabelNameWidth);
    r.Location = PadTo("\\", LocationWidth);
    for (std::size_t i = 0; i < CategoryCount; ++i)
      r.Categories[i] = PadTo(i < e.categories.size() ? e.categories[i] : "", CategoryWidth);
    ClearBuffer(Description);
    ClearBuffer(Hardware);
    for (std::size_t k = 0; k < e.description.size(); ++k)
      Description.Lines[k] = FitLine(e.description[k]);
    for (std::size_t k = 0; k < e.hardware.size(); ++k) Hardware.Lines[k] = FitLine(e.hardware[k]);
    return AddEntry(r, Description, Hardware);
  }

  // Record numbers of Search List slots 1..count.
  static std::vector<int32_t> Listed() {
    std::vector<int32_t> out;
    for (int i = 1; i <= SearchListCount; ++i) out.push_back(SearchList[i].RecordNumber);
    return out;
  }
  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static bool ScreenShows(const std::string& text) {
    return ScriptedBackend::Dump().find(text) != std::string::npos;
  }
  static void LeaveOpen(const std::function<void()>& screen) {
    EXPECT_THROW(screen(), EndOfScript);
  }
  static void CloseAll() {
    while (WindowStackDepth() > 0) PopScreen();
  }
};

}  // namespace disklore::testing
