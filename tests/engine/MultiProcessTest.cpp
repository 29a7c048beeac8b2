// Several processes on one file: record locks, writer conflicts, exclusive opens, a
// killed lock holder, and a writer killed with SIGKILL at random moments. Children
// are forked and open the file themselves; they report through exit codes and pipes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "tests/engine/EngineClient.h"
#include "tests/engine/InvariantChecker.h"
#include "tests/engine/WriterWorkload.h"

namespace kvx::enginetest {
namespace {

constexpr int kRecLen = kWriterRecordLength;

std::string rec(int32_t id, uint32_t payload) {
    return writerRecord(id, payload);
}

std::string idKey(int32_t id) {
    return writerIdKey(id);
}

// Runs fn in a forked child; returns its exit code (or 100 + signal).
template <typename Fn>
pid_t spawn(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        int code = fn();
        _exit(code);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (WIFEXITED(ws)) return WEXITSTATUS(ws);
    return 100 + WTERMSIG(ws);
}

// A child step that waits for the parent: one byte through a pipe.
struct Pipe {
    int fd[2];
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void send(char c = 'x') { EXPECT_EQ(write(fd[1], &c, 1), 1); }
    char receive() {
        char c = 0;
        return read(fd[0], &c, 1) == 1 ? c : 0;
    }
};

class MultiProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratchDir("mp");
        path = dir + "/shared.btr";
        ASSERT_EQ(
            create(path, fileSpec(kRecLen, {{{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE,
                                              BTR_TYPE_INTEGER}}})),
            0);
        ASSERT_EQ(open(pb, path), 0);
        for (int i = 1; i <= 3; ++i) {
            std::string r = rec(i, 0);
            ASSERT_EQ(insert(pb, r), 0);
        }
    }
    void TearDown() override { close(pb); }
    std::string dir, path;
    PositionBlock pb;
};

TEST_F(MultiProcess, RecordLocksConflictAcrossProcessesAndDieWithTheHolder) {
    Pipe toParent, toChild;
    pid_t holder = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL + 200, b, 0, idKey(2)).status != 0) return 2;
        toParent.send();
        toChild.receive();  // hold until killed
        return 0;
    });
    ASSERT_EQ(toParent.receive(), 'x');
    EXPECT_EQ(get(BTR_GET_EQUAL + 200, pb, 0, idKey(2)).status, 84);
    EXPECT_EQ(get(BTR_GET_EQUAL + 400, pb, 0, idKey(2)).status, 84);
    ReadResult plain = get(BTR_GET_EQUAL, pb, 0, idKey(2));
    EXPECT_EQ(plain.status, 0);  // plain reads ignore locks
    std::string r = rec(2, 7);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(update(pb, r), 84);
    EXPECT_EQ(remove(pb), 84);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));  // promptly
    // Other records are free.
    EXPECT_EQ(get(BTR_GET_EQUAL + 200, pb, 0, idKey(3)).status, 0);
    kill(holder, SIGKILL);
    EXPECT_EQ(waitFor(holder), 100 + SIGKILL);
    // The dead holder's lock is gone at once.
    ASSERT_EQ(get(BTR_GET_EQUAL + 200, pb, 0, idKey(2)).status, 0);
    EXPECT_EQ(update(pb, r), 0);
}

TEST_F(MultiProcess, AWaitingLockReadProceedsWhenTheHolderLetsGo) {
    Pipe toParent;
    pid_t holder = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL + 200, b, 0, idKey(1)).status != 0) return 2;
        toParent.send();
        usleep(150000);
        return 0;  // ending the process releases the lock
    });
    ASSERT_EQ(toParent.receive(), 'x');
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(get(BTR_GET_EQUAL + 100, pb, 0, idKey(1)).status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    EXPECT_EQ(waitFor(holder), 0);
}

TEST_F(MultiProcess, WritersAreSerializedAndReadersNeverBlock) {
    unsigned int len = 0;
    ASSERT_EQ(call(BTR_BEGIN_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    std::string r = rec(10, 0);
    ASSERT_EQ(insert(pb, r), 0);
    pid_t child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        std::string mine = rec(11, 0);
        auto t0 = std::chrono::steady_clock::now();
        if (insert(b, mine) != 85) return 2;
        if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(800)) return 3;
        // Reads see the last committed state: id 10 not yet there.
        if (get(BTR_GET_EQUAL, b, 0, idKey(10)).status != 4) return 4;
        if (get(BTR_GET_EQUAL, b, 0, idKey(1)).status != 0) return 5;
        return 0;
    });
    EXPECT_EQ(waitFor(child), 0);
    ASSERT_EQ(call(BTR_END_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL, b, 0, idKey(10)).status != 0) return 2;
        std::string mine = rec(11, 0);
        return insert(b, mine) == 0 ? 0 : 3;
    });
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(11)).status, 0);
}

