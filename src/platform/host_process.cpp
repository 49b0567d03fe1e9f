/*
 * Forks a child that runs a function and sends the returned string through a pipe to the parent.
 * StartHostChild leaves the pid and the read end in HostChild, and FinishHostChild uses them to
 * collect the text and the exit status. The parent closes its own copy of the write end, or its
 * reads would never see the end of input.
 */
#include "platform/host_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace disklore {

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
    // Stays 1 when work throws, so the parent can tell a failure from an empty result.
    int status = 1;
    try {
      const std::string result = work();
      std::string_view rest = result;
      status = 0;
      while (!rest.empty()) {
        ssize_t n = ::write(fds[1], rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          status = 1;
          break;
        }
        rest.remove_prefix(std::size_t(n));
      }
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
