// The fault-finding campaign: the real programs killed with SIGKILL at random moments of every
// kind of change on catalogues with tagged entries, journals with forged frames and damage in
// the middle, a FIFO in place of each home file, a printer that never reads, and single-bit
// flips in the record files. Each part prints its rows of one table: rounds, failures, and
// what the failures were. Not part of ctest (it takes minutes); run it as
//
//   build/reliability_campaign [--scale F] [--seed N] [--only PART]
//
// with PART one of kills, toolkills, journal, fifo, printer, flips (or none); --scale multiplies
// the rounds; --keep-base DIR leaves a copy of the base catalogue in DIR. Exit status 0 when no
// round failed, 1 otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/tmux_session.h"
#include "../support/catalogue_home.h"
#include "../support/journal_frames.h"
#include "../support/list_walk.h"
#include "../support/program_files.h"
#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/tag_list.h"
#include "platform/scripted_backend.h"
#include "screen/field_entry.h"
#include "store/package_store.h"

namespace disklore::campaign {
namespace {

namespace fs = std::filesystem;
using e2e::BinaryDir;
using e2e::TmuxSession;
using testing_support::Quote;
using testing_support::ReadWholeFile;

double Scale = 1.0;
std::mt19937 Rng(20270102);

int Rounds(int base) { return std::max(1, int(base * Scale + 0.5)); }
int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); }

// ---- the table ---------------------------------------------------------------------------

struct Row {
  std::string part, what;
  int rounds = 0, failures = 0;
  std::map<std::string, int> outcomes;  // "before", "after", "between", ... per round
  std::vector<std::string> notes;       // the first failures, and figures
};
std::deque<Row> Table;  // rows stay where they are while later ones are added

Row& NewRow(const std::string& part, const std::string& what) {
  Row& row = Table.emplace_back();
  row.part = part;
  row.what = what;
  return row;
}

void Fail(Row& row, const std::string& why) {
  ++row.failures;
  if (row.notes.size() < 6) row.notes.push_back("FAIL " + why);
  std::fprintf(stderr, "  %s / %s: FAIL %s\n", row.part.c_str(), row.what.c_str(), why.c_str());
}

void PrintTable() {
  std::printf("\n%-8s %-44s %7s %8s  %s\n", "part", "what", "rounds", "failures", "outcomes");
  for (const Row& r : Table) {
    std::string outcomes;
    for (const auto& [k, n] : r.outcomes) outcomes += k + " " + std::to_string(n) + "  ";
    std::printf("%-8s %-44s %7d %8d  %s\n", r.part.c_str(), r.what.c_str(), r.rounds, r.failures,
                outcomes.c_str());
    for (const std::string& n : r.notes) std::printf("%8s   %s\n", "", n.c_str());
  }
}

// ---- running the tools -------------------------------------------------------------------

struct ToolRun {
  int status = -1;       // exit status; -1 killed or ended by a signal
  long peakRssKb = 0;    // of the process itself
  bool blocked = false;  // still running at the time limit (then killed)
  double ms = 0;
  std::string output;  // stdout and stderr
};

