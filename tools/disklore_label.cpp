// disklore-label [--home DIR] [--yes] [--merge] --rename OLD NEW | --remove LABEL
// Mends a whole diskette at once: gives every entry labelled OLD the label NEW, or removes
// every entry labelled LABEL (and takes them off the Tag List). Labels are matched exactly as
// stored (trailing blanks aside). Shows what it will change and asks first unless --yes. A
// NEW that other entries already carry would make two diskettes one: refused without --merge.
// Refuses while the program holds the catalogue. Exit status 0 changed, 1 nothing changed
// (no such label, or the answer was no), 2 an error.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/tag_list.h"
#include "platform/terminal_backend.h"
#include "store/package_store.h"
#include "tool_catalogue.h"

namespace {

using namespace disklore;
using namespace disklore::tools;

// Caps only the printed list: with 25 matches, 20 are listed and "... and 5 more" follows, but all
// 25 are changed.
constexpr std::size_t EntriesShown = 20;

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: disklore-label [--home DIR] [--yes] [--merge] --rename OLD NEW\n"
               "       disklore-label [--home DIR] [--yes] --remove LABEL\n"
               "  --rename OLD NEW  give every entry labelled OLD the label NEW\n"
               "  --merge           rename also when entries labelled NEW exist already\n"
               "                    (the two diskettes become one)\n"
               "  --remove LABEL    remove every entry labelled LABEL (off the Tag List too)\n"
               "  --yes             change without asking\n"
               "  --home DIR        the catalogue's directory (default: $DISKLORE_HOME, else\n"
               "                    $XDG_DATA_HOME/disklore, else ~/.local/share/disklore)\n"
               "Labels are matched exactly, letter case included. The program must not be\n"
               "running on the catalogue. Exit status: 0 changed, 1 nothing changed, 2 an "
               "error.\n");
}

// Takes CP437 text, as labels are held after parsing, and turns it into UTF-8 for the terminal. It
// returns ExitError so that a check can print and leave in one statement; it does not close the
// catalogue, so once that is open finish must still run.
int Fail(const std::string& text) {
  std::fprintf(stderr, "disklore-label: %s\n", Cp437ToUtf8(text).c_str());
  return ExitError;
}

// One matching entry: its record number, by which the change loop finds it again, and the two
// names shown in the list.
struct Found {
  int32_t r;
  std::string file, package;
};

// Only the listed forms of yes agree. An empty line, any other word or the end of input counts as
// no, so a run with no input to read changes nothing unless --yes is given.
bool Confirmed() {
  std::printf("Go ahead? [y/N] ");
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::printf("\n");
    return false;
  }
  answer = TrimRight(answer);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

// Makes a buffer of TextLinesRead blank lines, each LineLength wide, for ReadEntry to put an
// entry's text in.
EditorBuffer TextBuffer() {
  EditorBuffer b;
  b.Capacity = TextLinesRead;
  b.Lines.assign(TextLinesRead, std::string(LineLength, ' '));
  return b;
}

}  // namespace

