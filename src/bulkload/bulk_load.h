// Loading the catalogue from a diskette: the diskette label with the check against the labels
// used last, the loading of the selected files as entries, and the two ways of running the
// job from the Bulk Load menu (Automatic Mode and the four-step Manual Mode).
#pragma once
#include <cstdint>
#include <string>

#include "bulkload/bulk_state.h"
#include "load/medium_load.h"

namespace disklore {

constexpr int ManualSteps = 4;

// The HelpLine's account of a load that ended: the entries loaded and the files the scan left
// out, by cause (the causes that left none out are not named), and the directory entries passed
// over as bad, within width characters.
std::string LoadSummaryText(int loaded, const LeftOutCounts& left, std::size_t width);

// The label window: Enter checks the text and keeps it as DiskLabel, Esc empties DiskLabel.
void EditLabelName();
// false for an empty text (with its message) or a recent label the user does not want again;
// a true result puts the text first in RecentLabels.
bool CheckDuplicateLabel(const std::string& text);
// Adds one entry per selected file of FileTable under DiskLabel, then clears the table; the
// HelpLine then tells what was loaded and left out until the next key.
// Returns the last new record number, or r when nothing was added.
int32_t LoadDatabase(int32_t r);
// Test, scan, label and load in one go; the file table and label are cleared at the end.
int32_t AutomaticMode(int32_t r);
// The step menu: Grab All Files, Pick & Choose, Edit Label Name, Load Database.
int32_t ManualMode(int32_t r);

// The Bulk Load menu's commands: both modes work on CurrentRecord.
void RunAutomaticMode();
void RunManualMode();

}  // namespace disklore
