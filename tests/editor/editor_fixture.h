// Fixture of the editor screen tests: a catalogue home in a temporary directory as drive C:,
// the three buffers set up as at start-up, the screen in colour with the main frame, a mouse,
// the NotePad and command-list hot keys, and helpers that run a screen on a script.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../support/catalogue_home.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "editor/edit_keys.h"
#include "editor/text_editor.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/hot_keys.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"

namespace disklore::testing {

// Colours in the colour palette.
constexpr uint8_t FrameAttr = 0x05, TextAttr = 0x0E, MarkedAttr = 0x03, TitleAttr = 0x0F,
                  ViewerAttr = 0x07, CommandsAttr = 0x0E;

class EditorScreens : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  std::string dir;

  void SetUp() override {
    ResetScreenState();
    ResetReadFileDialog();
    dir = testing_support::MakeTempDir("editor");
    ASSERT_FALSE(dir.empty());
    testing_support::UseCatalogueHome(dir);
    Config.HelpLevel = 1;
    Config.BeeperTone = 880;
    Config.CursorStart = 6;
    Config.CursorEnd = 7;
    Program.MessageDelay = 0;
    Program.EditorEnabled = true;
    InitEditors();
    SetHotKeyAction(HotKeyAction::NotePad, OpenNotePad);
    SetHotKeyAction(HotKeyAction::EditorCommands, ShowEditorCommands);
    backend.SetTime(1995, 5, 1, 10, 0);
    SetVideoMode(3);
    SetWholeScreen();
    DrawMainFrame(1);
    MouseInit();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void WriteHost(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }

  // Runs body; true when it was still waiting for input as the script ran out (its screen
  // is then left as it was), false when it returned. A run that was left open is closed
  // afterwards by CloseAll.
  static bool LeftOpen(const std::function<void()>& body) {
    try {
      body();
    } catch (const EndOfScript&) {
      return true;
    }
    return false;
  }
  static void CloseAll() {
    while (WindowStackDepth() > 0) PopScreen();
    ResetHotKeyBusyFlags();
    SetWholeScreen();
  }

  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }
  static uint8_t Ch(int col, int row) { return static_cast<uint8_t>(Text(col, row, 1)[0]); }
  static bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= ScreenRows; ++row)
      if (ScriptedBackend::Row(row).find(text) != std::string::npos) return true;
    return false;
  }
  static std::string Line(const EditorBuffer& b, int n) {
    return TrimRight(b.Lines[static_cast<std::size_t>(n - 1)]);
  }
};

}  // namespace disklore::testing
