/*
 * Wraps POSIX calls for file locks, renames, atomic saves and work done in a forked child. A save
 * runs HostAtomicBegin, then HostAtomicWrite as often as needed, then HostAtomicCommit or
 * HostAtomicAbandon, with HostAtomicFile carrying the descriptor and both names between them. The
 * temporary names share one pattern, by which RemoveStaleSaveFiles finds those a killed save left.
 * StartHostChild reuses HostAtomicWrite as a plain write loop on a pipe that FinishHostChild
 * drains.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace disklore {

HostLockState TestHostLock(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? HostLockState::Missing : HostLockState::Error;
  HostLockState state = HostLockState::Free;
  // A shared request is refused only while another open of the file holds an exclusive lock, so a
  // file with shared holders still counts as Free.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
    state = errno == EWOULDBLOCK ? HostLockState::Held : HostLockState::Error;
  else
    ::flock(fd, LOCK_UN);
  ::close(fd);
  return state;
}

int TakeHostLock(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  // The lock lasts as long as this descriptor stays open, so the caller must keep it; closing it
  // in ReleaseHostLock is what unlocks.
  return fd;
}

void ReleaseHostLock(int fd) {
  if (fd >= 0) ::close(fd);
}

bool HostRename(const std::string& from, const std::string& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

void SyncHostDirectory(const std::string& hostDir) {
  int fd = ::open(hostDir.empty() ? "." : hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int RemoveStaleSaveFiles(const std::string& hostDir) {
  const std::string dirName = hostDir.empty() ? "." : hostDir;
  DIR* dir = ::opendir(dirName.c_str());
  if (!dir) return 0;
  const std::string prefix = ".disklore-", suffix = ".tmp";
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // Prefix and suffix take 10 and 4 characters, so a name needs at least 15: ".disklore-.tmp" is
    // left alone.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // Only plain files: a directory or a link of that name is not ours to remove.
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  if (removed) SyncHostDirectory(dirName);
  return removed;
}

}  // namespace disklore

namespace disklore {

namespace {

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/b" must give "/", since cutting it at its slash would leave an empty name; "a/b" gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool HostAtomicBegin(HostAtomicFile& file, const std::string& hostPath, std::string& error) {
  file = HostAtomicFile{};
  file.target = hostPath;
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  const std::string dir = ParentOf(hostPath);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
    file.temp =
        dir + "/.disklore-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    file.fd = ::open(file.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL refuses a name that exists, and only that case moves on to the next counter value;
    // other errors would recur, so they end the search.
    if (file.fd < 0 && errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  if (file.fd < 0) {
    error = "no temporary name free";
    return false;
  }
  return true;
}

bool HostAtomicWrite(HostAtomicFile& file, std::string_view data, std::string& error) {
  while (!data.empty()) {
    ssize_t n = ::write(file.fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    // A write may take only part of the data; the loop goes on with the rest.
    data.remove_prefix(std::size_t(n));
  }
  return true;
}

bool HostAtomicCommit(HostAtomicFile& file, std::string& error) {
  // The data must reach the disk before the rename, or a crash could leave the target name on
  // incomplete contents. Later steps run only while ok holds, so the error text is that of the
  // first failure.
  bool ok = ::fsync(file.fd) == 0;
  if (!ok) error = std::strerror(errno);
  if (::close(file.fd) != 0 && ok && errno != EINTR) {
    ok = false;
    error = std::strerror(errno);
  }
  file.fd = -1;
  if (ok && ::rename(file.temp.c_str(), file.target.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(file.temp.c_str());
    return false;
  }
  SyncHostDirectory(ParentOf(file.target));
  return true;
}

void HostAtomicAbandon(HostAtomicFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temp.empty()) ::unlink(file.temp.c_str());
}

bool StartHostChild(HostChild& child, const std::function<std::string()>& work) {
  child = HostChild{};
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    int status = 1;
    try {
      const std::string result = work();
      std::string error;
      HostAtomicFile out;
      out.fd = fds[1];
      status = HostAtomicWrite(out, result, error) ? 0 : 1;
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(fds[1]);
  child.pid = pid;
  child.fd = fds[0];
  return true;
}

bool FinishHostChild(HostChild& child, std::string& result) {
  result.clear();
  char buffer[65536];
  // The pipe is read to its end before waiting: a child with more output than the pipe holds would
  // otherwise block in its write and never exit.
  for (;;) {
    ssize_t n = ::read(child.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, std::size_t(n));
  }
  ::close(child.fd);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child = HostChild{};
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace disklore
