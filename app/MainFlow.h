// The program's spine on the active console: background screen, dictionary,
// and the loop between the file list and the viewer.
#pragma once

namespace kvx {

// Runs the program on the active console with the given arguments (as main
// receives them; --help and --version are main's business). Answers the exit
// code: 0 after a normal end, 1 when the dictionary did not open and the user
// gave up. The screen is as before when it returns.
int runMainFlow(int count, const char* const* arguments);

// Installs what the program shows for the lower layers: the lock-wait window
// (btrieve) and the dictionary loader's message box. Idempotent.
void installScreenHooks();

}  // namespace kvx