TEST_F(MultiProcess, ExclusiveOpensAndReplaceAcrossProcesses) {
    pid_t child = spawn([&] {
        PositionBlock b;
        if (open(b, path, BTR_MODE_EXCLUSIVE) != 88) return 1;
        if (create(path, fileSpec(kRecLen, {})) != 85) return 2;  // replace while open elsewhere
        return open(b, path) == 0 ? 0 : 3;
    });
    EXPECT_EQ(waitFor(child), 0);
    close(pb);
    ASSERT_EQ(open(pb, path, BTR_MODE_EXCLUSIVE), 0);
    std::string link = dir + "/link.btr";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 85) return 1;
        return open(b, link) == 85 ? 0 : 2;  // another name of the same file meets the same lock
    });
    EXPECT_EQ(waitFor(child), 0);
}

TEST_F(MultiProcess, ChangesOfOtherProcessesAreSeenAndConflictsDetected) {
    ASSERT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(1)).status, 0);
    pid_t child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        if (get(BTR_GET_EQUAL, b, 0, idKey(1)).status != 0) return 2;
        std::string r = rec(1, 99);
        if (update(b, r) != 0) return 3;
        if (get(BTR_GET_EQUAL, b, 0, idKey(3)).status != 0) return 4;
        return remove(b) == 0 ? 0 : 5;
    });
    ASSERT_EQ(waitFor(child), 0);
    std::string mine = rec(1, 5);
    EXPECT_EQ(update(pb, mine), 80);
    EXPECT_EQ(getDirect(pb, 3, -1).status, 43);
    ReadResult fresh = get(BTR_GET_EQUAL, pb, 0, idKey(1));
    ASSERT_EQ(fresh.status, 0);
    uint32_t payload;
    std::memcpy(&payload, fresh.record.data() + 4, 4);
    EXPECT_EQ(payload, 99u);
    // Create Index by another process drops this cursor's logical currency.
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        auto spec = segmentBlocks(
            {{5, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_DUPLICATES, BTR_TYPE_UNSIGNED_BINARY}}, 0);
        unsigned int len = static_cast<unsigned int>(spec.size());
        return call(BTR_CREATE_INDEX, b, spec.data(), len, nullptr, 0, 0) == 0 ? 0 : 2;
    });
    ASSERT_EQ(waitFor(child), 0);
    usleep(30000);  // past the 20 ms freshness bound of a shared read snapshot
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 1).status, 0);  // the first call already knows the new key
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 7);
    ASSERT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
    child = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        unsigned int len = 0;
        return call(BTR_DROP_INDEX, b, nullptr, len, nullptr, 0, 1) == 0 ? 0 : 2;
    });
    ASSERT_EQ(waitFor(child), 0);
    usleep(30000);
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 8);  // the layout changed: logical currency lapsed
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 1).status, 6);
}

// A reader that never pauses renews its shared snapshot by its own age check
// alone (the timer thread may not get a turn): another process's commits still
// show within the 20 ms bound, plus scheduling slack.
TEST_F(MultiProcess, AReaderThatNeverPausesSeesCommitsWithinTheBound) {
    constexpr uint32_t kRounds = 15;
    auto nowNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    int times[2];
    ASSERT_EQ(pipe(times), 0);
    pid_t writer = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        for (uint32_t round = 1; round <= kRounds; ++round) {
            usleep(9000);
            if (get(BTR_GET_EQUAL, b, 0, idKey(1)).status != 0) return 2;
            std::string r = rec(1, round);
            if (update(b, r) != 0) return 3;
            int64_t committed = nowNs();
            if (write(times[1], &committed, sizeof committed) != sizeof committed) return 4;
        }
        return 0;
    });
    std::vector<int64_t> seen(kRounds + 1, 0);
    uint32_t last = 0;
    int64_t deadline = nowNs() + 10'000'000'000;
    while (last < kRounds && nowNs() < deadline) {
        ReadResult r = get(BTR_GET_EQUAL, pb, 0, idKey(1));
        ASSERT_EQ(r.status, 0);
        uint32_t payload = 0;
        std::memcpy(&payload, r.record.data() + 4, 4);
        if (payload > last) {
            int64_t at = nowNs();
            for (uint32_t round = last + 1; round <= payload; ++round) seen[round] = at;
            last = payload;
        }
    }
    EXPECT_EQ(waitFor(writer), 0);
    ASSERT_EQ(last, kRounds);
    for (uint32_t round = 1; round <= kRounds; ++round) {
        int64_t committed = 0;
        ASSERT_EQ(read(times[0], &committed, sizeof committed),
                  static_cast<ssize_t>(sizeof committed));
        EXPECT_LT(seen[round] - committed, 35'000'000) << "round " << round;
    }
    ::close(times[0]);
    ::close(times[1]);
}

