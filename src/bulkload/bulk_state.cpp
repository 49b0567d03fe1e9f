/*
 * Holds the two Bulk Load records; a reset assigns a newly built record, so each member regains
 * its initial value.
 */
#include "bulkload/bulk_state.h"

#include "load/archive_members.h"

namespace disklore {

DisketteTables Diskette;
BulkLoadChoices BulkChoices;

void ResetDiskette() { Diskette = DisketteTables{}; }
void ResetBulkChoices() { BulkChoices = BulkLoadChoices{}; }

void ResetBulkLoad() {
  ResetDiskette();
  ResetBulkChoices();
  ResetLoadCore();
}

}  // namespace disklore
