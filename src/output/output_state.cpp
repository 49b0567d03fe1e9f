/*
 * Defines the shared Output object and resets it by assigning a default-constructed state.
 */
#include "output/output_state.h"

namespace disklore {

OutputState Output;

void ResetOutput() { Output = OutputState{}; }

}  // namespace disklore