// While another process builds an index over many records, this one keeps reading:
// every read returns the right record or the busy status, and none hangs; writes
// meet the builder's write lock. Afterwards both processes see the new key.
TEST(LongIndexBuild, ReadersCarryOnWhileAnotherProcessBuildsAnIndex) {
    using Clock = std::chrono::steady_clock;
    constexpr int32_t kRecords = 200000;
    auto payloadOf = [](int32_t id) { return static_cast<uint32_t>(id) * 7u; };
    std::string path = scratchDir("build") + "/big.btr";
    ASSERT_EQ(create(path, fileSpec(kRecLen, {{{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}})),
              0);
    PositionBlock pb;
    ASSERT_EQ(open(pb, path), 0);
    unsigned int len = 0;
    ASSERT_EQ(call(BTR_BEGIN_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    for (int32_t id = 1; id <= kRecords; ++id) {
        std::string r = rec(id, payloadOf(id));
        ASSERT_EQ(insert(pb, r), 0);
    }
    ASSERT_EQ(call(BTR_END_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    Pipe started, done;
    pid_t builder = spawn([&] {
        PositionBlock b;
        if (open(b, path) != 0) return 1;
        auto spec = segmentBlocks({{5, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_UNSIGNED_BINARY}}, 0);
        unsigned int specLen = static_cast<unsigned int>(spec.size());
        started.send();
        int status = call(BTR_CREATE_INDEX, b, spec.data(), specLen, nullptr, 0, 0);
        done.send();
        if (status != 0) return 2;
        return get(BTR_GET_EQUAL, b, 1, le32(payloadOf(kRecords))).status == 0 ? 0 : 3;
    });
    ASSERT_EQ(started.receive(), 'x');
    std::mt19937 rng(5);
    int readsDuringBuild = 0, readsBusy = 0;
    Clock::duration longest{};
    pollfd finished{done.fd[0], POLLIN, 0};
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);  // a lost builder
    while (poll(&finished, 1, 0) == 0 && Clock::now() < giveUp) {
        int32_t id = 1 + static_cast<int32_t>(rng() % kRecords);
        auto t0 = Clock::now();
        ReadResult byKey = get(BTR_GET_EQUAL, pb, 0, idKey(id));
        ReadResult next = get(BTR_STEP_NEXT, pb, 0);
        int newKey = get(BTR_GET_FIRST, pb, 1).status;
        ASSERT_TRUE(byKey.status == 0 || byKey.status == 85) << byKey.status;
        if (byKey.status == 0) {
            ASSERT_EQ(byKey.record, rec(id, payloadOf(id)));
        }
        ASSERT_TRUE(next.status == 0 || next.status == 9 || next.status == 85) << next.status;
        if (next.status == 0) {
            int32_t nextId;
            std::memcpy(&nextId, next.record.data(), 4);
            ASSERT_EQ(next.record, rec(nextId, payloadOf(nextId)));
        }
        ASSERT_TRUE(newKey == 6 || newKey == 0 || newKey == 85) << newKey;
        if (readsDuringBuild % 16 == 0) {  // a write waits 50 ms for the lock
            std::string mine = rec(kRecords + 1, 1);
            int write = insert(pb, mine);
            ASSERT_TRUE(write == 85 || write == 0) << write;
            if (write == 0) {
                ASSERT_EQ(remove(pb), 0);  // the build ended meanwhile
            }
        }
        longest = std::max(longest, Clock::now() - t0);
        readsBusy += byKey.status == 85 || next.status == 85 || newKey == 85 ? 1 : 0;
        ++readsDuringBuild;
    }
    EXPECT_EQ(waitFor(builder), 0);
    EXPECT_GT(readsDuringBuild, 0);
    EXPECT_LT(longest, std::chrono::seconds(5)) << "a call hung";
    std::printf("long index build: %d rounds of reads during the build, %d met busy\n",
                readsDuringBuild, readsBusy);
    usleep(30000);  // past the freshness bound of a shared read snapshot
    ReadResult byNewKey = get(BTR_GET_EQUAL, pb, 1, le32(payloadOf(12345)));
    ASSERT_EQ(byNewKey.status, 0);
    EXPECT_EQ(byNewKey.record, rec(12345, payloadOf(12345)));
    ReadResult stat = get(BTR_STAT, pb, -1, std::string(), 2251);
    ASSERT_EQ(stat.status, 0);
    EXPECT_EQ(stat.record[4], 2);
    close(pb);
    EXPECT_EQ(checkInvariants(path), "");
}

// The n-th unit of the seeded workload that the engine commits with a full sync (an
// index change or a replace).
uint32_t nthFullSyncUnit(uint32_t seed, int n) {
    Workload w(seed);
    for (uint32_t unit = 1;; ++unit) {
        auto ops = w.nextUnit();
        w.apply(ops);
        if (Workload::syncsFully(ops) && --n == 0) return unit;
    }
}

// A writer killed at a random moment; each round's kill is placed by one of three
// plans, so that kills land early (while opening or in the first units), anywhere in a
// longer run, or inside an index change or a replace (just after the writer
// acknowledged the unit before it). Rounds stop starting after a time budget.
TEST(KillTest, AWriterKilledAtRandomLeavesEveryAcknowledgedUnit) {
    using Clock = std::chrono::steady_clock;
    constexpr int kMaxRounds = 300;
    const Clock::time_point stopStarting = Clock::now() + std::chrono::seconds(20);
    std::string dir = scratchDir("kill");
    std::mt19937 rng(2024);
    int round = 0;
    for (; round < kMaxRounds && Clock::now() < stopStarting; ++round) {
        std::string path = dir + "/k" + std::to_string(round) + ".btr";
        ASSERT_EQ(create(path, writerFileSpec()), 0);
        uint32_t seed = rng();
        uint32_t plan = rng() % 3;
        uint32_t target = plan == 2 ? nthFullSyncUnit(seed, 1 + static_cast<int>(rng() % 3)) : 0;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        if (child == 0) {
            ::close(fds[0]);
            sendWriterErrorsToFile(path);
            _exit(
                runWriter(path, seed, [&](uint32_t unit) { return write(fds[1], &unit, 4) == 4; }));
        }
        ::close(fds[1]);
        uint32_t acknowledged = 0, unit = 0;
        if (plan == 0) {
            usleep(rng() % 5000);
        } else if (plan == 1) {
            usleep(5000 + rng() % 150000);
        } else {
            while (acknowledged + 1 < target && read(fds[0], &unit, 4) == 4) acknowledged = unit;
            usleep(rng() % 3000);
        }
        kill(child, SIGKILL);
        while (read(fds[0], &unit, 4) == 4) acknowledged = unit;
        ::close(fds[0]);
        int code = waitFor(child);
        std::string diagnostics = writerErrors(path);
        ASSERT_EQ(code, 100 + SIGKILL) << "writer failed with " << code << ": " << diagnostics;
        EXPECT_EQ(diagnostics.find("ERROR"), std::string::npos) << diagnostics;
        EXPECT_EQ(diagnostics.find("runtime error"), std::string::npos) << diagnostics;
        ASSERT_EQ(checkInvariants(path), "") << "round " << round;
        // Every acknowledged unit is there; the one in flight may have committed too.
        Workload model(0);
        std::string state;
        int64_t matched = matchingUnit(path, seed, acknowledged, acknowledged + 1, model, state);
        ASSERT_GE(matched, 0) << "round " << round << " plan " << plan << " after " << acknowledged
                              << " units: " << state;
        EXPECT_EQ(crossCheckThroughCalls(path, model), "") << "round " << round;
    }
    std::printf("kill test: %d rounds\n", round);
}

}  // namespace
}  // namespace kvx::enginetest
