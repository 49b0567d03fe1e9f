#include "store/open_catalogue.h"

#include <new>

namespace disklore {

namespace {

// The process's own record: the program's catalogue, and every thread's until it binds
// another.
OpenCatalogue ProcessRecord;

}  // namespace

StoreSettings StoreWide;

constinit thread_local OpenCatalogue* BoundRecord = &ProcessRecord;

OpenCatalogue::OpenCatalogue() : Journal(NewJournalState()) {}

void ResetCatalogue() {
  ProcessRecord.~OpenCatalogue();
  new (&ProcessRecord) OpenCatalogue();
}

}  // namespace disklore