// Runs a built program with arguments, stdin from /dev/null. killAfterMs >= 0: SIGKILL then.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                int killAfterMs = -1, int limitMs = 15000) {
  ToolRun run;
  char outName[] = "/tmp/disklore-campaign-out-XXXXXX";
  const int out = mkstemp(outName);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<std::string> all{BinaryDir() + "/" + program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  auto elapsed = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  int status = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    const double now = elapsed();
    if (killAfterMs >= 0 && now >= killAfterMs) {
      kill(pid, SIGKILL);
      killAfterMs = -1;
    } else if (now >= limitMs) {
      run.blocked = true;
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  run.ms = elapsed();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakRssKb = usage.ru_maxrss;
  close(out);
  run.output = ReadWholeFile(outName);
  unlink(outName);
  return run;
}

std::string CopyHome(const std::string& from) {
  std::string to = e2e::MakeTempDir();
  e2e::RunCommand("cp -a " + Quote(from) + "/. " + Quote(to) + "/");
  return to;
}

std::string FirstLine(const std::string& s) {
  std::string line = s.substr(0, s.find('\n'));
  return line.size() > 110 ? line.substr(0, 110) : line;
}

// ---- the catalogue as the next start finds it ----------------------------------------------

struct State {
  int check = -1;    // disklore-check before the journal is replayed (it applies it in memory)
  int recheck = -1;  // and after the replay and a close
  std::string report;
  std::multiset<std::string> entries;    // every field and both texts
  std::multiset<std::string> tags;       // the Tag List file's names after the replay
  std::vector<std::string> tagProblems;  // tags whose record holds another entry, or none
};

std::string Trim(const std::string& s) { return TrimRight(s); }

std::string TextLines(const EditorBuffer& b) {
  std::string s;
  for (int k = 1; k <= LastUsedLine(b); ++k) s += Trim(b.Lines[std::size_t(k - 1)]) + "/";
  return s;
}

// Opens the catalogue in this process as the program's start does (the journal replayed, the
// Tag List file renewed by it), reads every entry and the Tag List file as the replay left it
// (before the start's own dropping of stale tags), and closes it again.
State ReadState(const std::string& home) {
  State s;
  s.check = e2e::RunCommand(BinaryDir() + "/disklore-check " + Quote(home) + " 2>&1", &s.report);
  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  Program.DebugMode = false;
  Program.EditorEnabled = true;
  try {
    testing_support::OpenCatalogueLayers();
  } catch (...) {
    s.report += "\n(open threw)";
    return s;
  }
  if (IoStatus != 0) {
    s.report += "\n(open failed " + std::to_string(IoStatus) + ")";
    return s;
  }
  std::map<int32_t, std::string> tagTextOf;
  const int32_t count = EntryCount();
  for (int32_t r : testing_support::WalkedNumbers(1, std::size_t(count) + 1)) {
    PackageRecord e;
    ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
    std::string id = Trim(e.FileName) + "|" + Trim(e.PackageName) + "|" + Trim(e.LabelName) + "|" +
                     Trim(e.Location) + "|";
    for (const std::string& c : e.Categories) id += Trim(c) + ",";
    id += "|" + std::to_string(e.FromDiskette) + "|" + TextLines(Editors.Description) + "|" +
          TextLines(Editors.Hardware);
    s.entries.insert(id);
    tagTextOf[r] = Trim(EntryTagText(r));
  }
  const std::string tagFile = ReadWholeFile(home + "/DISKLORE.TAG");
  const auto* bytes = reinterpret_cast<const uint8_t*>(tagFile.data());
  for (std::size_t off = 0; off + TagEntrySize <= tagFile.size(); off += TagEntrySize) {
    const int32_t r = GetI32(bytes, off);
    if (r == 0) continue;
    const std::string name = Trim(GetPString(bytes, off + 4, TagNameWidth));
    s.tags.insert(name);
    auto it = tagTextOf.find(r);
    if (it == tagTextOf.end())
      s.tagProblems.push_back("tag '" + name + "' names record " + std::to_string(r) +
                              ", which holds no entry");
    else if (it->second != name)
      s.tagProblems.push_back("tag '" + name + "' names record " + std::to_string(r) +
                              ", which holds '" + it->second + "'");
  }
  CloseDatabase();
  s.recheck = e2e::RunCommand(BinaryDir() + "/disklore-check " + Quote(home) + " 2>&1");
  return s;
}

// Entries and tags before and after a change, for the table.
std::string Sizes(const State& before, const State& after) {
  return "entries " + std::to_string(before.entries.size()) + " -> " +
         std::to_string(after.entries.size()) + ", tags " + std::to_string(before.tags.size()) +
         " -> " + std::to_string(after.tags.size());
}

template <class T>
bool Within(const std::multiset<T>& x, const std::multiset<T>& lo, const std::multiset<T>& hi) {
  // lo <= x <= hi as multisets.
  for (const T& v : lo)
    if (x.count(v) < lo.count(v)) return false;
  for (const T& v : x)
    if (x.count(v) > hi.count(v)) return false;
  return true;
}

template <class T>
std::multiset<T> Both(const std::multiset<T>& a, const std::multiset<T>& b, bool unite) {
  std::multiset<T> out;
  std::set<T> keys(a.begin(), a.end());
  keys.insert(b.begin(), b.end());
  for (const T& k : keys) {
    std::size_t n = unite ? std::max(a.count(k), b.count(k)) : std::min(a.count(k), b.count(k));
    for (std::size_t i = 0; i < n; ++i) out.insert(k);
  }
  return out;
}

// One round's verdict: the catalogue checks clean before and after the replay, every tag
// names its own entry, and entries and tags are the state before or after the change (for
// a change made of several journalled steps: between the two, nothing lost, nothing foreign).
void Judge(Row& row, const State& before, const State& after, const State& got, bool atomic,
           const std::string& when) {
  ++row.rounds;
  if (got.check != 0 || got.recheck != 0) {
    ++row.outcomes["damaged"];
    return Fail(row, when + ": check " + std::to_string(got.check) + "/" +
                         std::to_string(got.recheck) + ": " + FirstLine(got.report));
  }
  if (!got.tagProblems.empty()) {
    ++row.outcomes["tag elsewhere"];
    return Fail(row, when + ": " + got.tagProblems.front());
  }
  const bool isBefore = got.entries == before.entries, isAfter = got.entries == after.entries;
  // Between: every entry the two share is there, nothing that neither holds, and as many
  // entries as one of them or a number between (a relabelled entry is neither's alone).
  const std::size_t fewest = std::min(before.entries.size(), after.entries.size());
  const std::size_t most = std::max(before.entries.size(), after.entries.size());
  const bool between = Within(got.entries, Both(before.entries, after.entries, false),
                              Both(before.entries, after.entries, true)) &&
                       got.entries.size() >= fewest && got.entries.size() <= most;
  const bool tagsBetween =
      Within(got.tags, Both(before.tags, after.tags, false), Both(before.tags, after.tags, true));
  if (isBefore && isAfter && got.tags == before.tags && got.tags == after.tags)
    ++row.outcomes["as before and after"];
  else if (isBefore && got.tags == before.tags)
    ++row.outcomes["before"];
  else if (isAfter && got.tags == after.tags)
    ++row.outcomes["after"];
  else if (!atomic && between && tagsBetween)
    ++row.outcomes["between"];
  else {
    ++row.outcomes["wrong"];
    return Fail(row, when + ": entries " + std::to_string(got.entries.size()) + " (before " +
                         std::to_string(before.entries.size()) + ", after " +
                         std::to_string(after.entries.size()) + "), tags " +
                         std::to_string(got.tags.size()) + " (before " +
                         std::to_string(before.tags.size()) + ", after " +
                         std::to_string(after.tags.size()) + ")" +
                         (isBefore || isAfter ? ", the tags of neither" : ""));
  }
}

// ---- the base catalogue ------------------------------------------------------------------

constexpr int SmallEntries = 14;  // labels A01 ...: first in label order, all tagged
constexpr int BigEntries = 400;   // label BIG: the tools' renames and removes
constexpr int LoadFiles = 240;    // the medium that Bulk Load and disklore-load read

PackageRecord Entry(const std::string& name, const std::string& file, const std::string& label,
                    const std::string& location, const std::string& category) {
  PackageRecord r;
  r.PackageName = FieldText(name, int(PackageNameWidth));
  r.FileName = FieldText(file, int(FileNameWidth));
  r.LabelName = FieldText(label, int(LabelNameWidth));
  r.Location = FieldText(location, int(LocationWidth));
  r.Categories[0] = FieldText(category, int(CategoryWidth));
  for (std::size_t i = 1; i < CategoryCount; ++i)
    r.Categories[i] = FieldText("", int(CategoryWidth));
  r.Stamp = 0x1C6F5A20;  // 15 March 1994, 11:17
  return r;
}

void SetLines(EditorBuffer& b, const std::vector<std::string>& lines) {
  ClearBuffer(b);
  for (std::size_t i = 0; i < lines.size() && i < b.Lines.size(); ++i)
    b.Lines[i] = FitLine(lines[i]);
}

// A catalogue of small entries (all tagged) and one big diskette (six of its entries
// tagged), with free records left by removed entries, so that a New reuses one.
std::string MakeBaseHome() {
  std::string home = e2e::NewCatalogueHome();
  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  Program.DebugMode = false;
  Program.EditorEnabled = true;
  testing_support::OpenCatalogueLayers();
  ClearTagList();
  std::vector<int32_t> spare;
  for (int i = 0; i < SmallEntries + 3; ++i) {
    PackageRecord e = Entry("Tool " + std::to_string(i), "T" + std::to_string(i) + ".ZIP",
                            "A" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                            "\\UTIL\\" + std::to_string(i), i % 2 ? "util" : "game");
    SetLines(Editors.Description, {"The tool number " + std::to_string(i), "second line of it"});
    SetLines(Editors.Hardware, {i % 3 ? "any PC" : ""});
    const int32_t r = AddEntry(e, Editors.Description, Editors.Hardware);
    if (i < SmallEntries)
      TagList[std::size_t(TagSlotOf(0))] = {r, EntryTagText(r)};
    else
      spare.push_back(r);
  }
  for (int i = 0; i < BigEntries; ++i) {
    PackageRecord e = Entry("Big part " + std::to_string(i), "B" + std::to_string(i) + ".DAT",
                            "BIG", "\\DATA\\" + std::to_string(i % 7), "data");
    SetLines(Editors.Description, {i % 5 ? "" : "Part " + std::to_string(i) + " of the big one"});
    SetLines(Editors.Hardware, {});
    const int32_t r = AddEntry(e, Editors.Description, Editors.Hardware);
    if (i % 67 == 0 && TagSlotOf(0) != 0) TagList[std::size_t(TagSlotOf(0))] = {r, EntryTagText(r)};
  }
  for (int32_t r : spare) RemoveEntry(r);
  CloseDatabase();
  return home;
}

std::string MakeMedium(const std::string& prefix) {
  std::string disk = e2e::MakeTempDir();
  for (int d = 0; d < 4; ++d) {
    std::string dir = disk + "/DIR" + std::to_string(d);
    fs::create_directory(dir);
    for (int i = 0; i < LoadFiles / 4; ++i)
      std::ofstream(dir + "/" + prefix + std::to_string(d) + "_" + std::to_string(i) + ".TXT")
          << "x";
  }
  return disk;
}

// ---- kills in the program ----------------------------------------------------------------

bool KillPid(const std::string& pid) {
  if (pid.empty()) return false;
  const int p = std::stoi(pid);
  ::kill(pid_t(p), SIGKILL);
  for (int i = 0; i < 200 && !e2e::ProcessGone(p); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return e2e::ProcessGone(p);
}

// A change made in the program: `prepare` brings it to the key that makes the change (false:
// the screen was not as expected), `commit` sends that key without waiting, `done` waits
// for the change to have been made (in the reference run).
struct ProgramChange {
  std::string what;
  std::function<bool(TmuxSession&)> prepare;
  std::string commitKey;
  std::function<bool(TmuxSession&)> done;
  bool atomic;  // one journalled change (else many, each whole)
};

bool Welcome(TmuxSession& t) {
  if (!t.WaitFor("Welcome to Disk-Lore!")) return false;
  t.SendKeys("Enter");
  return t.WaitFor("UnTag All");
}

// From the Files menu to the question that saves a new entry on label A00.
bool NewEntryForm(TmuxSession& t) {
  t.SendKeys("n");
  if (!t.WaitFor("Enter New Information")) return false;
  t.SendKeys("f");
  if (!t.WaitFor("Enter *.* to use File Finder")) return false;
  t.SendText("new.zip");
  t.SendKeys("Tab");
  t.SendText("\\NEW");
  t.SendKeys("Tab");
  t.SendText("A00");
  t.SendKeys("Tab");
  t.SendText("fresh tool");
  t.SendKeys("Escape");
  if (!t.WaitFor("Press D or H to explode text windows")) return false;
  t.SendKeys("s");
  return t.WaitFor("Save new program ?");
}

// From the Files menu, the first entry in label order (tagged) removed; the screen goes on
// to the entry before it, the last of the list.
bool RemoveFirstEntry(TmuxSession& t) {
  t.SendKeys("r");
  if (!t.WaitFor("Select Record to Remove")) return false;
  t.SendKeys("r");
  if (!t.WaitFor("Remove this plant ?")) return false;
  t.SendKeys("y");
  if (!t.WaitFor("B99.DAT")) return false;
  t.SendKeys("Escape");
  return t.WaitFor("UnTag All");
}

std::vector<ProgramChange> ProgramChanges() {
  auto newSaved = [](TmuxSession& t) { return t.WaitGone("Save new program ?"); };
  std::vector<ProgramChange> kinds;
  kinds.push_back({"New (into a freed record)", NewEntryForm, "y", newSaved, true});
  kinds.push_back({"Alter (package name of a tagged entry)",
                   [](TmuxSession& t) {
                     t.SendKeys("a");
                     if (!t.WaitFor("Select Record to Alter")) return false;
                     t.SendKeys("a");
                     if (!t.WaitFor("Alter existing Program")) return false;
                     t.SendKeys("f");
                     if (!t.WaitFor("Enter *.* to use File Finder")) return false;
                     t.SendKeys("Tab");
                     t.SendKeys("Tab");
                     t.SendKeys("Tab");
                     t.SendKeys("C-y");
                     t.SendText("renamed tool");
                     t.SendKeys("Escape");
                     if (!t.WaitFor("Press D or H to explode text windows, F")) return false;
                     t.SendKeys("s");
                     return t.WaitFor("Save altered program ?");
                   },
                   "y", [](TmuxSession& t) { return t.WaitFor("Renamed tool"); }, true});
  kinds.push_back({"Remove (a tagged entry)",
                   [](TmuxSession& t) {
                     t.SendKeys("r");
                     if (!t.WaitFor("Select Record to Remove")) return false;
                     t.SendKeys("r");
                     return t.WaitFor("Remove this plant ?");
                   },
                   "y", [](TmuxSession& t) { return t.WaitFor("B99.DAT"); }, true});
  kinds.push_back({"New into the record of a removed tagged entry",
                   [](TmuxSession& t) { return RemoveFirstEntry(t) && NewEntryForm(t); }, "y",
                   newSaved, true});
  kinds.push_back({"Save & Continue (after a Remove)",
                   [](TmuxSession& t) {
                     if (!RemoveFirstEntry(t)) return false;
                     t.SendKeys("F3");
                     return t.WaitFor("Save files to disk ?");
                   },
                   "y", [](TmuxSession& t) { return t.WaitGone("Save files to disk ?"); }, true});
  kinds.push_back({"Save & Quit (after a Remove)",
                   [](TmuxSession& t) {
                     if (!RemoveFirstEntry(t)) return false;
                     t.SendKeys("F4");
                     return t.WaitFor("Do you want to quit ?");
                   },
                   "Y", [](TmuxSession& t) { return t.WaitExit() == 0; }, true});
  kinds.push_back({"Bulk Load (240 files)",
                   [](TmuxSession& t) {
                     t.SendKeys("Escape");
                     if (!t.WaitGone("UnTag All")) return false;
                     t.SendKeys("b");
                     if (!t.WaitFor("Automatic Mode")) return false;
                     t.SendKeys("a");
                     if (!t.WaitFor("Label Name:")) return false;
                     t.SendText("LOADED");
                     return true;
                   },
                   "Enter", [](TmuxSession& t) { return t.WaitFor(" loaded", 60); }, false});
  return kinds;
}

// The journal's last change of contents or size, in ns.
int64_t JournalStamp(const std::string& home) {
  struct stat st {};
  if (stat((home + "/DISKLORE.JNL").c_str(), &st) != 0) return 0;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + st.st_size;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Each kind: the state before (the program killed at the key, before sending it) and after
// (the change made whole), timed from the key to the journal's first write and to the end;
// then rounds killed at random within twice the first write's time (the whole change for
// one of many journalled steps).
void ProgramKills(const std::string& base, const std::string& medium) {
  const std::vector<std::string> env{"DISKLORE_DRIVE_A=" + medium};
  const std::string command = BinaryDir() + "/disklore quick";
  for (const ProgramChange& kind : ProgramChanges()) {
    Row& row = NewRow("kill", kind.what);
    State before, after;
    double firstWriteMs = -1, changeMs = 0;
    bool prepared = true;
    for (bool commit : {false, true}) {
      std::string home = CopyHome(base);
      TmuxSession t(home, command, env);
      if (!Welcome(t) || !kind.prepare(t)) {
        Fail(row, "reference run: screen not as expected:\n" + t.Screen());
        prepared = false;
        break;
      }
      const std::string pid = t.ProgramPid();
      if (commit) {
        const int64_t stamp = JournalStamp(home);
        const auto start = std::chrono::steady_clock::now();
        t.SendKeysNow(kind.commitKey);
        while (JournalStamp(home) == stamp && MsSince(start) < 5000)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        firstWriteMs = MsSince(start);
        if (!kind.done(t)) {
          Fail(row, "reference run: the change did not end:\n" + t.Screen());
          prepared = false;
          break;
        }
        changeMs = MsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      KillPid(pid);
      const State& got = (commit ? after : before) = ReadState(home);
      if (got.check != 0) Fail(row, "reference run left a damaged catalogue: " + got.report);
    }
    if (!prepared) continue;
    const int maxDelay = kind.atomic ? int(firstWriteMs * 2) + 5 : int(changeMs * 1.1);
    const int rounds = Rounds(kind.atomic ? 14 : 10);
    for (int round = 0; round < rounds; ++round) {
      const int delay = Uniform(0, maxDelay);
      std::string home = CopyHome(base);
      {
        TmuxSession t(home, command, env);
        if (!Welcome(t) || !kind.prepare(t)) {
          ++row.rounds;
          Fail(row, "round " + std::to_string(round) + ": screen not as expected");
          continue;
        }
        const std::string pid = t.ProgramPid();
        t.SendKeysNow(kind.commitKey);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (!KillPid(pid)) {
          ++row.rounds;
          Fail(row, "the program did not end on SIGKILL");
          continue;
        }
      }
      Judge(row, before, after, ReadState(home), kind.atomic,
            "killed " + std::to_string(delay) + " ms after the key");
      fs::remove_all(home);
    }
    row.notes.push_back("journal's first write " + std::to_string(int(firstWriteMs)) +
                        " ms after the key, change shown " + std::to_string(int(changeMs)) +
                        " ms; kills within 0.." + std::to_string(maxDelay) + " ms; " +
                        Sizes(before, after));
  }
}

// ---- kills in the tools ------------------------------------------------------------------

struct ToolChange {
  std::string what, program;
  std::vector<std::string> args;  // after --home DIR
  bool atomic;                    // one journalled change (a medium), else one per entry
};

// The big diskette as it is now: half of its files still there, some new ones.
std::string ChangedBigMedium() {
  std::string disk = e2e::MakeTempDir();
  for (int d = 0; d < 7; ++d) fs::create_directories(disk + "/DATA/" + std::to_string(d));
  for (int i = 0; i < BigEntries / 2; ++i)
    std::ofstream(disk + "/DATA/" + std::to_string(i % 7) + "/B" + std::to_string(i) + ".DAT")
        << "x";
  for (int i = 0; i < 40; ++i) std::ofstream(disk + "/DATA/N" + std::to_string(i) + ".DAT") << "y";
  return disk;
}

void ToolKills(const std::string& base, const std::string& medium) {
  const std::string changed = ChangedBigMedium();
  const std::vector<ToolChange> kinds = {
      {"disklore-load --replace (200 kept, 200 gone, 40 new)",
       "disklore-load",
       {"--replace", "--label", "BIG", changed},
       true},
      {"disklore-label --rename (400 entries)",
       "disklore-label",
       {"--yes", "--rename", "BIG", "HUGE"},
       false},
      {"disklore-label --remove (400 entries)",
       "disklore-label",
       {"--yes", "--remove", "BIG"},
       false},
      {"disklore-load (240 files)", "disklore-load", {"--label", "TOOLLOAD", medium}, true},
  };
  for (const ToolChange& kind : kinds) {
    Row& row = NewRow("kill", kind.what);
    const State before = ReadState(CopyHome(base));
    std::string refHome = CopyHome(base);
    std::vector<std::string> args{"--home", refHome};
    args.insert(args.end(), kind.args.begin(), kind.args.end());
    const ToolRun ref = RunTool(kind.program, args);
    if (ref.status != 0)
      Fail(row,
           "reference run: status " + std::to_string(ref.status) + ": " + FirstLine(ref.output));
    const State after = ReadState(refHome);
    if (after.entries == before.entries) Fail(row, "the reference run changed nothing");
    const int rounds = Rounds(30);
    for (int round = 0; round < rounds; ++round) {
      const int delay = Uniform(0, int(ref.ms * 1.1));
      std::string home = CopyHome(base);
      args[1] = home;
      const ToolRun run = RunTool(kind.program, args, delay);
      Judge(
          row, before, after, ReadState(home), kind.atomic,
          "killed at " + std::to_string(delay) + " ms (status " + std::to_string(run.status) + ")");
      fs::remove_all(home);
    }
    row.notes.push_back("whole run " + std::to_string(int(ref.ms)) + " ms; " +
                        Sizes(before, after));
  }

  // Killed twice: a rename killed half way, then the program's start that replays what its
  // journal holds killed at a random moment; the next start finds the rename's before, after
  // or a step between, as after one kill.
  Row& row = NewRow("kill", "start-up replay killed (after a killed rename)");
  const std::vector<std::string> rename = {"--yes", "--rename", "BIG", "HUGE"};
  const State before = ReadState(CopyHome(base));
  std::string refHome = CopyHome(base);
  std::vector<std::string> args{"--home", refHome};
  args.insert(args.end(), rename.begin(), rename.end());
  const ToolRun ref = RunTool("disklore-label", args);
  const State after = ReadState(refHome);
  int replays = 0;
  for (int round = 0; round < Rounds(14); ++round) {
    std::string home = CopyHome(base);
    args[1] = home;
    RunTool("disklore-label", args, Uniform(int(ref.ms * 0.2), int(ref.ms * 0.9)));
    replays += fs::exists(home + "/DISKLORE.JNL");
    const int delay = Uniform(0, 250);
    {
      TmuxSession t(home, BinaryDir() + "/disklore quick");
      // The program starts as soon as tmux has made its pane.
      const std::string pid = t.ProgramPid();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      if (!KillPid(pid)) Fail(row, "the program did not end on SIGKILL");
    }
    Judge(row, before, after, ReadState(home), false,
          "start killed at " + std::to_string(delay) + " ms");
    fs::remove_all(home);
  }
  row.notes.push_back(std::to_string(replays) +
                      " rounds left a journal to replay; starts killed within 0..250 ms");
}

// ---- damaged journals --------------------------------------------------------------------

// A home whose journal holds several committed changes: the program killed after two of them.
std::string HomeWithJournal(const std::string& base, std::string& screen) {
  std::string home = CopyHome(base);
  TmuxSession t(home, BinaryDir() + "/disklore quick");
  auto fail = [&] {
    screen = t.Screen();
    return std::string();
  };
  if (!Welcome(t)) return fail();
  t.SendKeys("r");
  if (!t.WaitFor("Select Record to Remove")) return fail();
  for (const char* next : {"B99.DAT", "B98.DAT"}) {
    t.SendKeys("r");
    if (!t.WaitFor("Remove this plant ?")) return fail();
    t.SendKeys("y");
    if (!t.WaitFor(next)) return fail();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  KillPid(t.ProgramPid());
  return home;
}

std::string WrapperPath;  // this program, which measures the program's peak memory

// Each journal damaged or forged is refused by every program, changing no file, in memory
// bounded by the files; a tail torn as a crash tears it is left out and the rest used.
void JournalDamage(const std::string& base) {
  std::string screen;
  const std::string journalled = HomeWithJournal(base, screen);
  if (journalled.empty()) {
    Fail(NewRow("journal", "setting up"), "no journal could be made:\n" + screen);
    return;
  }
  const Bytes journal = [&] {
    std::string s = ReadWholeFile(journalled + "/DISKLORE.JNL");
    return Bytes(s.begin(), s.end());
  }();
  const std::vector<std::size_t> starts = testing_support::FrameStarts(journal);
  const int32_t db1Records =
      int32_t(fs::file_size(journalled + "/DISKLORE.DB1") / PackageRecordSize);
  struct Case {
    std::string what;
    Bytes bytes;
    bool refused;
  };
  using testing_support::WithForgedFrame;
  std::vector<Case> cases = {
      {"forged DB1 image at record 0x7FFFFFF0",
       WithForgedFrame(journal, {{0, 0x7FFFFFF0, Bytes(10, 'x')}}), true},
      {"forged DB2 image at record 2,000,000",
       WithForgedFrame(journal, {{1, 2000000, Bytes(10, 'y')}}), true},
      {"forged DX2 image at record 1,000,000",
       WithForgedFrame(journal, {{3, 1000000, Bytes(10, 'z')}}), true},
      {"forged DB1 image one record past the end",
       WithForgedFrame(journal, {{0, db1Records + 1, Bytes(10, 'x')}}), true},
      {"forged Tag List image of 20 records",
       WithForgedFrame(journal, {{JournalSideFile, 20, Bytes(10, 'x')}}), true},
  };
  if (starts.size() >= 3) {
    Bytes middle = journal;
    middle[starts[0] + JournalFrameHeadSize + 3] ^= 0x10;  // the first frame's payload
    cases.push_back(
        {"first of " + std::to_string(starts.size() - 1) + " frames damaged", middle, true});
  }
  // A crash while the next frame was written: its first bytes after the last whole frame (the
  // files never saw its change, which is written only after the frame is durable).
  Bytes torn = WithForgedFrame(journal, {{0, 1, Bytes(10, 'x')}});
  torn.resize(starts.back() + 30);
  cases.push_back({"a frame torn at the end (accepted)", torn, false});
  for (const Case& c : cases) {
    Row& row = NewRow("journal", c.what);
    const std::string home = CopyHome(journalled);
    std::ofstream(home + "/DISKLORE.JNL", std::ios::binary | std::ios::trunc)
        << testing_support::AsText(c.bytes);
    std::map<std::string, uintmax_t> sizes;
    for (const auto& f : fs::directory_iterator(home)) sizes[f.path().filename()] = f.file_size();
    long peak = 0;
    std::string figures = "peak MB:";
    auto tool = [&](const std::string& name, const std::string& program,
                    std::vector<std::string> args, int want, const std::string& says) {
      ++row.rounds;
      ToolRun run = RunTool(program, args);
      peak = std::max(peak, run.peakRssKb);
      figures += " " + name + " " + std::to_string(run.peakRssKb / 1024);
      if (run.status != want || run.output.find(says) == std::string::npos)
        Fail(row, program + " status " + std::to_string(run.status) + ": " + FirstLine(run.output));
    };
    if (c.refused) {
      tool("check", "disklore-check", {home}, 1, "DISKLORE.JNL");
      tool("rebuild", "disklore-check", {"--rebuild", home}, 2, "DISKLORE.JNL");
      tool("export", "disklore-export", {"--home", home, "--json", "-"}, 2, "damaged");
      tool("find", "disklore-find", {"--home", home, "*.ZIP"}, 2, "damaged");
      tool("label", "disklore-label", {"--home", home, "--yes", "--rename", "BIG", "HUGE"}, 2,
           "damaged");
      tool("load", "disklore-load", {"--home", home, "--label", "X", home + "/../"}, 2, "damaged");
    } else {
      tool("check", "disklore-check", {home}, 0, "");
      tool("export", "disklore-export", {"--home", home, "--json", "-"}, 0, "");
    }
    // The program: the fatal screen names the journal; its peak memory by the wrapper.
    ++row.rounds;
    {
      const std::string rss = home + ".rss";
      TmuxSession t(home, Quote(WrapperPath) + " --peak-rss " + Quote(rss) + " " +
                              Quote(BinaryDir() + "/disklore") + " quick");
      const bool shown = t.WaitFor(c.refused ? "DISKLORE.JNL" : "Welcome to Disk-Lore!", 20);
      const std::string seen = t.Screen();
      if (c.refused) {
        t.SendKeys("Enter");
      } else {
        t.SendKeys("Enter");
        t.SendKeys("F4");
        t.WaitFor("Do you want to quit ?");
        t.SendKeys("Y");
      }
      const int status = t.WaitExit(10);
      const long kb = std::atol(ReadWholeFile(rss).c_str());
      peak = std::max(peak, kb);
      figures += " disklore " + std::to_string(kb / 1024);
      if (!shown || (c.refused && seen.find("damaged") == std::string::npos) ||
          status != (c.refused ? 1 : 0))
        Fail(row, "the program, status " + std::to_string(status) + ":\n" + seen);
      fs::remove(rss);
    }
    if (c.refused)
      for (const auto& [name, size] : sizes)
        if (fs::exists(home + "/" + name) && fs::file_size(home + "/" + name) != size)
          Fail(row, name + " changed from " + std::to_string(size) + " to " +
                        std::to_string(fs::file_size(home + "/" + name)) + " bytes");
    if (peak > 64 * 1024) Fail(row, "peak memory " + std::to_string(peak / 1024) + " MB");
    row.notes.push_back(figures);
    ++row.outcomes[row.failures ? "wrong" : c.refused ? "refused" : "accepted"];
  }
}

// ---- FIFOs -------------------------------------------------------------------------------

void Fifos(const std::string& base, const std::string& medium) {
  const std::vector<std::string> files = {
      "DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2", "DISKLORE.DX3",
      "DISKLORE.DX4", "DISKLORE.CFG", "DISKLORE.TAG", "DISKLORE.NPD", "DISKLORE.M01",
      "DISKLORE.M02", "SLIST.DTA",    "DISKLORE.JNL"};
  Row& row = NewRow("fifo", "a FIFO for each of 13 home files, 6 programs");
  std::map<std::string, int> refused;
  for (const std::string& file : files) {
    const std::string home = CopyHome(base);
    fs::remove(home + "/" + file);
    mkfifo((home + "/" + file).c_str(), 0644);
    const std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
        {"disklore-check", {home}},
        {"disklore-find", {"--home", home, "*.ZIP"}},
        {"disklore-export", {"--home", home, "--csv", "-"}},
        {"disklore-label", {"--home", home, "--yes", "--rename", "A01", "Z01"}},
        {"disklore-load", {"--home", home, "--label", "FIFOLOAD", medium}},
    };
    for (const auto& [program, args] : tools) {
      ++row.rounds;
      ToolRun run = RunTool(program, args, -1, 10000);
      if (run.blocked) Fail(row, program + " blocked on a FIFO " + file);
      if (run.output.find("Not a regular file") != std::string::npos) ++refused[program];
    }
    // The program: it starts or refuses, and Save & Quit (which writes the settings, the Tag
    // List and the NotePad) ends it.
    ++row.rounds;
    {
      TmuxSession t(home, BinaryDir() + "/disklore quick");
      bool shown = false;
      for (int i = 0; i < 100 && !shown; ++i) {
        const std::string s = t.Screen();
        shown = s.find("Welcome to Disk-Lore!") != std::string::npos ||
                s.find("Not a regular file") != std::string::npos || !t.Alive();
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!shown) {
        Fail(row, "disklore shows nothing with a FIFO " + file);
        continue;
      }
      if (t.Screen().find("Not a regular file") != std::string::npos) ++refused["disklore"];
      if (t.Alive() && t.Screen().find("Welcome to Disk-Lore!") != std::string::npos) {
        t.SendKeys("Enter");
        t.SendKeys("F4");
        t.WaitFor("Do you want to quit ?", 10);
        t.SendKeys("Y");
      } else {
        t.SendKeys("Enter");
      }
      // A save that failed says so and asks whether to quit anyway.
      for (int i = 0; i < 4 && t.WaitExit(3) < 0; ++i) {
        if (t.Screen().find("Error writing") != std::string::npos)
          ++refused["disklore, \"Error writing to file\" at Save & Quit"];
        t.SendKeys(t.Screen().find("Quit anyway ?") != std::string::npos ? "Y" : "Enter");
      }
      if (t.Alive()) Fail(row, "disklore did not end with a FIFO " + file + ":\n" + t.Screen());
    }
    fs::remove_all(home);
  }
  std::string note = "refused as \"Not a regular file\":";
  for (const auto& [program, n] : refused) note += " " + program + " " + std::to_string(n);
  row.notes.push_back(note);
  ++row.outcomes[row.failures ? "blocked" : "none blocked"];
}

// ---- a printer that never reads ----------------------------------------------------------

std::vector<int> SleepChildren(int pid) {
  std::vector<int> out;
  for (const auto& p : fs::directory_iterator("/proc")) {
    const std::string name = p.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadWholeFile(p.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(sleep)") == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid);
    if (ppid == pid && state != 'Z') out.push_back(std::stoi(name));
  }
  return out;
}

void StalledPrinter(const std::string& base) {
  struct Way {
    std::string what;
    bool byKey;
  };
  for (const Way& way : {Way{"stalled printer, stopped by a key", true},
                         Way{"stalled printer, \"Printer not responding\"", false}}) {
    Row& row = NewRow("printer", way.what);
    for (int round = 0; round < Rounds(2); ++round) {
      ++row.rounds;
      const std::string home = CopyHome(base);
      TmuxSession t(home, BinaryDir() + "/disklore QUICK", {"DISKLORE_PRINTER=|sleep 30"});
      if (!Welcome(t)) {
        Fail(row, "no main menu");
        continue;
      }
      const std::string pid = t.ProgramPid();
      t.SendKeys("h");
      if (!t.WaitFor("All Program")) {
        Fail(row, "no Hard Copy menu:\n" + t.Screen());
        continue;
      }
      t.SendKeys("Enter");
      if (!t.WaitFor("Start printing?")) {
        Fail(row, "no print question:\n" + t.Screen());
        continue;
      }
      t.SendKeys("y");
      const auto start = std::chrono::steady_clock::now();
      bool asked = false;
      if (way.byKey) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Uniform(300, 1500)));
        t.SendKeys("x");
        asked = t.WaitFor("continue ?", 5);
      } else {
        asked = t.WaitFor("Printer not responding", 15);
      }
      const double askedMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      if (!asked) {
        Fail(row, "no question:\n" + t.Screen());
        continue;
      }
      const int sleepers = int(SleepChildren(std::stoi(pid)).size());
      // Stop the job: "N" to go on with a key's question, Enter (the proposed No) to the
      // printer's.
      t.SendKeys(way.byKey ? "N" : "Enter");
      if (!t.WaitFor("Printing Complete", 10) && !t.WaitFor("UnTag All", 2)) {
        Fail(row, "the job did not end:\n" + t.Screen());
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int left = int(SleepChildren(std::stoi(pid)).size());
      if (sleepers != 1 || left != 0)
        Fail(row, "printer commands while asked " + std::to_string(sleepers) + ", after " +
                      std::to_string(left));
      t.SendKeys("Enter");
      t.SendKeys("Escape");
      t.SendKeys("F4");
      if (!t.WaitFor("Do you want to quit ?")) Fail(row, "not responsive:\n" + t.Screen());
      t.SendKeys("Y");
      if (t.WaitExit() != 0) Fail(row, "Save & Quit did not end the program");
      row.notes.push_back("asked after " + std::to_string(int(askedMs)) + " ms");
      fs::remove_all(home);
    }
    ++row.outcomes[row.failures ? "frozen" : "stopped"];
  }
}

// ---- single-bit flips --------------------------------------------------------------------

// The first line of the export that a flip changed, and where in it the change begins.
std::pair<std::string, std::size_t> FirstChangedLine(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = b.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t begin = from == std::string::npos ? 0 : from + 1;
  return {b.substr(begin, b.find('\n', at) - begin), at - begin};
}

// Some characters of the line around position `at`.
std::string Around(const std::string& line, std::size_t at) {
  const std::size_t from = at > 40 ? at - 40 : 0;
  return "..." + line.substr(from, 60) + "...";
}

// Whether an exported entry holds what the store's writer never stores: a control byte, a
// middle dot (the form's blank), or a time of day with 60 or more seconds.
bool NoWriterWrites(const std::string& line) {
  if (line.find("\\u00") != std::string::npos || line.find("\u00b7") != std::string::npos ||
      line.find("\xc2\xb7") != std::string::npos)
    return true;
  const std::size_t stamp = line.find("\"stamp\": \"");
  if (stamp != std::string::npos && line.size() > stamp + 29) {
    const std::string seconds = line.substr(stamp + 27, 2);
    if (seconds >= "60" && seconds <= "99") return true;
  }
  return false;
}

// Each flip: whether the check reports damage, and whether the export shows other data. A
// flip that changes the data without a report is a fault when the changed entry holds what
// the writer never writes; a letter of a text or a Location that became another letter is
// a value the writer could have stored, which no check can tell from the user's own.
void BitFlips(const std::string& base) {
  const std::string clean = CopyHome(base);
  const ToolRun reference = RunTool("disklore-export", {"--home", clean, "--json", "-"});
  for (const std::string& file : {std::string("DISKLORE.DB1"), std::string("DISKLORE.DB2")}) {
    Row& row = NewRow("flips", "single-bit flips in " + file);
    const std::string bytes = ReadWholeFile(clean + "/" + file);
    const std::size_t recordLength = file == "DISKLORE.DB1" ? PackageRecordSize : TextRecordSize;
    int reported = 0, changed = 0, storable = 0, silent = 0, examples = 0;
    const int rounds = Rounds(150);
    for (int round = 0; round < rounds; ++round) {
      ++row.rounds;
      const std::string home = CopyHome(clean);
      // Past the header record.
      const std::size_t at = std::size_t(Uniform(int(recordLength), int(bytes.size()) - 1));
      const int bit = Uniform(0, 7);
      std::string flipped = bytes;
      flipped[at] = char(flipped[at] ^ (1 << bit));
      std::ofstream(home + "/" + file, std::ios::binary | std::ios::trunc) << flipped;
      const ToolRun check = RunTool("disklore-check", {home});
      const ToolRun exported = RunTool("disklore-export", {"--home", home, "--json", "-"});
      const bool damage = check.status != 0;
      const bool differs = exported.status != 0 || exported.output != reference.output;
      reported += damage;
      changed += differs;
      const std::string where = "byte " + std::to_string(at) + " (record " +
                                std::to_string(at / recordLength) + ", offset " +
                                std::to_string(at % recordLength) + ") bit " + std::to_string(bit);
      if (differs && !damage) {
        const auto [now, change] = FirstChangedLine(reference.output, exported.output);
        if (exported.status == 0 && !NoWriterWrites(now)) {
          ++storable;
          if (examples++ < 2)
            row.notes.push_back("storable: " + where + ": " + Around(now, change));
        } else {
          ++silent;
          Fail(row, where + ": export changed, check clean: " + Around(now, change));
        }
      }
      fs::remove_all(home);
    }
    row.outcomes["check reported"] = reported;
    row.outcomes["export changed"] = changed;
    row.outcomes["unreported, a storable value"] = storable;
    row.outcomes["unreported, never written"] = silent;
  }
}

}  // namespace

// Runs a program and writes its peak resident memory (KB) to a file: the program's own,
// for one started in a terminal.
int PeakRssWrapper(int argc, char** argv) {
  if (argc < 4) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  std::ofstream(argv[2]) << usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int Main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--peak-rss") return PeakRssWrapper(argc, argv);
  WrapperPath = fs::canonical("/proc/self/exe");
  std::string only, keepBase;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--scale")
      Scale = std::atof(argv[i + 1]);
    else if (arg == "--seed")
      Rng.seed(unsigned(std::atol(argv[i + 1])));
    else if (arg == "--only")
      only = argv[i + 1];
    else if (arg == "--keep-base")
      keepBase = argv[i + 1];
  }
  auto want = [&](const std::string& part) { return only.empty() || only == part; };
  const auto start = std::chrono::steady_clock::now();
  std::fprintf(stderr, "making the base catalogue ...\n");
  const std::string base = MakeBaseHome();
  const std::string medium = MakeMedium("F");
  if (!keepBase.empty()) {
    // For looking at the base catalogue by hand.
    fs::create_directories(keepBase);
    e2e::RunCommand("cp -a " + Quote(base) + "/. " + Quote(keepBase) + "/");
  }
  if (want("kills")) ProgramKills(base, medium);
  if (want("kills") || only == "toolkills") ToolKills(base, medium);
  if (want("journal")) JournalDamage(base);
  if (want("fifo")) Fifos(base, medium);
  if (want("printer")) StalledPrinter(base);
  if (want("flips")) BitFlips(base);
  PrintTable();
  int failures = 0;
  for (const Row& r : Table) failures += r.failures;
  std::printf("\n%d failures, %.0f s\n", failures,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return failures ? 1 : 0;
}

}  // namespace disklore::campaign

int main(int argc, char** argv) { return disklore::campaign::Main(argc, argv); }
