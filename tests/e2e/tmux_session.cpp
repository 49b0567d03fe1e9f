#include "tmux_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace disklore::e2e {

namespace {
// Makes one shell word of any text: a single quote closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'. Each shell that reads the command takes off one
// level, so nested commands are quoted once per shell.
std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}
// Together with the process id this gives each session its own name, also when several test
// programs run at once.
int counter = 0;

// Every directory a test makes is removed when its process ends, so a test that fails half
// way (an ASSERT returns early) leaves no catalogue home behind.
struct MadeDirs {
  std::vector<std::string> dirs;
  ~MadeDirs() {
    std::error_code ignored;
    // The error_code form reports failures without throwing, which a destructor must not do; a
    // directory the test has already removed is no error.
    for (const std::string& d : dirs) std::filesystem::remove_all(d, ignored);
  }
};
MadeDirs madeDirs;
}  // namespace

std::string BinaryDir() {
  // The environment variable wins over the directory compiled in.
  const char* d = std::getenv("DISKLORE_TEST_BIN");
  return d ? d : DISKLORE_BINARY_DIR;
}

std::string MakeTempDir() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/disklore-e2e-XXXXXX";
  char* d = mkdtemp(tmpl);
  if (!d) return "";
  madeDirs.dirs.push_back(d);
  return d;
}

// Gives the command's exit status, or -1 when it could not be started or was ended by a signal.
// Only standard output is captured, so callers that want the error text add 2>&1.
int RunCommand(const std::string& cmd, std::string* output) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf{};
  std::string out;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  if (output) *output = out;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string NewCatalogueHome() {
  std::string home = MakeTempDir();
  if (home.empty() || RunCommand(BinaryDir() + "/disklore-init " + home + " >/dev/null") != 0)
    return {};
  return home;
}

TmuxSession::TmuxSession(const std::string& workDir, const std::string& command,
                         const std::vector<std::string>& env) {
  // The name is also the tmux socket (-L), so every session can call itself "main" and kill-server
  // ends no other session.
  name_ = "disklore-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  statusFile_ = "/tmp/" + name_ + ".status";
  // A status file left by an earlier process with the same id would make WaitExit report an end
  // that has not happened.
  std::remove(statusFile_.c_str());
  std::string envs;
  for (const auto& e : env) envs += "export " + Quote(e) + "; ";
  // The status must be written straight after the command, before anything else changes $?. The
  // sleep keeps the pane, and with it the last screen, for 30 seconds after the program ends.
  std::string inner = "cd " + Quote(workDir) + " && export LANG=C.UTF-8 TERM=xterm-256color; " +
                      envs + command + "; echo $? > " + Quote(statusFile_) + "; sleep 30";
  // With /dev/null as its configuration tmux ignores the user's own settings. The inner text is
  // quoted twice: once for the sh -c that runs it and once for the shell behind popen.
  std::string cmd = "tmux -L " + name_ + " -f /dev/null new-session -d -s main -x 80 -y 25 " +
                    Quote("sh -c " + Quote(inner)) + " && tmux -L " + name_ +
                    " set -g status off >/dev/null";
  RunCommand(cmd);
}

TmuxSession::~TmuxSession() {
  RunCommand("tmux -L " + name_ + " kill-server 2>/dev/null");
  std::remove(statusFile_.c_str());
}

void TmuxSession::SendKeys(const std::string& keys) {
  std::string before = Screen();
  SendKeysNow(keys);
  AwaitEffect(before);
}

void TmuxSession::SendKeysNow(const std::string& keys) {
  RunCommand("tmux -L " + name_ + " send-keys -t main " + keys);
}

void TmuxSession::SendText(const std::string& literal) {
  std::string before = Screen();
  RunCommand("tmux -L " + name_ + " send-keys -t main -l " + Quote(literal));
  AwaitEffect(before);
}

