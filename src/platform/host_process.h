// Work done in a copy of this process while the caller goes on, its result brought back
// through a pipe: for work that only reads (two scans of the same files at once). The child
// ends without running anything else of the program.
#pragma once
#include <functional>
#include <string>

namespace disklore {

struct HostChild {
  int pid = -1;
  int fd = -1;
};
// False when no child could be started: the caller does the work itself.
bool StartHostChild(HostChild& child, const std::function<std::string()>& work);
// The child's result; false when it did not end normally with the whole result.
bool FinishHostChild(HostChild& child, std::string& result);

}  // namespace disklore
