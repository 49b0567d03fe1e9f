// The state the platform layer keeps between calls put back as it is before a program's
// start: the drives with what was met on them and the images mounted, the unpack limit and
// the media decoders, the memory budget, the file layer (the host's), the stop deferral, the
// keys typed ahead, the screen buffer with the cursor, the console and the video mode, and the
// mouse driver. The backend a test installed stays in place (its destructor takes it away;
// ResetBackend does so at once). A test that changes any of them calls this first, so that a
// test binary passes whole as well as test by test.
#pragma once

namespace disklore {

void ResetPlatformState();

}  // namespace disklore
