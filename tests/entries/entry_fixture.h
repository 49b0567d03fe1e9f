// Fixture of the entry screen tests: a new, empty catalogue home as drive C:, opened as at
// start-up, the screen in colour with a mouse, and helpers that add entries, read them back
// and drive a screen through the scripted backend.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/list_walk.h"
#include "../support/screen_test.h"
#include "common/field_text.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "entries/entry_form.h"
#include "entries/record_screen.h"
#include "output/output_state.h"
#include "platform/dos.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/tag_package.h"
#include "screen/window_stack.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"

namespace disklore::testing {

constexpr uint8_t Enter = 13, Esc = 27, Tab = 9;

class EntryScreens : public testing_support::ScreenTest {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetEntryForm();
    ResetOutput();
    dir = testing_support::MakeTempDir("entries");
    ASSERT_FALSE(dir.empty());
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir, message)) << message;
    testing_support::UseCatalogueHome(dir);
    Config.HelpLevel = 1;
    Config.BeeperTone = 0;
    Config.NewEntry = {};
    Program.MessageDelay = 0;
    Program.EditorEnabled = false;
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
    StartScreen(backend);
    CurrentList.ListKind = ListPackageNames;
    Slist.SearchListOn = false;
    Slist.LoadOption = 2;
    TagList = {};
  }
  void TearDown() override {
    while (WindowStackDepth() > 0) PopScreen();
    std::filesystem::remove_all(dir);
  }

  // An entry as Bulk Load hands it in: every field at full width.
  static int32_t Add(const std::string& name, const std::string& file, const std::string& label,
                     uint8_t fromDiskette = 0) {
    return testing_support::AddCatalogueEntry(
        {.name = name, .file = file, .label = label, .fromDiskette = fromDiskette});
  }

  // Every record number the list of kind `kind` visits, in order, from its first entry.
  static std::vector<int32_t> Walk(uint8_t kind) {
    const uint8_t saved = CurrentList.ListKind;
    std::vector<int32_t> out = testing_support::WalkedNumbers(kind, 101);
    CurrentList.ListKind = saved;
    return out;
  }

  static std::string Dots(std::size_t n) { return std::string(n, MiddleDot); }

  static void WriteFile(const std::string& path, const std::string& text, int year = 1995) {
    std::ofstream(path, std::ios::binary) << text;
    std::time_t t = HostLocalTime(year, 5, 7, 15, 4, 0);
    utimbuf times{t, t};
    utime(path.c_str(), &times);
  }
};

}  // namespace disklore::testing
