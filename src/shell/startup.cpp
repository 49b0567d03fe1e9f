#include "shell/startup.h"

namespace disklore {
int ProgramMain(int, char**) { return 0; }
}  // namespace disklore
