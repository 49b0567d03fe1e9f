// The Database Stats window: the home drive's size and free space and what the catalogue
// takes of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace disklore {

// A count in 10 columns with thousands separated by commas ("     1,234"); a longer count is
// not cut.
std::string FormatCount(int64_t value);
// The eight lines of the window, from the open catalogue and the home drive.
std::vector<std::string> DatabaseStatsLines();
void ShowDatabaseStats();

}  // namespace disklore
