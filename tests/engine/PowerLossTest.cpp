// Power loss, simulated with the PowerCutVfs shim: a forked writer runs the seeded
// workload until the shim cuts the power at a chosen write or sync; the files are
// then what the disk would hold. The file must open cleanly, pass the invariant
// checker, and hold the model after some whole number of units: never less than what
// a sync had made durable, never less than the last acknowledged index change or
// replace (those commit with a full sync), and with BTRCALLS_SYNC=full never less than
// every acknowledged unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "tests/engine/EngineClient.h"
#include "tests/engine/InvariantChecker.h"
#include "tests/engine/PowerCutVfs.h"
#include "tests/engine/WriterWorkload.h"

namespace kvx::enginetest {
namespace {

// The writer reports through a pipe: a unit number after each acknowledged unit, and
// this mark with the number of units acknowledged so far after each completed sync.
constexpr uint32_t kSyncMark = 0x80000000u;

// Ends the writer's run with this code when the engine's files bypass the shim.
constexpr int kNotThroughShim = 5;

struct Variant {
    const char* name;
    bool syncFull;          // BTRCALLS_SYNC=full in the writer
    bool keepSomeUnsynced;  // a random subset of unsynced writes reaches the disk
};

class PowerLoss : public ::testing::TestWithParam<Variant> {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(powercut::install());
        ASSERT_TRUE(powercut::isDefault());
    }
};

[[noreturn]] void runCutWriter(const std::string& path, uint32_t seed, const Variant& v,
                               uint64_t cutAt, uint32_t keepSeed, int out) {
    sendWriterErrorsToFile(path);
    if (v.syncFull) setenv("BTRCALLS_SYNC", "full", 1);
    uint32_t lastAcknowledged = 0;
    powercut::Plan plan;
    plan.cutAt = cutAt;
    plan.keepSeed = keepSeed;
    plan.onSync = [&] {
        uint32_t mark = kSyncMark | lastAcknowledged;
        if (::write(out, &mark, 4) != 4) _exit(6);
    };
    powercut::arm(plan);
    _exit(runWriter(path, seed, [&](uint32_t unit) {
        if (powercut::trackedFiles() == 0) return false;
        lastAcknowledged = unit;
        return ::write(out, &unit, 4) == 4;
    }));
}

uint32_t lastFullSyncUnit(uint32_t seed, uint32_t acknowledged) {
    Workload w(seed);
    uint32_t last = 0;
    for (uint32_t unit = 1; unit <= acknowledged; ++unit) {
        auto ops = w.nextUnit();
        w.apply(ops);
        if (Workload::syncsFully(ops)) last = unit;
    }
    return last;
}

TEST_P(PowerLoss, TheFileHoldsAWholePrefixOfTheAcknowledgedUnits) {
    using Clock = std::chrono::steady_clock;
    const Variant& v = GetParam();
    constexpr int kMaxRounds = 150;
    const Clock::time_point stopStarting = Clock::now() + std::chrono::milliseconds(1500);
    std::string dir = scratchDir("power");
    std::mt19937 rng(7 + (v.syncFull ? 1 : 0) + (v.keepSomeUnsynced ? 2 : 0));
    std::uniform_real_distribution<double> logCut(0.0, std::log(12000.0));
    int round = 0, lostSome = 0;
    for (; round < kMaxRounds && Clock::now() < stopStarting; ++round) {
        std::string path = dir + "/p" + std::to_string(round) + ".btr";
        ASSERT_EQ(create(path, writerFileSpec()), 0);
        uint32_t seed = rng();
        auto cutAt = static_cast<uint64_t>(std::exp(logCut(rng))) + 1;
        uint32_t keepSeed = v.keepSomeUnsynced ? rng() | 1 : 0;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        if (child == 0) {
            ::close(fds[0]);
            runCutWriter(path, seed, v, cutAt, keepSeed, fds[1]);
        }
        ::close(fds[1]);
        uint32_t acknowledged = 0, synced = 0, message = 0;
        while (read(fds[0], &message, 4) == 4) {
            if (message & kSyncMark)
                synced = message & ~kSyncMark;
            else
                acknowledged = message;
        }
        ::close(fds[0]);
        int ws = 0;
        waitpid(child, &ws, 0);
        std::string diagnostics = writerErrors(path);
        ASSERT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL)
            << "round " << round << ": writer ended with code "
            << (WIFEXITED(ws) ? WEXITSTATUS(ws) : -1) << " (" << kNotThroughShim
            << ": its files did not go through the shim) " << diagnostics;
        EXPECT_EQ(diagnostics.find("ERROR"), std::string::npos) << diagnostics;
        EXPECT_EQ(diagnostics.find("runtime error"), std::string::npos) << diagnostics;

        ASSERT_EQ(checkInvariants(path), "") << "round " << round << " cut at " << cutAt;
        uint32_t lastFull = lastFullSyncUnit(seed, acknowledged);
        uint32_t lowest = std::max(synced, lastFull);
        if (v.syncFull) lowest = std::max(lowest, acknowledged);
        // Without the unsynced writes the file is exactly as at its last sync, which
        // came between two units or inside the next one.
        uint32_t highest = v.keepSomeUnsynced ? acknowledged + 1 : synced + 1;
        Workload model(0);
        std::string state;
        int64_t matched = matchingUnit(path, seed, lowest, highest, model, state);
        ASSERT_GE(matched, 0) << "round " << round << " cut at " << cutAt << ": acknowledged "
                              << acknowledged << ", synced after " << synced
                              << ", last full sync unit " << lastFull << "; " << state;
        lostSome += matched < acknowledged ? 1 : 0;
        EXPECT_EQ(crossCheckThroughCalls(path, model), "") << "round " << round;
    }
    std::printf("power loss, %s: %d rounds, %d lost acknowledged units\n", v.name, round, lostSome);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PowerLoss,
    ::testing::Values(Variant{"normal sync, unsynced writes lost", false, false},
                      Variant{"normal sync, some unsynced writes kept", false, true},
                      Variant{"full sync, unsynced writes lost", true, false}),
    [](const ::testing::TestParamInfo<Variant>& param) {
        return std::string(param.param.syncFull ? "FullSync" : "NormalSync") +
               (param.param.keepSomeUnsynced ? "KeepSome" : "DiscardAll");
    });

}  // namespace
}  // namespace kvx::enginetest
