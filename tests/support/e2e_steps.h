// Shared by the end-to-end tests: the steps most sessions take in the real program.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "../e2e/tmux_session.h"

namespace disklore::e2e {

// Past the welcome screen to the main menu, the Files menu open on its first item.
inline ::testing::AssertionResult PassWelcome(TmuxSession& t) {
  if (!t.WaitFor("Welcome to Disk-Lore!")) return ::testing::AssertionFailure() << t.Screen();
  t.SendKeys("Enter");
  if (!t.WaitFor("UnTag All")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// F4 and Yes: the program ends with status 0.
inline ::testing::AssertionResult QuitWithF4(TmuxSession& t) {
  t.SendKeys("F4");
  if (!t.WaitFor("Do you want to quit ?")) return ::testing::AssertionFailure() << t.Screen();
  t.SendKeys("Y");
  if (int code = t.WaitExit(); code != 0)
    return ::testing::AssertionFailure() << "exit status " << code << "\n" << t.Screen();
  return ::testing::AssertionSuccess();
}

// Escape, and the text it closes gone from the screen. A key sent before the program has read
// the Escape would reach it in the same read, and the two would be taken as Alt + that key.
inline ::testing::AssertionResult Close(TmuxSession& t, const std::string& shown) {
  t.SendKeys("Escape");
  if (!t.WaitGone(shown)) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// From the open Files menu to Bulk Load's Automatic Mode.
inline ::testing::AssertionResult OpenAutomaticBulkLoad(TmuxSession& t) {
  if (auto closed = Close(t, "UnTag All"); !closed) return closed;
  t.SendKeys("b");
  if (!t.WaitFor("Automatic Mode")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// In Automatic Mode: drive A:, the label typed, back in the Bulk Load menu once the entries
// are in (the HelpLine tells what was loaded).
inline ::testing::AssertionResult LoadDriveAWithLabel(TmuxSession& t, const std::string& label) {
  t.SendKeys("a");
  if (!t.WaitFor("Label Name:")) return ::testing::AssertionFailure() << t.Screen();
  t.SendText(label);
  t.SendKeys("Enter");
  if (!t.WaitFor(" loaded")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// From the Bulk Load menu (its text `shown` closed first): Search, "Search by ...", File Name,
// the fragment typed, the search run; on the Search Complete box, which must report these
// counts of records selected and searched; the box is closed again.
inline ::testing::AssertionResult SearchByFileName(TmuxSession& t, const std::string& shown,
                                                   const std::string& fragment, int selected,
                                                   int searched) {
  if (auto closed = Close(t, shown); !closed) return closed;
  const auto step = [&t](const char* keys, const std::string& then) {
    t.SendKeys(keys);
    return t.WaitFor(then);
  };
  if (!step("s", "Duplicate Files") || !step("s", "Either Category") ||
      !step("f", "Fill in the blank"))
    return ::testing::AssertionFailure() << t.Screen();
  t.SendText(fragment);
  if (!step("Enter", "Start Searching Programs ?") || !step("y", "The Search List is now ON"))
    return ::testing::AssertionFailure() << t.Screen();
  const auto count = [](const char* what, int n) {
    std::string text = std::to_string(n);
    return std::string(what) + std::string(7 - text.size(), ' ') + text;
  };
  if (!t.WaitFor(count("Records selected:", selected)) ||
      !t.WaitFor(count("Records searched:", searched)))
    return ::testing::AssertionFailure() << t.Screen();
  t.SendKeys("Enter");
  if (!t.WaitGone("Search Complete")) return ::testing::AssertionFailure() << t.Screen();
  return ::testing::AssertionSuccess();
}

// A copy of the sample diskette in a new temporary directory, so that the readiness test
// never writes into the source tree; empty on failure.
inline std::string SampleDisketteCopy() {
  std::string disk = MakeTempDir();
  if (disk.empty() || RunCommand("cp -a '" + std::string(DISKLORE_SOURCE_DIR) +
                                 "/sample/diskette/.' '" + disk + "/'") != 0)
    return {};
  return disk;
}

}  // namespace disklore::e2e
