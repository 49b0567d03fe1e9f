// Counts the fsync and fdatasync calls of a benchmark program, and its positioned reads and
// writes with their bytes: it stands in front of the C library's functions and passes every
// call on to the kernel, for the store and for SQLite alike. Include it in one file of a
// program only.
#pragma once
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<long> SyncCalls{0};
std::atomic<long> ReadCalls{0};
std::atomic<long> WriteCalls{0};
std::atomic<long> WrittenBytes{0};
}  // namespace

extern "C" int fsync(int fd) {
  ++SyncCalls;
  return int(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  ++SyncCalls;
  return int(syscall(SYS_fdatasync, fd));
}
extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t offset) {
  ++ReadCalls;
  return ssize_t(syscall(SYS_pread64, fd, buf, n, offset));
}
extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  return pread64(fd, buf, n, offset);
}
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  ++WriteCalls;
  ssize_t k = ssize_t(syscall(SYS_pwrite64, fd, buf, n, offset));
  if (k > 0) WrittenBytes += long(k);
  return k;
}
extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  return pwrite64(fd, buf, n, offset);
}