// The arguments are checked in full before the catalogue is opened. The function-level try catches
// a StoreError thrown outside the Guarded calls; by then the locals are gone, so finish is not run
// on that path.
int main(int argc, char** argv) try {
  std::string home = DefaultHome();
  std::string oldLabel, newLabel;
  bool rename = false, remove = false, yes = false, merge = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Tested only where an option is expected: the words after --rename, --remove and --home are
    // consumed with their option, so a label may itself look like an option.
    if (AnsweredCommonOption(arg, "disklore-label", PrintUsage)) return ExitOk;
    if (arg == "--yes" || arg == "-y") {
      yes = true;
    } else if (arg == "--merge") {
      merge = true;
    } else if (arg == "--home") {
      if (i + 1 >= argc || !*argv[i + 1]) return Fail("--home needs a directory");
      home = argv[++i];
    } else if (arg == "--rename") {
      if (i + 2 >= argc) return Fail("--rename needs the old label and the new one");
      if (rename || remove) return Fail("one --rename or --remove at a time");
      rename = true;
      // Labels are compared and measured in CP437 from here on, one byte per character: an e with
      // an acute accent is two bytes in UTF-8 but counts as one towards LabelNameWidth.
      if (!Utf8ToCp437(argv[i + 1], oldLabel) || !Utf8ToCp437(argv[i + 2], newLabel))
        return Fail("a label holds a character the catalogue cannot store");
      i += 2;
    } else if (arg == "--remove") {
      if (i + 1 >= argc) return Fail("--remove needs the label");
      if (rename || remove) return Fail("one --rename or --remove at a time");
      remove = true;
      if (!Utf8ToCp437(argv[++i], oldLabel))
        return Fail("the label holds a character the catalogue cannot store");
    } else {
      std::fprintf(stderr, "disklore-label: unknown argument %s\n", arg.c_str());
      PrintUsage(stderr);
      return ExitError;
    }
  }
  if (!rename && !remove) {
    PrintUsage(stderr);
    return ExitError;
  }
  oldLabel = TrimRight(oldLabel);
  newLabel = TrimRight(newLabel);
  if (oldLabel.empty()) return Fail("the label to look for is blank");
  if (rename && newLabel.empty()) return Fail("the new label is blank");
  if (rename && newLabel.size() > LabelNameWidth)
    return Fail("the new label is longer than " + std::to_string(LabelNameWidth) + " characters");
  // Settled before the catalogue is opened, so this answer comes even while the program holds it.
  if (rename && newLabel == oldLabel) {
    std::printf("The new label is the old one: nothing to change.\n");
    return ExitNone;
  }

  std::string message;
  // After this succeeds, every return must go through finish, which closes the catalogue.
  if (!OpenForChange(home, message)) return Fail(message);
  std::vector<Found> found;
  std::size_t alreadyNew = 0;  // entries that carry the new label now
  // All matches are gathered before anything is changed, so the list and counts shown for
  // confirmation are complete and the walk never meets entries this run has altered.
  bool ok = Guarded(
      [&] {
        EachEntry([&](int32_t r, const uint8_t* bytes) {
          const PackageRecord e = DecodeEntry(bytes);
          if (e.LabelName == oldLabel) found.push_back({r, e.FileName, e.PackageName});
          // The test of rename matters: for --remove, newLabel is empty and would match entries
          // with a blank label.
          if (rename && e.LabelName == newLabel) ++alreadyNew;
        });
      },
      message);
  // A failed close overrides the status passed in, so even a run that changed nothing then ends
  // with ExitError.
  auto finish = [&](int status) {
    std::string closing;
    if (!CloseAfterChange(closing)) {
      Fail("the catalogue could not be closed: " + closing);
      return ExitError;
    }
    return status;
  };
  if (!ok) {
    Fail(UnreadableText(home, message));
    return finish(ExitError);
  }
  if (found.empty()) {
    std::printf("%s\n", Cp437ToUtf8("No entry has the label '" + oldLabel + "'.").c_str());
    return finish(ExitNone);
  }

  int tagged = 0;
  for (const Found& f : found) tagged += IsTagged(f.r) ? 1 : 0;
  std::string what = rename ? "Rename the label '" + oldLabel + "' to '" + newLabel + "' in " +
                                  std::to_string(found.size()) + " entries:"
                            : "Remove the " + std::to_string(found.size()) + " entries labelled '" +
                                  oldLabel + "':";
  std::printf("%s\n", Cp437ToUtf8(what).c_str());
  for (std::size_t i = 0; i < found.size() && i < EntriesShown; ++i)
    std::printf("  %s\n",
                Cp437ToUtf8(PadTo(found[i].file, FileNameWidth) + "  " + found[i].package).c_str());
  if (found.size() > EntriesShown) std::printf("  ... and %zu more\n", found.size() - EntriesShown);
  if (remove && tagged > 0) std::printf("%d of them are taken off the Tag List.\n", tagged);
  // Reached only for --rename, since alreadyNew stays 0 otherwise. It comes before the question,
  // so --yes alone does not allow a merge.
  if (alreadyNew > 0) {
    std::printf("%s\n", Cp437ToUtf8("The label '" + newLabel + "' is in use already by " +
                                    std::to_string(alreadyNew) +
                                    " entries: the two diskettes would become one.")
                            .c_str());
    if (!merge) {
      std::printf("Nothing changed (--merge merges them).\n");
      return finish(ExitNone);
    }
  }
  if (!yes && !Confirmed()) {
    std::printf("Nothing changed.\n");
    return finish(ExitNone);
  }

  // Counts entries completely changed. The loop returns early when room runs out, which leaves ok
  // true, so a done below found.size() is what tells that case from a store error.
  std::size_t done = 0;
  ok = Guarded(
      [&] {
        EditorBuffer description = TextBuffer(), hardware = TextBuffer();
        for (const Found& f : found) {
          if (remove) {
            // Room is checked before the tag is dropped, so stopping here leaves this entry and
            // its tag untouched.
            if (!RoomForRemoval(f.r)) return;
            if (IsTagged(f.r)) DropTagSlot(TagSlotOf(f.r));
            RemoveEntry(f.r);
          } else {
            if (!Catalogue().DiskSpaceOk) return;
            // One journalled change per entry: an interruption leaves it under the old label
            // or the new one, never twice and never not at all.
            PackageRecord record;
            // AlterEntry is given the whole entry, so both texts are read along with the record
            // and handed back; only the label differs.
            ReadEntry(record, f.r, true, description, hardware);
            record.LabelName = newLabel;
            if (!RoomForEntry(record, description, hardware, f.r)) return;
            // The slot is looked up under the old record number, before the change can give the
            // entry another. Slot 0 stands for untagged. If entry 12 in slot 3 becomes 40,
            // TagList[3] is set to 40 with its text made anew.
            const int slot = IsTagged(f.r) ? TagSlotOf(f.r) : 0;
            // The tag follows the entry in the same change.
            AlterEntry(f.r, record, description, hardware, [slot](int32_t, int32_t now) {
              if (slot > 0) TagList[std::size_t(slot)] = {now, EntryTagText(now)};
            });
          }
          ++done;
        }
      },
      message);
  if (!ok) {
    Fail("stopped after " + std::to_string(done) + " of " + std::to_string(found.size()) +
         " entries: " + message);
    return finish(ExitError);
  }
  // With 10 matches and no room at the fourth, done is 3 and the message says "3 of 10". Running
  // the same rename again finds those 3 under the new label and so needs --merge.
  if (done < found.size()) {
    Fail("stopped after " + std::to_string(done) + " of " + std::to_string(found.size()) +
         " entries: the home drive is nearly full");
    return finish(ExitError);
  }
  // Success is reported only after the close has worked.
  int status = finish(ExitOk);
  if (status == ExitOk) std::printf("%zu entries %s.\n", done, rename ? "renamed" : "removed");
  return status;
} catch (const disklore::StoreError& error) {
  return disklore::tools::StoreErrorExit("disklore-label", error);
}
