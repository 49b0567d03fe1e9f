// The diskette label and its check against the recent labels, the loading of the entries, and
// Automatic and Manual Mode run through the scripted backend against a real catalogue.
#include <algorithm>

#include "bulk_fixture.h"

namespace disklore::testing {
namespace {

using Script = std::function<void(ScriptedBackend&)>;

// Adds a freshly created and opened catalogue to the base fixture, so what a load writes can be
// read back through the real lists. The usual pattern is to fill Diskette by Table or by a scan,
// set the label, run a load or a mode, then compare the lists, the cleared work state and the
// returned record number.
class BulkLoad : public BulkLoadTest {
 protected:
  void SetUp() override {
    BulkLoadTest::SetUp();
    OpenCatalogue();
    // home_ is the host directory behind drive C:, so this makes C:\WORK. Starting somewhere other
    // than the root lets the tests see whether a mode that scanned A: came back to where it began.
    std::filesystem::create_directories(home_ + "/WORK");
    ASSERT_EQ(DosChDir("C:\\WORK"), 0);
  }
  // A file table as a scan leaves it.
  static void Table(const std::vector<std::pair<std::string, std::string>>& files,
                    uint32_t stamp = 0) {
    // Clearing also empties DiskLabel, so a test has to set the label after calling Table, not
    // before.
    ClearFileTable();
    for (const auto& [name, location] : files) {
      // Entries count from 1: the increment comes before the access, so the first file lands in
      // FileTable[1] and slot 0 is not used.
      BulkFileEntry& e = Diskette.FileTable[++Diskette.FileCount];
      // Names are padded to 12 and locations to 25 characters, the widths a scan produces, and the
      // final 1 marks the file as selected.
      e = {PadTo(name, 12), PadTo(location, 25), stamp, 1};
    }
  }
  static int32_t Entries() { return static_cast<int32_t>(ListRecords(2).size()); }
  // The three lists hold the same entries.
  static void ExpectInEveryList(const std::vector<int32_t>& records) {
    // Each list has an order of its own, so both sides are sorted before they are compared.
    // Duplicates survive the sort, so a record that a list holds twice fails as well as one it
    // lacks.
    std::vector<int32_t> want = records;
    std::sort(want.begin(), want.end());
    for (uint8_t kind : {1, 2, 3}) {
      std::vector<int32_t> got = ListRecords(kind);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "list " << int(kind);
    }
  }
  // Names come in the order of list 2, which the tests expect to be alphabetical by file name and
  // not the order of loading.
  static std::vector<std::string> FileNamesInCatalogue() {
    std::vector<std::string> out;
    for (int32_t r : ListRecords(2)) out.push_back(TrimRight(Entry(r).FileName));
    return out;
  }
};

// DOS packing, date in the high word and time in the low one: 15 years after 1980, month 5, day 1,
// then 13:07:00. That gives 0x1EA168E0, whose top bit is clear, so the cast to int32_t further
// down keeps the value.
constexpr uint32_t Stamp1995 = ((15u << 9 | 5u << 5 | 1u) << 16) | (13u << 11 | 7u << 5);

// Three of four files are selected, and each entry is checked field by field: what comes from the
// name, what from the label, what stays blank or zero.
TEST_F(BulkLoad, EveryEntryFollowsTheBulkLoadTemplate) {
  Table({{"PROG.EXE", "A:\\"},
         {"ABCDEFGH.TXT", "A:\\DOCS\\"},
         {"SKIPPED.DOC", "A:\\"},
         {"NOTE.1", "A:\\"}},
        Stamp1995);
  // Index 3 is SKIPPED.DOC, as the table counts from 1. Unselecting a file in the middle shows
  // that the loop passes over it and goes on to NOTE.1.
  Diskette.FileTable[3].Selected = 0;
  Diskette.DiskLabel = "SET1";
  int32_t r = LoadDatabase(77);
  std::vector<int32_t> records = ListRecords(2);
  ASSERT_EQ(records.size(), 3u);
  // The argument 77 comes back only when nothing was added; after a real load the result is the
  // highest record number among the new entries.
  EXPECT_EQ(r, *std::max_element(records.begin(), records.end()));
  ExpectInEveryList(records);
  // A completed load uses up its input: both the file list and the label are emptied.
  EXPECT_EQ(Diskette.FileCount, 0);
  EXPECT_EQ(Diskette.DiskLabel, "");

  struct Want {
    const char* file;
    const char* extensionCategory;
    const char* location;
  };
  for (const Want& w : {Want{"PROG.EXE", "exe", "A:\\"}, Want{"ABCDEFGH.TXT", "txt", "A:\\DOCS\\"},
                        Want{"NOTE.1", "1", "A:\\"}}) {
    SCOPED_TRACE(w.file);
    // The entry is looked up by name because the position in the list says nothing about the order
    // in which the files were loaded.
    auto it = std::find_if(records.begin(), records.end(),
                           [&](int32_t rec) { return TrimRight(Entry(rec).FileName) == w.file; });
    ASSERT_NE(it, records.end());
    PackageRecord e = Entry(*it);
    // The name padded to 12 plus the 17 characters of the marker make 29, and blanks fill the
    // field to 50. The inner padding keeps the marker in the same column for short and long names.
    EXPECT_EQ(e.PackageName, PadTo(PadTo(w.file, 12) + "   < bulk load > ", 50));
    EXPECT_EQ(e.FileName, PadTo(w.file, 12));
    EXPECT_EQ(e.LabelName, PadTo("SET1", 20));
    EXPECT_EQ(e.Location, PadTo(w.location, 25));
    // Category words are lower case: PROG.EXE gives "exe", and NOTE.1 gives "1", so a digit counts
    // as an extension too.
    EXPECT_EQ(e.Categories[0], PadTo(w.extensionCategory, 16));
    // The label is lowered here as well, while LabelName above keeps SET1 as it was typed.
    EXPECT_EQ(e.Categories[1], PadTo("set1", 16));
    for (std::size_t c = 2; c < CategoryCount; ++c)
      EXPECT_EQ(e.Categories[c], std::string(16, ' '));
    EXPECT_EQ(e.Stamp, static_cast<int32_t>(Stamp1995));
    EXPECT_EQ(e.FromDiskette, 1);
    EXPECT_EQ(e.Reserved1, 0);
    EXPECT_EQ(e.Reserved2, 0);
    EXPECT_EQ(e.DescriptionLink, 0);
    EXPECT_EQ(e.HardwareLink, 0);
  }
  // The extension and the label became category words.
  for (const char* word : {"exe", "txt", "set1"}) {
    // The seek takes the key by reference, so the comparison after it looks at what the seek left
    // there: the word itself has to come back.
    std::string key = PadTo(word, 16);
    IndexCursor at;
    CategorySeek(at, key);
    EXPECT_EQ(TrimRight(key), word);
  }
}

// Two widths meet here: the label field holds 20 characters, a category 16. The 22 typed
// characters are first cut to "Utilities Vol 12 of ", and the category then keeps "utilities vol
// 12".
TEST_F(BulkLoad, LongLabelIsCutOnlyInItsCategory) {
  Table({{"A.TXT", "A:\\"}});
  Diskette.DiskLabel = "Utilities Vol 12 of 20";  // as the field gives it: at most 20 characters
  Diskette.DiskLabel = CutTo(Diskette.DiskLabel, 20);
  LoadDatabase(0);
  PackageRecord e = Entry(ListRecords(2).at(0));
  EXPECT_EQ(e.LabelName, "Utilities Vol 12 of ");
  EXPECT_EQ(e.Categories[1], "utilities vol 12");
}

TEST_F(BulkLoad, LoadDatabaseRefusesWithoutLabelAndSkipsUnselected) {
  // No label: message 32, nothing added, the file list stays for another try.
  Table({{"A.TXT", "A:\\"}, {"B.TXT", "A:\\"}});
  // With no key scripted, the message waits until the script runs out, so false means the load
  // stopped to tell the user something.
  EXPECT_FALSE(Finishes([] { LoadDatabase(5); }));
  EXPECT_TRUE(ScreenShows("Diskette Label can not be blank")) << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();
  // One key answers the message on the second try, which lets the call return and its result be
  // checked.
  backend.Key(' ');
  int32_t r = 0;
  ASSERT_TRUE(Finishes([&] { r = LoadDatabase(5); }));
  // A refused load hands back its argument and keeps both files in the table, so the user can
  // enter a label and load again.
  EXPECT_EQ(r, 5);
  EXPECT_EQ(Diskette.FileCount, 2);
  EXPECT_EQ(Entries(), 0);

  // Every file unselected: nothing added, r comes back, the list and label are gone.
  Diskette.FileTable[1].Selected = Diskette.FileTable[2].Selected = 0;
  // Here the label is present and only the selection is empty. That counts as a completed load, so
  // unlike the refusal above it clears the list and the label.
  Diskette.DiskLabel = "SET1";
  EXPECT_EQ(LoadDatabase(5), 5);
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(Diskette.FileCount, 0);
  EXPECT_EQ(Diskette.DiskLabel, "");
}

// Time is read from the backend's virtualMs counter. A MessageDelay of 0 is the quick setting and
// has to keep the window from holding up the load for a full second.
TEST_F(BulkLoad, LoadingWindowStaysASecondUnlessQuick) {
  for (int32_t delay : {250, 0}) {
    SCOPED_TRACE(delay);
    Program.MessageDelay = delay;
    Table({{"A.TXT", "A:\\"}});
    Diskette.DiskLabel = "L";
    uint64_t start = backend.virtualMs;
    LoadDatabase(0);
    uint64_t took = backend.virtualMs - start;
    if (delay > 0)
      EXPECT_GE(took, 1000u);
    else
      EXPECT_LT(took, 1000u);
  }
}

// The comparison runs one way: a recent label that begins with the new text causes the question.
// DISK1 after DISK10 asks, DISK10 after DISK1 does not. An accepted label goes to the front of the
// recent ones; a refused one is not recorded.
TEST_F(BulkLoad, RecentLabelsWarnOnlyWhenOneBeginsWithTheText) {
  struct Step {
    const char* label;
    const char* answer;  // nullptr: no question may be asked
    bool result;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // Expected recent labels, newest first; the unused places are filled up below.
    std::vector<std::string> recent;
  };
  const std::vector<Case> cases = {
      {"DISK1 then DISK10: no warning",
       {{"DISK1", nullptr, true}, {"DISK10", nullptr, true}},
       {"DISK10", "DISK1"}},
      {"DISK10 then DISK1: warning, Yes",
       {{"DISK10", nullptr, true}, {"DISK1", "y", true}},
       {"DISK1", "DISK10"}},
      {"DISK10 then DISK1: warning, No",
       {{"DISK10", nullptr, true}, {"DISK1", "n", false}},
       {"DISK10"}},
      {"Esc answers No", {{"SET1", nullptr, true}, {"SET1", "\x1B", false}}, {"SET1"}},
      {"case counts", {{"DISK1", nullptr, true}, {"disk1", nullptr, true}}, {"disk1", "DISK1"}},
      {"blank is refused with its message", {{"", " ", false}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts without recent labels, otherwise a label left by the case before could
    // raise the question.
    BulkChoices.RecentLabels.fill("");
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.label);
      if (s.answer) backend.Keys(s.answer);
      // Starting from the opposite of the expected value means that only the call's own answer can
      // make the comparison pass.
      bool result = !s.result;
      ASSERT_TRUE(Finishes([&] { result = CheckDuplicateLabel(s.label); }));
      EXPECT_EQ(result, s.result);
      // An unread key would mean that the question or message it was meant for did not appear.
      EXPECT_TRUE(backend.ScriptDone());
    }
    std::vector<std::string> recent = c.recent;
    // Grows the expected list with empty strings to the full size of the recent labels, so places
    // that should be empty are checked too.
    recent.resize(RecentLabelCount);
    EXPECT_EQ(
        std::vector<std::string>(BulkChoices.RecentLabels.begin(), BulkChoices.RecentLabels.end()),
        recent);
  }

  // The question, and the message for a blank text.
  BulkChoices.RecentLabels.fill("");
  // The match sits in the last of the ten places, so the search has to go through all of them to
  // find it.
  BulkChoices.RecentLabels[9] = "DISK10";
  EXPECT_FALSE(Finishes([] { CheckDuplicateLabel("DISK"); }));
  EXPECT_TRUE(ScreenShows("WARNING! Duplicate Label Name, use again?")) << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();
  EXPECT_FALSE(Finishes([] { CheckDuplicateLabel(""); }));
  EXPECT_TRUE(ScreenShows("Diskette Label can not be blank"));
  while (WindowStackDepth() > 0) PopScreen();

  // Eleven labels: the oldest is dropped.
  BulkChoices.RecentLabels.fill("");
  // No label in this series is the beginning of an earlier one, so none raises the question and no
  // keys are needed.
  for (int i = 1; i <= 11; ++i) ASSERT_TRUE(CheckDuplicateLabel("L" + std::to_string(i) + "X"));
  // Each label pushes the others one place down: after eleven, place 0 holds L11X, place 9 holds
  // L2X and L1X is gone.
  EXPECT_EQ(BulkChoices.RecentLabels[0], "L11X");
  EXPECT_EQ(BulkChoices.RecentLabels[9], "L2X");
}

TEST_F(BulkLoad, LabelDialog) {
  struct Case {
    const char* what;
    const char* before;
    Script keys;
    const char* after;
  };
  // DISK10 is a recent label in every case, so DISK1 raises the warning and DISK2 does not. In the
  // case answered with No, DISK1 is still in the field when key 25 is sent; the expected DISK2,
  // not DISK1DISK2, shows that the old text was removed first.
  const std::vector<Case> cases = {
      {"typed and accepted", "", [](ScriptedBackend& b) { b.Keys("Games 3").Key(13); }, "Games 3"},
      {"Esc empties the label", "OLD", [](ScriptedBackend& b) { b.Key(27); }, ""},
      {"a blank label is refused and editing goes on", "",
       [](ScriptedBackend& b) { b.Key(13).Key(' ').Keys("X").Key(13); }, "X"},
      {"No to the warning goes on editing", "",
       [](ScriptedBackend& b) { b.Keys("DISK1").Key(13).Key('n').Key(25).Keys("DISK2").Key(13); },
       "DISK2"},
      {"Yes to the warning takes the label", "",
       [](ScriptedBackend& b) { b.Keys("DISK1").Key(13).Key('y'); }, "DISK1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BulkChoices.RecentLabels.fill("");
    BulkChoices.RecentLabels[0] = "DISK10";
    Diskette.DiskLabel = c.before;
    c.keys(backend);
    ASSERT_TRUE(Finishes(EditLabelName));
    EXPECT_EQ(Diskette.DiskLabel, c.after);
    // Messages and warnings open above the dialog, and both ways out, Enter and Esc, have to close
    // every window again.
    EXPECT_EQ(WindowStackDepth(), 0);
  }

  Diskette.DiskLabel = "OLD";
  // No keys are given, so the dialog stays on the screen and its layout can be examined after the
  // script has run out.
  EXPECT_FALSE(Finishes(EditLabelName));
  EXPECT_EQ(Text(11, 16, 11), "Label Name:");
  EXPECT_EQ(Attr(11, 16), Palette[36]);
  EXPECT_EQ(Text(24, 16, 20), FieldText("OLD", 20));
  EXPECT_EQ(Attr(24, 16), Palette[21]);
  // Frame corners in the DOS character set: 0xDA at the upper left and 0xD9 at the lower right, so
  // the box reaches from column 7, row 14 to column 49, row 18.
  EXPECT_EQ(static_cast<uint8_t>(Text(7, 14, 1)[0]), 0xDA);
  EXPECT_EQ(static_cast<uint8_t>(Text(49, 18, 1)[0]), 0xD9);
}

TEST_F(BulkLoad, AutomaticModeLoadsEveryFileFoundAndCleansUp) {
  File("INSTALL.BAT");
  File("README.TXT");
  File("GAMES/CHESS.TXT");
  File("GAMES/NOTES");
  File("GAMES/ARCADE/PINBALL.TXT");
  backend.Keys("SAMPLE1").Key(13);
  int32_t r = 0;
  ASSERT_TRUE(Finishes([&] { r = AutomaticMode(3); }));
  EXPECT_TRUE(backend.ScriptDone());
  std::vector<int32_t> records = ListRecords(2);
  // Five files are on the diskette, but NOTES has no extension and is not taken, which leaves
  // four.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(r, *std::max_element(records.begin(), records.end()));
  ExpectInEveryList(records);
  EXPECT_EQ(FileNamesInCatalogue(),
            (std::vector<std::string>{"CHESS.TXT", "INSTALL.BAT", "PINBALL.TXT", "README.TXT"}));
  for (int32_t rec : records) EXPECT_EQ(Entry(rec).LabelName, PadTo("SAMPLE1", 20));
  EXPECT_EQ(Diskette.FileCount, 0);
  EXPECT_EQ(Diskette.DiskLabel, "");
  // The label dialog inside the mode records its label, and the load that follows clears DiskLabel
  // but not the recent ones.
  EXPECT_EQ(BulkChoices.RecentLabels[0], "SAMPLE1");
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
  EXPECT_EQ(WindowStackDepth(), 0);
  // XXXXX is the test directory of the readiness check; it must not remain on the user's diskette.
  EXPECT_FALSE(DiskHas("XXXXX"));

  // With an extension filter only those files are loaded.
  BulkChoices.ExtensionFilter = "BAT";
  backend.Keys("SAMPLE2").Key(13);
  ASSERT_TRUE(Finishes([&] { r = AutomaticMode(r); }));
  // Four entries from the first run plus INSTALL.BAT make five. The same file is loaded a second
  // time under the new label; nothing merges the two.
  EXPECT_EQ(Entries(), 5);
  EXPECT_EQ(TrimRight(Entry(r).FileName), "INSTALL.BAT");
  EXPECT_EQ(TrimRight(Entry(r).LabelName), "SAMPLE2");
}

// Every case runs twice: once without an answer, to see which message stops the mode, and once
// with a key for it, to see that the mode then returns cleanly with its argument.
TEST_F(BulkLoad, AutomaticModeStopsWithItsMessages) {
  struct Case {
    const char* what;
    std::function<void(BulkLoad&)> prepare;
    Script toMessage;  // keys up to the message
    const char* message;
    const char* recent;  // RecentLabels[0] once the message is up
  };
  const std::vector<Case> cases = {
      {"drive not ready: no label is asked", [](BulkLoad&) { SetDriveRoot('A', ""); },
       [](ScriptedBackend&) {}, "Requested floppy drive is not ready", ""},
      {"empty diskette: the label is still asked and kept", [](BulkLoad&) {},
       [](ScriptedBackend& b) { b.Keys("EMPTY1").Key(13); }, "File List is Empty", "EMPTY1"},
      {"Esc in the label dialog", [](BulkLoad& t) { t.File("A.TXT"); },
       [](ScriptedBackend& b) { b.Key(27); }, "Diskette Label can not be blank", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left files behind or taken the drive away, so the directory is
    // rebuilt and A: is set again before each case.
    std::filesystem::remove_all(disk_);
    std::filesystem::create_directories(disk_);
    SetDriveRoot('A', disk_);
    c.prepare(*this);
    // The script ends on the message...
    BulkChoices.RecentLabels.fill("");
    c.toMessage(backend);
    EXPECT_FALSE(Finishes([] { AutomaticMode(9); }));
    EXPECT_TRUE(ScreenShows(c.message)) << ScriptedBackend::Dump();
    EXPECT_EQ(BulkChoices.RecentLabels[0], c.recent);
    while (WindowStackDepth() > 0) PopScreen();
    // The first run was cut off at its message and may not have reached its own return to the old
    // directory, so the starting point is set again.
    ASSERT_EQ(DosChDir("C:\\WORK"), 0);
    // ...and once the message is answered the mode returns what it got, having loaded nothing.
    BulkChoices.RecentLabels.fill("");
    c.toMessage(backend);
    backend.Key(' ');
    int32_t r = 0;
    ASSERT_TRUE(Finishes([&] { r = AutomaticMode(9); }));
    EXPECT_EQ(r, 9);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(Diskette.FileCount, 0);
    EXPECT_EQ(Diskette.DiskLabel, "");
    EXPECT_EQ(CurrentDir(), "C:\\WORK");
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

TEST_F(BulkLoad, ManualModeMenuDrawsItsStepsAndHelp) {
  // The menu opens on the step remembered in ManualStep, here Edit Label Name, which also decides
  // which help text is shown.
  BulkChoices.ManualStep = 3;
  EXPECT_FALSE(Finishes([] { ManualMode(0); }));
  EXPECT_EQ(static_cast<uint8_t>(Text(46, 5, 1)[0]), 0xDA);
  EXPECT_EQ(static_cast<uint8_t>(Text(66, 10, 1)[0]), 0xD9);
  EXPECT_EQ(Attr(46, 5), Palette[14]);
  const char* labels[] = {" Grab All Files  ", " Pick & Choose   ", " Edit Label Name ",
                          " Load Database   "};
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    bool lit = step == 3;
    EXPECT_EQ(Text(48, 5 + step, 17), labels[step - 1]);
    EXPECT_EQ(Attr(48, 5 + step), Palette[lit ? 12 : 10]);
    // Labels begin with a blank, so column 49 holds the first letter. That is the hot letter, with
    // colours of its own: 13 in the highlighted line, 11 in the others.
    EXPECT_EQ(Attr(49, 5 + step), Palette[lit ? 13 : 11]);
    EXPECT_EQ(Attr(50, 5 + step), Palette[lit ? 12 : 10]);
  }
  EXPECT_TRUE(ScreenShows("Enter the label name for the diskette"));
}

// Steps 1 to 4 stand on rows 6 to 9, so a click on row 9 means Load Database. Each script runs dry
// inside the menu or the step it started, and the remembered step and the screen are then
// examined.
TEST_F(BulkLoad, ManualModeKeysAndClicks) {
  struct Case {
    const char* what;
    Script keys;  // the script ends inside the menu or in the step it ran
    uint8_t step;
    const char* shown;  // text the step shows, or nullptr when only the menu is up
  };
  const std::vector<Case> cases = {
      {"Up from the first step wraps to the last", [](ScriptedBackend& b) { b.Extended(ScanUp); },
       4, nullptr},
      {"Down from the last step wraps to the first",
       [](ScriptedBackend& b) { b.Extended(ScanUp).Extended(ScanDown); }, 1, nullptr},
      {"a letter that is no step does nothing", [](ScriptedBackend& b) { b.Key('x'); }, 1, nullptr},
      {"a hot letter runs its step", [](ScriptedBackend& b) { b.Key('p'); }, 2,
       "File List is Empty"},
      {"Enter runs the highlighted step",
       [](ScriptedBackend& b) { b.Extended(ScanDown).Extended(ScanDown).Key(13); }, 3,
       "Label Name:"},
      {"a click on another step only highlights it", [](ScriptedBackend& b) { b.Click(50, 9); }, 4,
       nullptr},
      {"a click on the highlighted step runs it",
       [](ScriptedBackend& b) { b.Click(50, 9).Click(60, 9); }, 4, "File List is Empty"},
      {"G prompts for the diskette", [](ScriptedBackend& b) { b.Key('g'); }, 1,
       "Insert diskette into drive A:\\"},
      {"a held button does nothing",
       [](ScriptedBackend& b) { b.MouseMove(50, 9).MouseDown().Wait(1500); }, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BulkChoices.ManualStep = 1;
    c.keys(backend);
    EXPECT_FALSE(Finishes([] { ManualMode(0); }));
    EXPECT_EQ(BulkChoices.ManualStep, c.step);
    if (c.shown) {
      EXPECT_TRUE(ScreenShows(c.shown)) << ScriptedBackend::Dump();
    } else {
      // One window is the menu alone; a step that had been started would have opened another.
      EXPECT_EQ(WindowStackDepth(), 1);
    }
    while (WindowStackDepth() > 0) PopScreen();
    // The last case leaves the button down. The release is queued and then read until the script
    // ends, so the pressed state does not reach what follows.
    backend.MouseUp();
    Finishes([] { ReadKeyCode(); });
  }
  // Esc and a click off the steps (outside the menu, or in its box beside the labels) leave
  // it, the step kept for the next time.
  for (Script leave : {Script([](ScriptedBackend& b) { b.Extended(ScanDown).Key(27); }),
                       Script([](ScriptedBackend& b) { b.Extended(ScanDown).Click(10, 20); }),
                       Script([](ScriptedBackend& b) { b.Extended(ScanDown).Click(65, 7); })}) {
    // The box spans columns 46 to 66 and the labels 48 to 64, so the click at column 65 is inside
    // the frame but on no step.
    BulkChoices.ManualStep = 1;
    leave(backend);
    int32_t r = 0;
    ASSERT_TRUE(Finishes([&] { r = ManualMode(12); }));
    EXPECT_EQ(r, 12);
    EXPECT_EQ(BulkChoices.ManualStep, 2);
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

// The root is scanned before SUB, so ONE.TXT is the first line in Pick & Choose and the one that
// Del unselects. TWO.TXT and THREE.TXT remain to be loaded.
TEST_F(BulkLoad, ManualModeRunsTheStepsInAnyOrder) {
  File("ONE.TXT");
  File("TWO.TXT");
  File("SUB/THREE.TXT");
  // Grab (any key for the prompt), label, Pick & Choose unselecting the first, load, leave.
  backend.Key('g')
      .Key(' ')
      .Key('e')
      .Keys("SET1")
      .Key(13)
      .Key('p')
      .Extended(ScanDel)
      .Key(13)
      .Key('l')
      .Key(27);
  int32_t r = 0;
  ASSERT_TRUE(Finishes([&] { r = ManualMode(4); }));
  EXPECT_TRUE(backend.ScriptDone());
  std::vector<int32_t> records = ListRecords(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(FileNamesInCatalogue(), (std::vector<std::string>{"THREE.TXT", "TWO.TXT"}));
  EXPECT_EQ(r, *std::max_element(records.begin(), records.end()));
  ExpectInEveryList(records);
  EXPECT_EQ(Diskette.FileCount, 0);
  EXPECT_EQ(Diskette.DiskLabel, "");
  // A hot letter also moves the highlight, so the step remembered is the last one run, Load
  // Database.
  EXPECT_EQ(BulkChoices.ManualStep, 4);
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
  EXPECT_EQ(WindowStackDepth(), 0);

  // The list and the label survive leaving the menu; only a load clears them.
  backend.Key('g').Key(' ').Key('e').Keys("SET2").Key(13).Key(27);
  // Leaving with Esc after the scan and the label must not lose them; the next call starts with
  // the load and relies on both.
  ASSERT_TRUE(Finishes([&] { r = ManualMode(r); }));
  EXPECT_EQ(Diskette.FileCount, 3);
  EXPECT_EQ(Diskette.DiskLabel, "SET2");
  backend.Key('l').Key(27);
  ASSERT_TRUE(Finishes([&] { r = ManualMode(r); }));
  // Two entries from before and three new ones: the second scan selects every file again, ONE.TXT
  // included.
  EXPECT_EQ(Entries(), 5);
  EXPECT_EQ(Diskette.FileCount, 0);
}

TEST_F(BulkLoad, ManualModeLoadNeedsALabelAndFiles) {
  File("ONE.TXT");
  struct Case {
    const char* what;
    Script keys;
    const char* message;
  };
  // In the first case both the files and the label are missing, and the message about the files
  // appears, so the file list is tested before the label.
  const std::vector<Case> cases = {
      {"nothing scanned", [](ScriptedBackend& b) { b.Key('l'); }, "File List is Empty"},
      {"Esc in the label dialog empties the label",
       [](ScriptedBackend& b) {
         b.Key('g').Key(' ').Key('e').Keys("SET1").Key(13).Key('e').Key(27).Key('l');
       },
       "Diskette Label can not be blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFileTable();
    c.keys(backend);
    EXPECT_FALSE(Finishes([] { ManualMode(0); }));
    EXPECT_TRUE(ScreenShows(c.message)) << ScriptedBackend::Dump();
    EXPECT_EQ(Entries(), 0);
    while (WindowStackDepth() > 0) PopScreen();
  }

  // All files unselected: the load adds nothing and returns what it got, and still clears.
  ClearFileTable();
  // SET1 was recorded by the case above. Left there, it would raise the duplicate question, and
  // the scripted keys would answer that instead of running the load.
  BulkChoices.RecentLabels.fill("");
  backend.Key('g').Key(' ').Key('p').Key('-').Key(13).Key('e').Keys("SET1").Key(13).Key('l').Key(
      27);
  int32_t r = 0;
  ASSERT_TRUE(Finishes([&] { r = ManualMode(6); }));
  EXPECT_EQ(r, 6);
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(Diskette.FileCount, 0);
  EXPECT_EQ(Diskette.DiskLabel, "");
}

}  // namespace
}  // namespace disklore::testing

namespace disklore::testing {
namespace {

// Kept outside the test so that the handler, a lambda without captures, can set it.
bool stopHandlerRan = false;

// A stop request (SIGTERM, a closed terminal) that arrives while the scan or the load runs
// ends the loop at once; the next wait for input then runs the stop handler and ends.
TEST_F(BulkLoad, AStopRequestEndsScanAndLoadAndThenTheProgram) {
  // Three directories of ten files give 30, enough for a stop to fall in the middle of the scan
  // and of the load.
  for (int d = 0; d < 3; ++d)
    for (int f = 0; f < 10; ++f)
      File("DIR" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT");
  // stopAtCheck names the check at which the backend raises the stop request, counted from the
  // start of the test; later uses therefore add to stopChecks.
  backend.stopAtCheck = 8;
  ScanDiskette("A:\\", "");
  EXPECT_TRUE(backend.stopRequested);
  EXPECT_LT(Diskette.FileCount, 30);
  EXPECT_EQ(WindowStackDepth(), 0);

  backend.stopRequested = false;
  // Takes back both the request and its trigger, so the second scan runs to the end and finds all
  // 30 files for the load.
  backend.stopAtCheck = 0;
  ScanDiskette("A:\\", "");
  ASSERT_EQ(Diskette.FileCount, 30);
  Diskette.DiskLabel = "STOPPED";
  backend.stopAtCheck = backend.stopChecks + 5;
  LoadDatabase(0);
  // The entries written before the stop stay in the catalogue; the load ends early and undoes
  // nothing.
  EXPECT_GT(Entries(), 0);
  EXPECT_LT(Entries(), 30);
  int loaded = Entries();

  // Automatic Mode asks for no label after a stopped scan and loads nothing; the menu's wait
  // for the next key then saves (the handler) and ends with 0.
  backend.stopRequested = false;
  backend.stopAtCheck = backend.stopChecks + 3;
  stopHandlerRan = false;
  backend.onStop = [] { stopHandlerRan = true; };
  // No keys are scripted, so a label dialog would make this fail; the mode has to return by itself
  // after the stopped scan.
  ASSERT_TRUE(Finishes([] { AutomaticMode(0); }));
  EXPECT_EQ(Entries(), loaded);
  // Stopping the loop and ending the program are separate steps: the request is still pending
  // here, and the handler waits for the next read of a key.
  EXPECT_FALSE(stopHandlerRan);
  EXPECT_FALSE(ScreenShows("Label Name:"));
  try {
    ReadKeyCode();
    // Reached only if the read returned normally; the expected way out is the ProgramEnded
    // exception.
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_TRUE(stopHandlerRan);
}

}  // namespace
}  // namespace disklore::testing
