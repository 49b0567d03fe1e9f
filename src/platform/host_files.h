// Host file services the tools need beside the DOS layer: testing the program's lock of a
// catalogue without taking it, holding it while a tool rewrites the catalogue, renaming and
// syncing by host path, and removing what an atomic save that was killed left behind.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace disklore {

enum class HostLockState { Free, Held, Missing, Error };

// Whether a running program holds its lock on the file. Tested with a non-blocking shared
// lock that is released at once, so a program starting at the same moment is never held up
// for longer than the test.
HostLockState TestHostLock(const std::string& hostPath);
// Takes the exclusive lock the program takes: a descriptor to give to ReleaseHostLock, or -1
// when another holds it or the file cannot be opened.
int TakeHostLock(const std::string& hostPath);
void ReleaseHostLock(int fd);

// rename(2): false with a text naming the cause.
bool HostRename(const std::string& from, const std::string& to, std::string& error);
// Makes the entries of a directory (renames, new files) durable.
void SyncHostDirectory(const std::string& hostDir);

// Removes the files ".disklore-*.tmp" of hostDir (the temporary files of atomic saves; a
// save that was killed leaves one behind). Only regular files of exactly that pattern, only
// in that directory. Returns how many were removed.
int RemoveStaleSaveFiles(const std::string& hostDir);

}  // namespace disklore

namespace disklore {

// A file that replaces hostPath only once it is complete: written under a temporary name
// ".disklore-<pid>-<n>.tmp" beside it (which RemoveStaleSaveFiles knows), made durable, then
// renamed over the target. Until Commit, the old file (or none) is what others see.
struct HostAtomicFile {
  int fd = -1;
  std::string temp, target;
};
bool HostAtomicBegin(HostAtomicFile& file, const std::string& hostPath, std::string& error);
bool HostAtomicWrite(HostAtomicFile& file, std::string_view data, std::string& error);
// Durable and in place; on failure the temporary file is removed and the target untouched.
bool HostAtomicCommit(HostAtomicFile& file, std::string& error);
// Gives up: the temporary file is removed, the target untouched.
void HostAtomicAbandon(HostAtomicFile& file);

// Work done in a copy of this process while the caller goes on, its result brought back
// through a pipe: for work that only reads (two scans of the same files at once). The child
// ends without running anything else of the program.
struct HostChild {
  int pid = -1;
  int fd = -1;
};
// False when no child could be started: the caller does the work itself.
bool StartHostChild(HostChild& child, const std::function<std::string()>& work);
// The child's result; false when it did not end normally with the whole result.
bool FinishHostChild(HostChild& child, std::string& result);

}  // namespace disklore
