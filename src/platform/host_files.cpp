#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace disklore {

HostLockState TestHostLock(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? HostLockState::Missing : HostLockState::Error;
  HostLockState state = HostLockState::Free;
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
