#pragma once
// Pieces of the program on screen that tests use too (RunGui itself is in app/cli.h).
namespace razazo {

class QtBackend;

// Keeps every window's placement (the frame's too) in the settings file between runs: read when
// a window opens, written when it closes, in the section "_" + layout name + "_".
void KeepWindowPlacement(QtBackend& backend);

}  // namespace razazo