// Bytes typed into the pane's terminal that the program there has not read yet; 0 when that
// cannot be told.
int TmuxSession::UnreadInput() {
  if (tty_.empty()) {
    RunCommand("tmux -L " + name_ + " display -p -t main '#{pane_tty}'", &tty_);
    while (!tty_.empty() && (tty_.back() == '\n' || tty_.back() == ' ')) tty_.pop_back();
  }
  int fd = open(tty_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  int unread = 0;
  if (ioctl(fd, FIONREAD, &unread) != 0) unread = 0;
  close(fd);
  return unread;
}

// Keys just sent: waits until the program has read them and the screen shows what it made of
// them, that is until the screen differs from what it was before them and two looks in a row
// agree. For a key that changes nothing to be seen the wait ends once the key is read and the
// screen has stayed as it was for a moment.
void TmuxSession::AwaitEffect(const std::string& before) {
  constexpr auto Step = std::chrono::milliseconds(10);
  constexpr int QuietLooks = 8;  // unchanged after the read: nothing to be seen
  constexpr int MaxLooks = 300;  // hang guard: the program may be busy or gone
  std::string last = before;
  int quiet = 0;
  for (int i = 0; i < MaxLooks; ++i) {
    std::this_thread::sleep_for(Step);
    std::string now = Screen();
    const bool read = UnreadInput() == 0;
    if (read && now != before && now == last) return;
    quiet = read && now == before ? quiet + 1 : 0;
    if (quiet >= QuietLooks) return;
    last = std::move(now);
  }
}

std::string TmuxSession::Screen() {
  std::string out;
  RunCommand("tmux -L " + name_ + " capture-pane -p -t main", &out);
  return out;
}

std::string TmuxSession::ScreenWithColours() {
  std::string out;
  RunCommand("tmux -L " + name_ + " capture-pane -e -p -t main", &out);
  return out;
}

bool TmuxSession::WaitFor(const std::string& text, int maxSeconds) {
  for (int i = 0; i < maxSeconds * 10; ++i) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool TmuxSession::WaitGone(const std::string& text, int maxSeconds) {
  // A failed capture gives an empty screen, so text also counts as gone once the session itself
  // has ended.
  for (int i = 0; i < maxSeconds * 10; ++i) {
    if (Screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int TmuxSession::WaitExit(int maxSeconds) {
  for (int i = 0;; ++i) {
    std::ifstream f(statusFile_);
    int status;
    // The shell creates the file before echo fills it; reading an empty file fails here and is
    // tried again. The file is looked at before the limit is, so a limit of 0 means one look
    // without a pause.
    if (f >> status) return status;
    if (i >= maxSeconds * 10) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void TmuxSession::Resize(int cols, int rows) {
  RunCommand("tmux -L " + name_ + " resize-window -t main -x " + std::to_string(cols) + " -y " +
             std::to_string(rows));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void TmuxSession::PipeOutput(const std::string& file) {
  // The inner quotes protect the file name in the shell that tmux starts for cat, the outer ones
  // the whole command in popen's shell.
  RunCommand("tmux -L " + name_ + " pipe-pane -O -t main " + Quote("cat >> " + Quote(file)));
}

namespace {
// A process's state letter and parent from /proc/PID/stat ("pid (comm) state ppid ...", where
// the command may hold blanks and parentheses); false when the process is not there.
bool ReadStat(int pid, char& state, int& ppid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The last parenthesis ends the command name even if the name holds one: "7 (a) b) S 1" gives
  // state S and parent 1.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  return bool(rest >> state >> ppid);
}

std::vector<int> ChildrenOf(int parent) {
  std::vector<int> kids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    char state;
    int ppid;
    // A process may end between the listing and this read; ReadStat then returns false and it is
    // passed over.
    if (ReadStat(std::stoi(name), state, ppid) && ppid == parent) kids.push_back(std::stoi(name));
  }
  return kids;
}

std::string CommandName(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
  std::string comm;
  std::getline(f, comm);
  return comm;
}
}  // namespace

// The program is a descendant of the pane's shell; how many shells stand between depends on
// which shell tmux starts and whether it execs its last command, so the tree is searched for
// the process that runs the program itself.
std::string TmuxSession::ProgramPid() {
  std::string shellPid;
  RunCommand("tmux -L " + name_ + " display -p -t main '#{pane_pid}'", &shellPid);
  // tmux ends its answer with a newline, which would fail the digits check that guards stoi.
  while (!shellPid.empty() && (shellPid.back() == '\n' || shellPid.back() == ' '))
    shellPid.pop_back();
  if (shellPid.empty() || shellPid.find_first_not_of("0123456789") != std::string::npos) return {};
  const int root = std::stoi(shellPid);
  for (int attempt = 0; attempt < 50; ++attempt) {
    // The walk starts again from the pane's shell on each attempt, as the tree may have grown
    // since the last one. The name must match whole, so disklore-init is not taken for the
    // program.
    std::vector<int> todo{root};
    while (!todo.empty()) {
      int pid = todo.back();
      todo.pop_back();
      if (CommandName(pid) == "disklore") return std::to_string(pid);
      for (int kid : ChildrenOf(pid)) todo.push_back(kid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

bool ProcessGone(int pid) {
  char state;
  int ppid;
  // A zombie keeps its /proc entry until its parent collects it, so a missing entry alone would
  // not do as the sign of an end.
  return !ReadStat(pid, state, ppid) || state == 'Z' || state == 'X';
}

// Shell exit statuses are never negative, so -1 from a single look means that no status has been
// written yet.
bool TmuxSession::Alive() { return WaitExit(0) < 0; }

}  // namespace disklore::e2e
