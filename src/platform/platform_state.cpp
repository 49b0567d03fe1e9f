/*
 * Resets the platform layer's shared state module by module, keeping none itself.
 */
#include "platform/platform_state.h"

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/keyboard.h"
#include "platform/media_formats.h"
#include "platform/memory_budget.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"

namespace disklore {

void ResetPlatformState() {
  ResetDosDrives();
  ResetMediaSettings();
  // Forgets bookings still held; releasing one afterwards would lift the free total above 560000.
  ResetMemoryBudget();
  SetFileLayer(nullptr);
  SetStopDeferral(nullptr);
  ClearKeyboardBuffer();
  ResetVideo();
  // Hides the pointer again, as showCount returns to -1.
  MouseDriver = MouseDriverState{};
}

}  // namespace disklore
