// The state the data layer keeps for the run (the run's settings, Config, the editor buffers,
// the Search List, the Tag List, the fatal screens' hooks) put back as it is before start-up,
// each record by its own reset. For a process that starts the program more than once (the
// tests). What the buffers and the Search List booked stays booked: the memory budget is put
// back on its own (SetMemoryBudget), as the start-up finds it.
#pragma once

namespace disklore {

void ResetDataState();

}  // namespace disklore
