// Shared by the screen tests of the feature folders: a fixture base with the catalogue
// home's directory, the screen as start-up leaves it, an entry
// added as Bulk Load hands it in, and readers of the screen.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

namespace disklore::testing_support {

// An entry's fields as typed; AddCatalogueEntry pads them to full width.
struct CatalogueEntry {
  std::string name, file, label, location = "\\";
  std::vector<std::string> categories = {};  // up to six, in their fields
  std::vector<std::string> hardware = {}, description = {};
  int32_t stamp = 0;
  uint8_t fromDiskette = 0;
};

// Adds the entry; its texts stay in Description and Hardware afterwards. Its number.
inline int32_t AddCatalogueEntry(const CatalogueEntry& e) {
  PackageRecord r;
  r.PackageName = PadTo(e.name, PackageNameWidth);
  r.FileName = PadTo(e.file, FileNameWidth);
  r.LabelName = PadTo(e.label, LabelNameWidth);
  r.Location = PadTo(e.location, LocationWidth);
  for (std::size_t i = 0; i < CategoryCount; ++i)
    r.Categories[i] = PadTo(i < e.categories.size() ? e.categories[i] : "", CategoryWidth);
  r.Stamp = e.stamp;
  r.FromDiskette = e.fromDiskette;
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
  for (std::size_t i = 0; i < e.description.size(); ++i)
    Editors.Description.Lines[i] = FitLine(e.description[i]);
  for (std::size_t i = 0; i < e.hardware.size(); ++i)
    Editors.Hardware.Lines[i] = FitLine(e.hardware[i]);
  return AddEntry(r, Editors.Description, Editors.Hardware);
}

class ScreenTest : public ::testing::Test {
 protected:
  std::string dir;  // the catalogue home

  // Each test starts from the screen layer's start-up state, whatever the one before left.
  ScreenTest() { ResetScreenState(); }

  // The clock at May 1, 1995, 10:00, the screen in colour with the main frame, a mouse.
  static void StartScreen(ScriptedBackend& backend) {
    backend.SetTime(1995, 5, 1, 10, 0);
    SetVideoMode(3);
    SetWholeScreen();
    DrawMainFrame(1);
    MouseInit();
  }

  std::string HostPath(const std::string& name) const { return dir + "/" + name; }

  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }
  static bool ScreenShows(const std::string& text) {
    return ScriptedBackend::Dump().find(text) != std::string::npos;
  }
  // Runs a screen until the script is used up, leaving it on the screen for inspection.
  static void LeaveOpen(const std::function<void()>& screen) {
    EXPECT_THROW(screen(), EndOfScript);
  }
  static void CloseAll() {
    while (WindowStackDepth() > 0) PopScreen();
  }
};

}  // namespace disklore::testing_support
