// Counts the fsync and fdatasync calls of a benchmark program: it stands in front of the C
// library's functions and passes every call on to the kernel. Include it in one file of a
// program only.
#pragma once
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<long> SyncCalls{0};
}

extern "C" int fsync(int fd) {
  ++SyncCalls;
  return int(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  ++SyncCalls;
  return int(syscall(SYS_fdatasync, fd));
}
