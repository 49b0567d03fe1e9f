// The state the data layer keeps for the run (the run's settings, Config, the editor buffers,
// the Search List, the Tag List, the fatal screens' hooks) put back as it is before start-up,
// each record by its own reset. For a process that starts the program more than once (the
// tests).
#pragma once

namespace disklore {

void ResetDataState();

}  // namespace disklore
