#pragma once
// Fault injection into the file writes of the driver's shared connection, for tests: a VFS over
// SQLite's default one that counts writes and fails or kills at the Nth. It is installed through
// the driver's connection hook, so the program itself never passes through it.
namespace razazo {

enum class WriteFault { kFail, kKillProcess };

// From the next time the connection is opened (all files closed first), the Nth write to disk
// (counting from 1, journals included) fails with an I/O error, or kills the process on the
// spot. 0 switches it off.
void InjectWriteFault(int nth_write, WriteFault fault = WriteFault::kFail);
// Writes counted since the connection opened (with fault injection on).
int WritesCounted();

}  // namespace razazo
