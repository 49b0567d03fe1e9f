#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace disklore {

namespace {

struct PrinterTarget {
  bool isCommand = true;
  std::vector<std::string> argv;  // command and arguments
  std::string path;               // file
};

PrinterTarget Target() {
  PrinterTarget t;
  const char* v = std::getenv("DISKLORE_PRINTER");
  std::string spec = (v && *v) ? v : "|lp";
  if (spec[0] != '|') {
    t.isCommand = false;
    t.path = spec;
    return t;
  }
  std::string word;
  for (std::size_t i = 1; i <= spec.size(); ++i) {
    if (i == spec.size() || spec[i] == ' ') {
      if (!word.empty()) t.argv.push_back(word);
      word.clear();
    } else {
      word.push_back(spec[i]);
    }
  }
  return t;
}

bool CommandExists(const std::string& cmd) {
  if (cmd.empty()) return false;
  if (cmd.find('/') != std::string::npos) return access(cmd.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + cmd).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The job that is open: where it goes and how it stands. ResetJob starts the next one from
// this record's defaults once the last has let go of its output and its command.
struct PrintJob {
  int outFd = -1;
  pid_t child = -1;
  bool childEnded = false;  // reaped; childStatus holds how it ended
  int childStatus = 0;
  bool jobFailed = false;  // a write of the job that is open failed
  bool pipeOut = false;    // the output is a pipe (the command's, or a named pipe)
  bool wantRoom = false;   // the last write found the pipe full
  int64_t fileStart = -1;  // what a printer file held before the job
};
PrintJob Job;

// How long a command that was stopped has to end before it is killed.
constexpr int TerminateGraceMs = 2000;

// Opens the printer file for appending, without ever blocking: a named pipe nobody reads
// answers "not there" at once, one whose reader stops reading takes no more.
int OpenPrinterFile(const std::string& path, bool create) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
  int fd;
  do fd = open(path.c_str(), flags, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The status test of a file that is not there yet: it could be made when its directory can
// be written. The test itself makes nothing.
bool PrinterFileCanBeMade(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(dir.c_str(), W_OK | X_OK) == 0;
}

void ReapIfEnded() {
  if (Job.child <= 0 || Job.childEnded) return;
  pid_t got;
  while ((got = waitpid(Job.child, &Job.childStatus, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == Job.child || got < 0) Job.childEnded = true;
}

void ResetJob() { Job = PrintJob{}; }

// Bytes given to the pipe that its reader has not read.
std::size_t Unread() {
  int n = 0;
  if (!Job.pipeOut || Job.outFd < 0 || ioctl(Job.outFd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

bool OpenOutput() {
  if (Job.outFd >= 0) return true;
  PrinterTarget t = Target();
  if (!t.isCommand) {
    Job.outFd = OpenPrinterFile(t.path, true);
    if (Job.outFd < 0) return false;
    struct stat st;
    if (fstat(Job.outFd, &st) == 0) {
      Job.pipeOut = S_ISFIFO(st.st_mode);
      if (S_ISREG(st.st_mode)) Job.fileStart = st.st_size;
    }
    return true;
  }
  if (t.argv.empty()) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    posix_spawn_file_actions_adddup2(&fa, devnull, 1);
    posix_spawn_file_actions_adddup2(&fa, devnull, 2);
  }
  // The program ignores SIGINT and SIGPIPE; the command must not inherit that (a print
  // command that cannot be stopped, or writes on into a closed pipe).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  for (auto& a : t.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&Job.child, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[0]);
  if (devnull >= 0) close(devnull);
  if (rc != 0) {
    close(fds[1]);
    Job.child = -1;
    return false;
  }
  Job.outFd = fds[1];
  fcntl(Job.outFd, F_SETFL, fcntl(Job.outFd, F_GETFL) | O_NONBLOCK);
  Job.pipeOut = true;
  signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

uint8_t HostPrinterStatus() {
  PrinterTarget t = Target();
  if (t.isCommand)
    return (!t.argv.empty() && CommandExists(t.argv[0])) ? PrinterReady : PrinterNotConnected;
  int fd = OpenPrinterFile(t.path, false);
  if (fd < 0)
    return errno == ENOENT && PrinterFileCanBeMade(t.path) ? PrinterReady : PrinterNotConnected;
  close(fd);
  return PrinterReady;
}

bool HostPrinterWrite(std::string_view bytes, std::size_t& taken) {
  taken = 0;
  Job.wantRoom = false;
  if (Job.jobFailed) return false;
  if (!OpenOutput()) {
    Job.jobFailed = true;
    return false;
  }
  while (taken < bytes.size()) {
    ssize_t n = write(Job.outFd, bytes.data() + taken, bytes.size() - taken);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        Job.wantRoom = true;
        return true;
      }
      // The command has gone or the file failed: the job is over, and the next print starts
      // afresh instead of failing on a dead descriptor.
      HostPrinterAbandonJob();
      Job.jobFailed = true;
      return false;
    }
    taken += static_cast<std::size_t>(n);
  }
  return true;
}

void HostPrinterWait(int ms) {
  if (ms <= 0) return;
  struct pollfd p = {Job.outFd, POLLOUT, 0};
  bool onPipe = Job.outFd >= 0 && Job.wantRoom;
  while (poll(onPipe ? &p : nullptr, onPipe ? 1 : 0, ms) < 0 && errno == EINTR) {
  }
}

PrinterEnd HostPrinterEndJob(std::size_t& unread) {
  unread = 0;
  if (Job.jobFailed) {
    Job.jobFailed = false;  // reported once; the job was let go of when it failed
    return PrinterEnd::Failed;
  }
  if (Job.outFd < 0 && Job.child <= 0) return PrinterEnd::Done;  // no job open
  ReapIfEnded();
  if (Job.outFd >= 0) {
    unread = Unread();
    if (unread > 0 && !(Job.child > 0 && Job.childEnded)) return PrinterEnd::Busy;
    // A command that ended with bytes unread did not take the job.
    bool ok = unread == 0;
    unread = 0;
    if (close(Job.outFd) != 0 && errno != EINTR) ok = false;
    Job.outFd = -1;
    if (!ok) {
      HostPrinterAbandonJob();
      return PrinterEnd::Failed;
    }
  }
  if (Job.child > 0) {
    ReapIfEnded();
    if (!Job.childEnded) return PrinterEnd::Busy;
    // The command has the whole job once its input ends; its exit status tells whether it
    // took it (lp without a destination, for one, ends with an error).
    bool ok = WIFEXITED(Job.childStatus) && WEXITSTATUS(Job.childStatus) == 0;
    ResetJob();
    return ok ? PrinterEnd::Done : PrinterEnd::Failed;
  }
  ResetJob();
  return PrinterEnd::Done;
}

void HostPrinterAbandonJob() {
  if (Job.outFd >= 0) {
    if (Job.fileStart >= 0) {
      while (ftruncate(Job.outFd, Job.fileStart) != 0 && errno == EINTR) {
      }
    }
    close(Job.outFd);
  }
  if (Job.child > 0 && !Job.childEnded) {
    kill(Job.child, SIGTERM);
    for (int waited = 0; waited < TerminateGraceMs && !Job.childEnded; waited += 10) {
      ReapIfEnded();
      if (!Job.childEnded) poll(nullptr, 0, 10);
    }
    if (!Job.childEnded) {
      kill(Job.child, SIGKILL);
      while (waitpid(Job.child, &Job.childStatus, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ResetJob();
}

}  // namespace disklore
