// The key reader through the scripted backend: key codes, the global hot keys with their busy
// flags, the Hot Keys window, the MEMORY monitor, the DEBUG keys, the interruption question.
#include "screen/key_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/run_state.h"
#include "platform/keyboard.h"
#include "platform/memory_budget.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "shell/startup.h"

namespace disklore {
namespace {

enum class Ending { Returned, WaitingForInput, ProgramEnded };
struct Outcome {
  Ending how;
  int value;  // the code returned, or the exit code
};

Outcome RunBody(const std::function<int()>& body) {
  try {
    return {Ending::Returned, body()};
  } catch (const EndOfScript&) {
    return {Ending::WaitingForInput, -1};
  } catch (const ProgramEnded& e) {
    return {Ending::ProgramEnded, e.code};
  }
}

Outcome RunReadKeyCode() {
  return RunBody([] { return static_cast<int>(ReadKeyCode()); });
}

// Everything a run left behind (an open dialog, a busy flag, buffered keys) is cleared, so
// the rows of a table do not see each other.
void FreshState() {
  ResetScreenState();
  RegisterShellHandlers();  // the hot keys as the program has them
  while (WindowStackDepth() > 0) PopScreen();
  ClearKeyboardBuffer();
  ResetHotKeyBusyFlags();
  Program.QuitBusy = false;
  Program.SaveBusy = false;
  Program.DebugMode = false;
  Program.MemoryMode = false;
  Program.EditorEnabled = true;
  SetMemoryBudget(DefaultMemoryBudget);
  InitVideo();
  // The main screen's frame, so that what a closing window refreshes is already there.
  DrawMainFrame(1);
  ShowSearchListFlag();
}

bool ScreenShows(const std::string& text) {
  for (int row = 1; row <= ScreenRows; ++row)
    if (ScriptedBackend::Row(row).find(text) != std::string::npos) return true;
  return false;
}

class KeyReader : public ::testing::Test {
 protected:
  void SetUp() override { FreshState(); }
};

TEST_F(KeyReader, TurnsKeysIntoKeyCodes) {
  struct Case {
    const char* name;
    bool extended;
    uint8_t byte;
    int expected;
  } cases[] = {
      {"letter", false, 'a', 'a'},
      {"Enter", false, 13, 13},
      {"Esc", false, 27, 27},
      {"F9", true, 67, 195},
      {"Up", true, 72, 200},
      {"Del", true, 83, 211},
      {"Shift-Tab", true, 15, 143},
      {"scan code 128 or above unchanged", true, 133, 133},
      {"Alt-1 arrives as x", true, 120, 120},
      {"F10 is Esc", true, ScanF10, 27},
      {"Alt-I without DEBUG", true, ScanAltI, 151},
      {"Alt-F without DEBUG", true, ScanAltF, 161},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshState();
    ScriptedBackend sb;
    if (c.extended)
      sb.Extended(c.byte);
    else
      sb.Key(c.byte);
    Outcome out = RunReadKeyCode();
    EXPECT_EQ(out.how, Ending::Returned);
    EXPECT_EQ(out.value, c.expected);
    EXPECT_TRUE(KeyboardBufferEmpty()) << "the second byte of an extended key is read too";
  }
}

// A typed character of the code page's upper half shares its code with an extended key (É is
// 90h, Alt-Q's 144; ▒ B1h is Alt-N's 177; ─ C4h is F10's 196). It is never that key: where
// text is not taken it is dropped, and ReadTextKey hands it over as typed text.
TEST_F(KeyReader, TypedUpperHalfCharactersAreNeverHotKeys) {
  for (uint8_t ch : {0x90, 0xB1, 0xC4, 0x94, 0x82}) {
    SCOPED_TRACE(int(ch));
    FreshState();
    {
      ScriptedBackend sb;
      sb.Key(ch).Key('z');
      Outcome out = RunReadKeyCode();
      ASSERT_EQ(out.how, Ending::Returned);
      EXPECT_EQ(out.value, 'z');
      EXPECT_EQ(WindowStackDepth(), 0) << ScriptedBackend::Dump();
    }
    {
      ScriptedBackend sb;
      sb.Key(ch).Extended(ScanAltQ);
      TextKey typed = ReadTextKey();
      EXPECT_EQ(typed.code, ch);
      EXPECT_TRUE(typed.typed);
      EXPECT_EQ(WindowStackDepth(), 0);
      ClearKeyboardBuffer();
    }
  }
  // The extended key of the same code is still the key.
  ScriptedBackend sb;
  sb.Extended(ScanF10);
  TextKey key = ReadTextKey();
  EXPECT_EQ(key.code, 27);
  EXPECT_FALSE(key.typed);
}

// Each hot key opens its operation's window over the current screen; Esc closes that window
// and the caller gets the next key, except after Alt-X, which is handed on as 173.
TEST_F(KeyReader, ServesHotKeysAndSwallowsAllButAltX) {
  struct Case {
    const char* name;
    uint8_t scan;
    const char* shows;  // text that must be on the screen while the operation waits
    int returned;
  } cases[] = {
      {"F1 editor commands", ScanF1, "", 'z'},
      {"F2 NotePad (turned off)", ScanF2, "NotePad feature has been turned OFF", 'z'},
      {"Alt-N NotePad (turned off)", ScanAltN, "NotePad feature has been turned OFF", 'z'},
      {"F3 Save & Continue", ScanF3, "Save files to disk ?", 'z'},
      {"Alt-S Save & Continue", ScanAltS, "Save files to disk ?", 'z'},
      {"F4 Save & Quit", ScanF4, "Do you want to quit ?", 'z'},
      {"Alt-Q Save & Quit", ScanAltQ, "Do you want to quit ?", 'z'},
      {"Alt-X Save & Quit, passed on", ScanAltX, "Do you want to quit ?", 173},
      {"F5 Tag List", ScanF5, "", 'z'},
      {"Alt-T Tag List", ScanAltT, "", 'z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      FreshState();
      Program.EditorEnabled = false;
      ScriptedBackend sb;
      sb.Extended(c.scan);
      Outcome out = RunReadKeyCode();
      ASSERT_EQ(out.how, Ending::WaitingForInput);
      EXPECT_GE(WindowStackDepth(), 1) << ScriptedBackend::Dump();
      EXPECT_TRUE(ScreenShows(c.shows)) << ScriptedBackend::Dump();
    }
    {
      FreshState();
      Program.EditorEnabled = false;
      ScriptedBackend sb;
      sb.Extended(c.scan).Key(27).Key('z');
      Outcome out = RunReadKeyCode();
      ASSERT_EQ(out.how, Ending::Returned);
      EXPECT_EQ(out.value, c.returned);
      EXPECT_EQ(WindowStackDepth(), 0);
    }
  }
}

TEST_F(KeyReader, BusyOperationIgnoresItsOwnHotKey) {
  struct Case {
    const char* name;
    bool* flag;
    uint8_t scan;
  } cases[] = {
      {"Tag List", &HotKeys.TagListBusy, ScanAltT},
      {"NotePad", &HotKeys.EditorBusy, ScanAltN},
      {"command list", &HotKeys.CommandListBusy, ScanF1},
      {"Save & Quit", &Program.QuitBusy, ScanAltQ},
      {"Save & Quit by Alt-X", &Program.QuitBusy, ScanAltX},
      {"Save & Continue", &Program.SaveBusy, ScanF3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshState();
    *c.flag = true;
    std::string before = ScriptedBackend::Dump();
    ScriptedBackend sb;
    sb.Extended(c.scan).Key('z');
    Outcome out = RunReadKeyCode();
    ASSERT_EQ(out.how, Ending::Returned);
    EXPECT_EQ(out.value, c.scan == ScanAltX ? 173 : 'z');
    EXPECT_EQ(ScriptedBackend::Dump(), before);
  }
}

TEST_F(KeyReader, HotKeysInsideTheQuitQuestion) {
  // Alt-Q inside "Do you want to quit ?" does nothing: one N answers the only question.
  {
    ScriptedBackend sb;
    sb.Extended(ScanAltQ).Extended(ScanAltQ).Key('n').Key('z');
    Outcome out = RunReadKeyCode();
    ASSERT_EQ(out.how, Ending::Returned);
    EXPECT_EQ(out.value, 'z');
    EXPECT_FALSE(Program.QuitBusy);
  }
  // Another hot key still works there: Save & Continue opens over the question.
  FreshState();
  {
    ScriptedBackend sb;
    sb.Extended(ScanAltQ).Extended(ScanAltS);
    Outcome out = RunReadKeyCode();
    ASSERT_EQ(out.how, Ending::WaitingForInput);
    EXPECT_TRUE(ScreenShows("Save files to disk ?")) << ScriptedBackend::Dump();
    EXPECT_EQ(WindowStackDepth(), 2);
  }
}

TEST_F(KeyReader, HotKeysWindowOpensAfterTwentyTicksOfAlt) {
  ScriptedBackend sb;
  sb.AltDown().Wait(1200);
  Outcome out = RunReadKeyCode();
  ASSERT_EQ(out.how, Ending::WaitingForInput);
  EXPECT_EQ(static_cast<uint8_t>(ScriptedBackend::Text(15, 6, 1)[0]), 0xC9);
  EXPECT_EQ(static_cast<uint8_t>(ScriptedBackend::Text(65, 15, 1)[0]), 0xBC);
  EXPECT_NE(ScriptedBackend::Row(6).find("Hot Keys"), std::string::npos);
  const char* lines[][2] = {
      {"8", "Alt N : Note Pad                   [F2] "},
      {"9", "Alt S : Save & Continue            [F3] "},
      {"10", "Alt Q : Save & Quit                [F4] "},
      {"11", "Alt T : Tag List (Display)         [F5] "},
      {"13", "  ESC : I am done with this ...    [F10]"},
  };
  for (auto& line : lines) {
    int row = std::stoi(line[0]);
    EXPECT_EQ(ScriptedBackend::Text(20, row, 40), line[1]);
    EXPECT_EQ(ScriptedBackend::Attr(20, row), 0x0E);
  }
}

TEST_F(KeyReader, ReleasingAltClosesTheWindowAndServesTheKeyTypedMeanwhile) {
  // Alt-N typed while Alt is held: served once Alt is released and the window has closed.
  Program.EditorEnabled = false;
  std::string before = ScriptedBackend::Dump();
  {
    ScriptedBackend sb;
    sb.AltDown().Wait(1200).Extended(ScanAltN).Wait(200).AltUp();
    Outcome out = RunReadKeyCode();
    ASSERT_EQ(out.how, Ending::WaitingForInput);
    EXPECT_TRUE(ScreenShows("NotePad feature has been turned OFF")) << ScriptedBackend::Dump();
    EXPECT_EQ(WindowStackDepth(), 1) << "the Hot Keys window has closed";
    EXPECT_NE(static_cast<uint8_t>(ScriptedBackend::Text(15, 15, 1)[0]), 0xC8);
  }
  // Alt pressed and released quickly with a plain key after it: just the key.
  FreshState();
  {
    ScriptedBackend sb;
    sb.AltDown().Wait(300).AltUp().Key('k');
    Outcome out = RunReadKeyCode();
    ASSERT_EQ(out.how, Ending::Returned);
    EXPECT_EQ(out.value, 'k');
    EXPECT_EQ(ScriptedBackend::Dump(), before);
  }
}

// Where the terminal cannot report Alt alone, Alt-H opens the same window until a key: Esc
// only closes it, a hot key it lists closes it and is served, any other key only closes it.
TEST_F(KeyReader, AltHOpensTheHotKeysWindowUntilAKey) {
  {
    ScriptedBackend sb;
    sb.Extended(ScanAltH);
    ASSERT_EQ(RunReadKeyCode().how, Ending::WaitingForInput);
    EXPECT_EQ(ScriptedBackend::Text(20, 8, 16), "Alt N : Note Pad");
  }
  struct Case {
    const char* name;
    std::function<void(ScriptedBackend&)> closing;
    int returned;
  } cases[] = {
      {"Esc closes", [](ScriptedBackend& sb) { sb.Key(27).Key('z'); }, 'z'},
      {"F10 closes", [](ScriptedBackend& sb) { sb.Extended(ScanF10).Key('z'); }, 'z'},
      {"a plain key closes and is dropped", [](ScriptedBackend& sb) { sb.Key('q').Key('z'); }, 'z'},
      {"Alt-X is served and passed on", [](ScriptedBackend& sb) { sb.Extended(ScanAltX).Key('n'); },
       173},
      {"Alt-Q is served", [](ScriptedBackend& sb) { sb.Extended(ScanAltQ).Key('n').Key('z'); },
       'z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshState();
    std::string before = ScriptedBackend::Dump();
    ScriptedBackend sb;
    sb.Extended(ScanAltH);
    c.closing(sb);
    Outcome out = RunReadKeyCode();
    ASSERT_EQ(out.how, Ending::Returned);
    EXPECT_EQ(out.value, c.returned);
    EXPECT_EQ(ScriptedBackend::Dump(), before);
  }
}

TEST_F(KeyReader, ClickInTheTopLeftCornerOpensTheNotePad) {
  struct Case {
    int col, row;
    bool notePad;
  } cases[] = {{1, 1, true},   {10, 3, true}, {5, 2, true},
               {11, 2, false}, {5, 4, false}, {40, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    FreshState();
    Program.EditorEnabled = false;
    ScriptedBackend sb;
    ASSERT_TRUE(MouseInit());
    sb.Click(c.col, c.row);
    Outcome out = RunReadKeyCode();
    if (c.notePad) {
      ASSERT_EQ(out.how, Ending::WaitingForInput);
      EXPECT_TRUE(ScreenShows("NotePad feature has been turned OFF")) << ScriptedBackend::Dump();
    } else {
      ASSERT_EQ(out.how, Ending::Returned);
      EXPECT_EQ(out.value, 197);
    }
  }
}

TEST_F(KeyReader, MemoryMonitorShowsDepthAndLargestBlock) {
  Program.MemoryMode = true;
  SetMemoryBudget(123456 + ScreenLevelBytes);
  PushScreen();
  ScriptedBackend sb;
  sb.Key('a');
  ASSERT_EQ(RunReadKeyCode().value, 'a');
  EXPECT_EQ(ScriptedBackend::Text(1, 25, 12), "   Scrn #  1");
  EXPECT_EQ(ScriptedBackend::Text(2, 3, 17), " Memory :  123456");
  for (int col : {4, 12}) EXPECT_EQ(ScriptedBackend::Attr(col, 25), 0x04);
  EXPECT_EQ(ScriptedBackend::Attr(18, 3), 0x04);
}

TEST_F(KeyReader, DebugKeysShowBookDataAndEndTheProgram) {
  Program.DebugMode = true;
  {
    ScriptedBackend sb;
    sb.Extended(ScanAltI);
    ASSERT_EQ(RunReadKeyCode().how, Ending::WaitingForInput);
    EXPECT_NE(ScriptedBackend::Row(6).find("Book Data"), std::string::npos);
    EXPECT_EQ(ScriptedBackend::Text(12, 8, 19), "Customer Number : 0");
    EXPECT_EQ(ScriptedBackend::Text(12, 10, 20), " Protected Book : NO");
    EXPECT_EQ(ScriptedBackend::Text(12, 13, 18), "   Compile Date : ");
  }
  FreshState();
  Program.DebugMode = true;
  {
    ScriptedBackend sb;
    sb.Extended(ScanAltI).Key('q');
    Outcome out = RunReadKeyCode();
    EXPECT_EQ(out.how, Ending::Returned);
    EXPECT_EQ(out.value, 151);
    EXPECT_EQ(WindowStackDepth(), 0);
  }
  FreshState();
  Program.DebugMode = true;
  {
    ScriptedBackend sb;
    sb.Extended(ScanAltF);
    Outcome out = RunReadKeyCode();
    EXPECT_EQ(out.how, Ending::ProgramEnded);
    EXPECT_EQ(out.value, 0);
  }
}

TEST_F(KeyReader, CheckInterruptAsksOnlyWhenAKeyIsWaiting) {
  struct Case {
    const char* name;
    std::function<void(ScriptedBackend&)> script;
    bool before, after;
  } cases[] = {
      {"no key leaves it true", [](ScriptedBackend&) {}, true, true},
      {"no key leaves it false", [](ScriptedBackend&) {}, false, false},
      {"a key and No", [](ScriptedBackend& sb) { sb.Key('k').Key('n'); }, true, false},
      {"a key and Yes", [](ScriptedBackend& sb) { sb.Key('k').Key('y'); }, true, true},
      // Scan code 78 is the letter N: answered Yes only when both bytes were taken.
      {"extended key and Yes", [](ScriptedBackend& sb) { sb.Extended(ScanKeypadPlus).Key('y'); },
       true, true},
      // Told to stop: the loop ends without a question, the waiting key left for later.
      {"a stop request", [](ScriptedBackend& sb) { sb.stopRequested = true; }, true, false},
      {"a stop request with a key waiting",
       [](ScriptedBackend& sb) {
         sb.stopRequested = true;
         PushBiosKey({'k', 0});
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshState();
    ScriptedBackend sb;
    c.script(sb);
    disklore::KeyReader.ContinueFlag = c.before;
    Outcome out = RunBody([] {
      CheckInterrupt();
      return 0;
    });
    ASSERT_EQ(out.how, Ending::Returned);
    EXPECT_EQ(disklore::KeyReader.ContinueFlag, c.after);
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

TEST_F(KeyReader, WaitAnyInputNeverBlocks) {
  ScriptedBackend sb;
  ASSERT_TRUE(MouseInit());
  EXPECT_FALSE(WaitAnyInput());
  sb.Extended(ScanF1);
  EXPECT_TRUE(WaitAnyInput());
  EXPECT_TRUE(KeyboardBufferEmpty()) << "both bytes of the extended key are taken";
  // A click: move, press, release, each seen by a poll of its own.
  sb.MouseMove(30, 10).MouseDown().MouseUp();
  std::vector<bool> seen;
  for (int i = 0; i < 3; ++i) seen.push_back(WaitAnyInput());
  EXPECT_EQ(seen, (std::vector<bool>{false, false, true}));
  // A button held for more than 12 ticks is no click.
  sb.MouseDown().Wait(1000).MouseUp();
  bool any = false;
  for (int i = 0; i < 400 && !sb.ScriptDone(); ++i) any = WaitAnyInput() || any;
  EXPECT_FALSE(any);
}

}  // namespace
}  // namespace disklore
