/*
 * Defines the run's shared settings; HomeFile relies on HomeDir ending in a backslash.
 */
#include "data/run_state.h"

namespace disklore {

RunState Program;

void ResetRun() { Program = RunState{}; }

constinit thread_local uint16_t IoStatus = 0;

std::string HomeFile(const std::string& name) { return Program.HomeDir + name; }

}  // namespace disklore
