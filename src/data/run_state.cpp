#include "data/run_state.h"

namespace disklore {

const std::string ProductTitle = "Disk-Lore!";
const std::string ProductSubtitle = "Diskette Library and File Register";
const std::string ProductVersion = "1.20";
const std::string CompileDate = "May 1,1995";

bool DebugMode = false;
bool MonoMode = false;
bool MemoryMode = false;
bool EditorEnabled = true;
bool PrinterCheck = true;
int32_t MessageDelay = 250;

std::string HomeDir = "C:\\";
constinit thread_local uint16_t IoStatus = 0;
bool SavedVerify = false;
uint8_t StartTextAttr = 0x07;

bool QuitBusy = false;
bool SaveBusy = false;

std::string HomeFile(const std::string& name) { return HomeDir + name; }

}  // namespace disklore
