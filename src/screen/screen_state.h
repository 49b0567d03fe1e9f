// The state the screen layer keeps between calls (keys typed ahead, the window stack, the
// pointer, the field pane, the screen output and HelpLine, the hot-key table and its busy
// flags, the key reader, the current list and its walks, the wait window, the palette), and
// with it the
// data layer's (ResetDataState), put back as it is before start-up fills it in. Start-up
// sets it up anew after this; a program that opens its screens more than once in one
// process (the tests) calls it before each run.
#pragma once

namespace disklore {

void ResetScreenState();

}  // namespace disklore
