// Fixture of the printing and export tests: a new catalogue home as drive C:, opened as at
// start-up, the screen in colour with a mouse, the clock on May 1, 1995, and helpers that add
// entries and read what was printed or exported.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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
#include "output/output_state.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"

namespace disklore::testing {

struct EntrySpec {
  std::string name, file, label, location = "\\";
  std::vector<std::string> categories = {};  // up to six, in their fields
  std::vector<std::string> hardware = {}, description = {};
  int32_t stamp = 0;
};

class OutputTest : public testing_support::ScreenTest {
 protected:
  ScriptedBackend backend;
  std::string base;  // what TearDown removes

  void SetUp() override {
    ResetOutput();
    OpenHome(testing_support::MakeTempDir("output"));
  }
  void TearDown() override {
    while (WindowStackDepth() > 0) PopScreen();
    std::error_code ec;
    if (!base.empty()) std::filesystem::remove_all(base, ec);
  }

  void OpenHome(const std::string& home, const std::string& removeAtEnd = {}) {
    ASSERT_FALSE(home.empty());
    dir = home;
    base = removeAtEnd.empty() ? home : removeAtEnd;
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir, message)) << message;
    testing_support::UseCatalogueHome(dir);
    Config.HelpLevel = 1;
    Config.BeeperTone = 0;
    Config.FormFeed = 0;
    Config.PrinterCode.clear();
    Program.MessageDelay = 0;
    Program.PrinterCheck = true;
    Program.EditorEnabled = false;
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
    StartScreen(backend);
    CurrentList.ListKind = ListPackageNames;
    Slist.SearchListOn = false;
    Slist.LoadOption = 2;
  }

  static int32_t Add(const EntrySpec& e) {
    int32_t n = testing_support::AddCatalogueEntry({.name = e.name,
                                                    .file = e.file,
                                                    .label = e.label,
                                                    .location = e.location,
                                                    .categories = e.categories,
                                                    .hardware = e.hardware,
                                                    .description = e.description,
                                                    .stamp = e.stamp});
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    return n;
  }
  // "Pkg 01" ... in files F01.EXE ... on DISK 01 ...: the three lists run in the same order.
  static std::vector<int32_t> AddNumbered(int count) {
    std::vector<int32_t> out;
    for (int i = 1; i <= count; ++i) {
      std::string two = (i < 10 ? "0" : "") + std::to_string(i);
      out.push_back(Add({std::string("Pkg ") + two, std::string("F") + two + ".EXE",
                         std::string("DISK ") + two}));
    }
    return out;
  }

  std::string Slurp(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  // Names in the home directory other than the catalogue's own files.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n.rfind("DISKLORE.", 0) != 0) out.push_back(n);
    }
    return out;
  }

  // Runs a command until the script is used up (it waits on its closing note).
  static void UntilScriptEnds(const std::function<void()>& command) {
    EXPECT_THROW(command(), EndOfScript);
  }
};

// Lines of CR LF text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

}  // namespace disklore::testing
