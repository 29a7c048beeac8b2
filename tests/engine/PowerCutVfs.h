// PowerCutVfs: a test-only SQLite VFS that wraps the unix VFS and simulates a power
// loss. Installed as the default VFS, it passes everything through until armed (in a
// forked child). Armed, it keeps for every named file it opens a durable image: the
// file's bytes as of its last sync. Writes and truncations are queued and reach the
// image only when the file is synced. At the chosen write, truncate or sync call the
// power goes out: every file is put back to its durable image (optionally with a
// random subset of its queued writes also kept) and the process kills itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kvx::enginetest::powercut {

// Registers the shim as the default VFS of this process (once). Must run before
// anything in the process opens a database. False if SQLite refused.
bool install();

// True when SQLite's default VFS is the shim.
bool isDefault();

struct Plan {
    // The 1-based count of write, truncate and sync calls (on any tracked file) at
    // which the power goes out, before that call happens.
    uint64_t cutAt = 0;
    // 0: every write after a file's last sync is lost. Otherwise the seed of a random
    // choice of queued writes that reach the disk anyway (applied in their order).
    uint32_t keepSeed = 0;
    // Called after each completed sync of a tracked file.
    std::function<void()> onSync;
};

// Starts recording every file opened from now on, in this process only.
void arm(const Plan& plan);

// Files the armed shim has opened in this process so far.
size_t trackedFiles();

}  // namespace kvx::enginetest::powercut
